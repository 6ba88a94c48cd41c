#pragma once
// The store's logo as last fetched, for receipts printed offline (meta logoCache).
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view LOGO_CACHE = "logoCache";
}  // namespace meta

struct TokoLogo {
  std::optional<std::string> url, src;
  static constexpr std::string_view kRecordName = "TokoLogo";
  static constexpr auto fields() { return std::tuple{field("url", &TokoLogo::url), field("src", &TokoLogo::src)}; }
};
// What to show: the cached copy while it is of the current logo, so an offline receipt still has it;
// else the logo's address.
TokoLogo tokoLogoOf(const std::optional<std::string>& logoUrl, const Json& cache);

Json getLogoCache(ReplicaTx& tx);
void setLogoCache(ReplicaTx& tx, const Json& logo);
void clearLogoCache(ReplicaTx& tx);

}  // namespace lumbara
