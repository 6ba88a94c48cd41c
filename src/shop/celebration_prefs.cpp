/*
 * Reads and merges the celebration preferences as layers: built-in defaults, then the stored
 * fields, then the changes.
 */
#include "shop/celebration_prefs.hpp"

#include "store/replica_meta.hpp"

namespace lumbara {

namespace {
RayakanPrefs over(RayakanPrefs prefs, const Json& fields) {
  if (auto animasi = boolField(fields, "animasi")) prefs.animasi = *animasi;
  if (auto suara = boolField(fields, "suara")) prefs.suara = *suara;
  return prefs;
}
}  // namespace

RayakanPrefs getRayakanPrefs(ReplicaTx& tx) { return over(RayakanPrefs{}, readJSON(tx, meta::RAYAKAN_PENJUALAN)); }

RayakanPrefs setRayakanPrefs(ReplicaTx& tx, const Json& changes) {
  // Merging before writing keeps fields the caller left out: with nothing stored, {suara: true}
  // saves both as true.
  RayakanPrefs prefs = over(getRayakanPrefs(tx), changes);
  writeJSON(tx, meta::RAYAKAN_PENJUALAN, toJson(prefs));
  return prefs;
}

}  // namespace lumbara
