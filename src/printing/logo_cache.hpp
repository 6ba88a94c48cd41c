#pragma once
// The store's logo as last fetched, for receipts printed offline (meta logoCache).
#include <string_view>

#include "base/json.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view LOGO_CACHE = "logoCache";
}  // namespace meta

Json getLogoCache(ReplicaTx& tx);
void setLogoCache(ReplicaTx& tx, const Json& logo);
void clearLogoCache(ReplicaTx& tx);

}  // namespace lumbara
