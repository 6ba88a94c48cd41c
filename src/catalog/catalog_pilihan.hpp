#pragma once
// The modifier group editor ("Pilihan"): a group with its options and their recipes, checked as the
// editor says it, then written to the service request by request — only what changed — with the four
// modifier tables pulled at the end, even when a request failed part-way.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/task.hpp"
#include "catalog/catalog_rules.hpp"
#include "catalog/catalog_tables.hpp"
#include "net/api_client.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

inline constexpr std::string_view PILIHAN_GONE = "Pilihan ini sudah dihapus dari perangkat lain.";

struct OptionDraft {
  std::optional<std::string> id;
  std::string name;
  Json priceDelta;
  std::vector<RecipeLineDraft> lines;
  static constexpr std::string_view kRecordName = "OptionDraft";
  static constexpr auto fields() {
    return std::tuple{field("id", &OptionDraft::id), fieldOr("name", &OptionDraft::name),
                      fieldOr("priceDelta", &OptionDraft::priceDelta), fieldOr("lines", &OptionDraft::lines)};
  }
};

struct GroupDraft {
  std::optional<std::string> id;  // none for a new group
  std::string name;
  std::int64_t minPick = 1, maxPick = 1;
  std::optional<std::string> itemId;  // a new group made on an item's form
  bool shared = false;                // … offered on other items too
  std::vector<OptionDraft> options;
  static constexpr std::string_view kRecordName = "GroupDraft";
  static constexpr auto fields() {
    return std::tuple{field("id", &GroupDraft::id),
                      fieldOr("name", &GroupDraft::name),
                      fieldOr("minPick", &GroupDraft::minPick),
                      fieldOr("maxPick", &GroupDraft::maxPick),
                      field("itemId", &GroupDraft::itemId),
                      fieldOr("shared", &GroupDraft::shared),
                      fieldOr("options", &GroupDraft::options)};
  }
};

// A group as it will be stored: blank options dropped, prices whole and never negative, picks clamped.
struct CheckedOption {
  std::optional<std::string> id;
  std::string name;
  Rupiah priceDelta = 0;
  std::vector<RecipeLineInput> lines;
};
struct CheckedGroup {
  std::string name;
  std::int64_t minPick = 1, maxPick = 1;
  std::vector<CheckedOption> options;
};
Result<CheckedGroup> checkGroupDraft(const GroupDraft& draft);
// The same as a problem text, for the editor (none when the draft can be saved).
std::optional<std::string> groupDraftProblem(const GroupDraft& draft);

// A new group with its options (and, made shared from an item's form, tied to that item), or an
// existing group brought in line with the draft. Answers the group's id.
Task<Result<std::string>> saveModifierGroup(ApiClient& api, SyncEngine& sync, CatalogTables tables, GroupDraft draft);

}  // namespace lumbara
