/*
 * Keeps a single cart draft as JSON under one meta key, so each set replaces the previous draft.
 */
#include "selling/kasir_draft.hpp"

#include "store/replica_meta.hpp"

namespace lumbara {

Json getKasirDraft(ReplicaTx& tx) { return readJSON(tx, meta::KASIR_DRAFT); }
void setKasirDraft(ReplicaTx& tx, const Json& draft) { writeJSON(tx, meta::KASIR_DRAFT, draft); }
void clearKasirDraft(ReplicaTx& tx) { clearRaw(tx, {meta::KASIR_DRAFT}); }

}  // namespace lumbara
