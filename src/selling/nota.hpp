#pragma once
// Receipt numbers: the device's slot and its own counter (meta notaCounter) make every number
// unique in the store without asking the service. The number is taken inside the transaction that
// stores the sale, so a failed sale gives it back.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view NOTA_COUNTER = "notaCounter";
}  // namespace meta

struct NotaNumber {
  std::string nota;
  std::int64_t counter = 0;
  std::int64_t slot = 0;
  static constexpr std::string_view kRecordName = "NotaNumber";
  static constexpr auto fields() {
    return std::tuple{field("nota", &NotaNumber::nota), field("counter", &NotaNumber::counter),
                      field("slot", &NotaNumber::slot)};
  }
};

// Builds a receipt number from the prefix, slot and counter (a store's own format, say).
using NotaComposer = std::function<std::string(std::string_view prefix, std::int64_t slot, std::int64_t counter)>;
// "{prefix}-{slot}-{counter padded to 5 digits}".
std::string composeNota(std::string_view prefix, std::int64_t slot, std::int64_t counter);

std::int64_t getNotaCounter(ReplicaTx& tx);  // absent = 0
// Takes the next number; fails before the counter moves when the device has no slot.
Result<NotaNumber> nextNotaNumber(ReplicaTx& tx, std::string_view prefix, const NotaComposer& composer = {});
void resetNotaCounter(ReplicaTx& tx);

}  // namespace lumbara
