#pragma once
// The cashier screen's unfinished cart (meta kasirDraft), kept across restarts.
#include <string_view>

#include "base/json.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view KASIR_DRAFT = "kasirDraft";
}  // namespace meta

Json getKasirDraft(ReplicaTx& tx);  // null when absent or unreadable
void setKasirDraft(ReplicaTx& tx, const Json& draft);
void clearKasirDraft(ReplicaTx& tx);

}  // namespace lumbara
