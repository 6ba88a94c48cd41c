/*
 * Numbers receipts from the device slot and a stored counter.
 */
#include "selling/nota.hpp"

#include <fmt/format.h>

#include "device/credential.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

std::string composeNota(std::string_view prefix, std::int64_t slot, std::int64_t counter) {
  // Five digits is a minimum width: 123456 is printed whole.
  return fmt::format("{}-{}-{:05}", prefix, slot, counter);
}

std::int64_t getNotaCounter(ReplicaTx& tx) { return readInt(tx, meta::NOTA_COUNTER).value_or(0); }

Result<NotaNumber> nextNotaNumber(ReplicaTx& tx, std::string_view prefix, const NotaComposer& composer) {
  auto slot = getDeviceSlot(tx);
  if (!slot)
    return fail(ErrorCategory::Unavailable,
                "nota: this device has no slot — it must log in online once before it can sell");
  // The counter holds the last number used: from 7 the next is 8, stored below in the caller's
  // transaction so that a rollback restores 7.
  std::int64_t counter = getNotaCounter(tx) + 1;
  std::string nota = composer ? composer(prefix, *slot, counter) : composeNota(prefix, *slot, counter);
  writeRaw(tx, meta::NOTA_COUNTER, std::to_string(counter));
  return NotaNumber{std::move(nota), counter, *slot};
}

void resetNotaCounter(ReplicaTx& tx) { writeRaw(tx, meta::NOTA_COUNTER, "0"); }

}  // namespace lumbara
