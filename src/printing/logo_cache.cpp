/*
 * Picks the logo a receipt shows, and reads, writes and clears its cached copy inside the caller's
 * replica transaction.
 */
#include "printing/logo_cache.hpp"

#include "store/replica_meta.hpp"

namespace lumbara {

TokoLogo tokoLogoOf(const std::optional<std::string>& logoUrl, const Json& cache) {
  if (!logoUrl || logoUrl->empty()) return {};
  // A copy cached for another url fails here, so a changed logo falls back to its address.
  bool current =
      cache.is_object() && cache.value("url", Json()) == *logoUrl && cache.value("dataUrl", Json()).is_string();
  return TokoLogo{logoUrl, current ? cache["dataUrl"].get<std::string>() : *logoUrl};
}

Json getLogoCache(ReplicaTx& tx) { return readJSON(tx, meta::LOGO_CACHE); }
void setLogoCache(ReplicaTx& tx, const Json& logo) { writeJSON(tx, meta::LOGO_CACHE, logo); }
void clearLogoCache(ReplicaTx& tx) { clearRaw(tx, {meta::LOGO_CACHE}); }

}  // namespace lumbara
