#include "printing/logo_cache.hpp"

#include "store/replica_meta.hpp"

namespace lumbara {

Json getLogoCache(ReplicaTx& tx) { return readJSON(tx, meta::LOGO_CACHE); }
void setLogoCache(ReplicaTx& tx, const Json& logo) { writeJSON(tx, meta::LOGO_CACHE, logo); }
void clearLogoCache(ReplicaTx& tx) { clearRaw(tx, {meta::LOGO_CACHE}); }

}  // namespace lumbara
