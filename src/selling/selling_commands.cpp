#include "selling/selling_commands.hpp"

#include "selling/celebration_prefs.hpp"
#include "selling/kasir_draft.hpp"
#include "selling/nota.hpp"

namespace lumbara {

void registerSellingCommands(CommandTable& table, ReplicaStore& store) {
  table.pure(
      "composeNota", {"prefix", "slot", "counter"},
      [](std::string prefix, std::int64_t slot, std::int64_t counter) { return composeNota(prefix, slot, counter); });
  table.onLoop("getNotaCounter", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getNotaCounter(tx); }); });
  // Resetting the counter is left to device adoption: the page never makes a number reusable.
  table.onLoop("nextNotaNumber", {"prefix"}, [&store](std::string prefix) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return nextNotaNumber(tx, prefix); });
  });

  table.onLoop("getKasirDraft", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getKasirDraft(tx); }); });
  table.onLoop("setKasirDraft", {"draft"}, [&store](Json draft) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { setKasirDraft(tx, draft); });
  });
  table.onLoop("clearKasirDraft", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearKasirDraft(tx); }); });

  table.onLoop("getRayakanPrefs", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getRayakanPrefs(tx); }); });
  table.onLoop("setRayakanPrefs", {"changes"}, [&store](Json changes) {
    return writeOpenReplica(store, [&](ReplicaTx& tx) { return setRayakanPrefs(tx, changes); });
  });
}

}  // namespace lumbara
