/*
 * Keeps each form's draft as one JSON object in the replica's meta, under a shared prefix that
 * lets a single call clear them all.
 */
#include "store/form_drafts.hpp"

#include <fmt/format.h>

#include "base/clock.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

namespace {
std::string formDraftKey(std::string_view formKey) { return fmt::format("{}{}", FORM_DRAFT_PREFIX, formKey); }
}  // namespace

std::optional<FormDraft> getFormDraft(ReplicaTx& tx, std::string_view formKey) {
  Json stored = readJSON(tx, formDraftKey(formKey));
  // Anything that does not read as a draft counts as no draft, so the caller gets nullopt and not
  // an error.
  if (!stored.is_object() || !stored.contains("value")) return std::nullopt;
  auto draft = fromJson<FormDraft>(stored);
  if (!draft) return std::nullopt;
  return std::move(*draft);
}

void setFormDraft(ReplicaTx& tx, std::string_view formKey, const Json& value, const Json& base) {
  Json draft = {{"value", value}, {"savedAt", nowIso()}};
  // Without a base the member is left out, and fieldOr supplies the null on reading.
  if (!base.is_null()) draft["base"] = base;
  writeJSON(tx, formDraftKey(formKey), draft);
}

void clearFormDraft(ReplicaTx& tx, std::string_view formKey) {
  std::string key = formDraftKey(formKey);
  clearRaw(tx, {key});
}

void clearAllFormDrafts(ReplicaTx& tx) { clearRawPrefix(tx, FORM_DRAFT_PREFIX); }

}  // namespace lumbara
