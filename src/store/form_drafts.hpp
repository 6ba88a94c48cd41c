#pragma once
// Unfinished forms kept in the replica's meta under "formDraft:{form key}", so a screen can offer
// to continue where the user left off.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

inline constexpr std::string_view FORM_DRAFT_PREFIX = "formDraft:";

struct FormDraft {
  Json value;
  std::string savedAt;
  Json base;  // null when absent
  static constexpr std::string_view kRecordName = "FormDraft";
  static constexpr auto fields() {
    return std::tuple{field("value", &FormDraft::value), field("savedAt", &FormDraft::savedAt),
                      fieldOr("base", &FormDraft::base)};
  }
};

// Answers a draft only when the stored object has `value` and a text `savedAt`.
std::optional<FormDraft> getFormDraft(ReplicaTx& tx, std::string_view formKey);
void setFormDraft(ReplicaTx& tx, std::string_view formKey, const Json& value, const Json& base = nullptr);
void clearFormDraft(ReplicaTx& tx, std::string_view formKey);
void clearAllFormDrafts(ReplicaTx& tx);

}  // namespace lumbara
