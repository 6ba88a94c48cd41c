/*
 * Checks a draft of a modifier group and writes it to the service as a series of requests.
 * saveModifierGroup runs checkGroupDraft first, so a draft that fails sends nothing; GroupSaver
 * then creates the group or sends its differences from the device's tables. The requests are not
 * one transaction: the first error stops the series and earlier writes stay, which is why the pull
 * that follows runs after success and failure alike.
 */
#include "catalog/catalog_pilihan.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/text.hpp"
#include "net/api_error.hpp"

namespace lumbara {

namespace {

// The tables a save can write to, pulled again afterwards; a new kind of write needs its table
// listed here.
std::vector<std::string> modifierTables() {
  return {"modifierGroups", "modifierOptions", "recipeLines", "itemModifierGroups"};
}

// Takes a number or a text and rounds halves up: 2500.5 gives 2501. Negative input, other JSON
// types and text that is not wholly a number, such as "12abc", give 0.
Rupiah wholePrice(const Json& value) {
  double number = 0;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    char* end = nullptr;
    std::string text = trimmedText(value.get<std::string>());
    number = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) number = 0;
  }
  // strtod accepts "inf" and "nan", and converting those to an integer is undefined, so they
  // become 0 first.
  if (!std::isfinite(number)) number = 0;
  return std::max<Rupiah>(0, static_cast<Rupiah>(std::floor(number + 0.5)));
}

Error gone() { return Error{ErrorCategory::NotFound, std::string(PILIHAN_GONE), Json()}; }

}  // namespace

// Returns the first problem found, in the order name, minimum, option count, recipes. Recipes
// therefore get a second pass instead of being checked while the options are gathered.
Result<CheckedGroup> checkGroupDraft(const GroupDraft& draft) {
  CheckedGroup group;
  group.name = trimmedText(draft.name);
  for (const auto& option : draft.options) {
    std::string name = trimmedText(option.name);
    if (name.empty()) continue;  // a blank row is not an option
    group.options.push_back(CheckedOption{option.id, name, wholePrice(option.priceDelta), {}});
  }
  if (group.name.empty()) return fail(ErrorCategory::Invalid, "Nama pilihan wajib diisi.");
  auto count = static_cast<std::int64_t>(group.options.size());
  if (draft.minPick > count)
    return fail(ErrorCategory::Invalid,
                fmt::format("Minimal pilih {}, tapi opsinya baru {} — tambah opsi atau turunkan minimalnya.",
                            draft.minPick, count));
  if (count == 0) return fail(ErrorCategory::Invalid, "Isi minimal satu opsi.");
  // `at` indexes the checked options while the loop walks the draft, so both loops must skip the
  // same blank rows; otherwise a recipe would land on the wrong option.
  std::size_t at = 0;
  for (const auto& option : draft.options) {
    if (trimmedText(option.name).empty()) continue;
    RecipeCheck lines = checkOptionLines(option.lines);
    if (lines.error) return fail(ErrorCategory::Invalid, *lines.error);
    group.options[at++].lines = std::move(lines.lines);
  }
  // Together these lines keep 0 <= minPick <= maxPick <= 5. With 7 options, a draft of 2 to 9
  // becomes 2 to 7 and then 2 to 5; with 4 options it becomes 2 to 4.
  group.minPick = std::clamp<std::int64_t>(draft.minPick, 0, 5);
  group.maxPick = std::max(group.minPick, std::min(draft.maxPick, std::max<std::int64_t>(1, count)));
  group.maxPick = std::min<std::int64_t>(group.maxPick, 5);
  return group;
}

std::optional<std::string> groupDraftProblem(const GroupDraft& draft) {
  auto checked = checkGroupDraft(draft);
  if (checked) return std::nullopt;
  return checked.error().message;
}

namespace {

struct GroupSaver {
  ApiClient& api;
  SyncEngine& sync;

  // The parameters are taken by value so that they live in the coroutine's frame across the
  // co_await. A 404 on any path becomes the same error as a group that the device no longer has.
  Task<Result<Json>> send(std::string method, std::string path, std::optional<Json> body) {
    ApiOptions options;
    options.method = std::move(method);
    options.body = std::move(body);
    ApiResult answer = co_await api.apiResult(path, std::move(options));
    if (!answer.ok) {
      if (answer.status == 404) co_return std::unexpected(gone());
      co_return std::unexpected(toError(*answer.error));
    }
    co_return answer.data;
  }

  // Sends the option's whole list; update also passes an empty one, for a draft that drops the
  // recipe.
  Task<Result<void>> putRecipe(std::string optionId, std::vector<RecipeLineInput> lines) {
    Json body = {{"lines", toJson(lines)}};
    Result<Json> answer = co_await send("PUT", "/modifier-options/" + optionId + "/komposisi", std::move(body));
    if (!answer) co_return std::unexpected(answer.error());
    co_return Result<void>();
  }

  // The requests run one after another because the later ones need ids from earlier answers.
  Task<Result<std::string>> create(const CheckedGroup& group, const GroupDraft& draft, const CatalogTables& tables) {
    Json body = {{"name", group.name}, {"minPick", group.minPick}, {"maxPick", group.maxPick}};
    if (draft.itemId && !draft.shared) body["itemId"] = *draft.itemId;
    Result<Json> made = co_await send("POST", "/modifier-groups", std::move(body));
    if (!made) co_return std::unexpected(made.error());
    std::string groupId = made->value("id", "");
    for (std::size_t i = 0; i < group.options.size(); ++i) {
      const CheckedOption& option = group.options[i];
      // `i` counts checked options, so blank draft rows leave no gaps in the positions.
      Json optionBody = {{"name", option.name}, {"priceDelta", option.priceDelta}, {"position", i}};
      Result<Json> added = co_await send("POST", "/modifier-groups/" + groupId + "/options", std::move(optionBody));
      if (!added) co_return std::unexpected(added.error());
      if (option.lines.empty()) continue;
      Result<void> recipe = co_await putRecipe(added->value("id", ""), option.lines);
      if (!recipe) co_return std::unexpected(recipe.error());
    }
    if (draft.itemId && draft.shared) {
      // Offered on the item too: its list of groups with the new one at the end.
      Json groupIds = Json::array();
      for (const auto& tie : tables.ties)
        if (tie.itemId == *draft.itemId) groupIds.push_back(tie.groupId);
      groupIds.push_back(groupId);
      Json tieBody = {{"groupIds", std::move(groupIds)}};
      Result<Json> tied = co_await send("PUT", "/items/" + *draft.itemId + "/pilihan", std::move(tieBody));
      if (!tied) co_return std::unexpected(tied.error());
    }
    co_return groupId;
  }

  // An unchanged group causes no request. The draft's itemId and shared flag are not passed in, so
  // an update leaves the ties as they are.
  Task<Result<std::string>> update(const CheckedGroup& group, std::string groupId, const CatalogTables& tables) {
    auto stored = tables.groups.find(groupId);
    if (stored == tables.groups.end() || stored->second.deletedAt) co_return std::unexpected(gone());
    const ModifierGroup& before = stored->second;
    if (before.name != group.name || before.minPick != group.minPick || before.maxPick != group.maxPick) {
      Json body = {{"name", group.name}, {"minPick", group.minPick}, {"maxPick", group.maxPick}};
      Result<Json> patched = co_await send("PATCH", "/modifier-groups/" + groupId, std::move(body));
      if (!patched) co_return std::unexpected(patched.error());
    }
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < group.options.size(); ++i) {
      const CheckedOption& option = group.options[i];
      auto existing = option.id ? tables.options.find(*option.id) : tables.options.end();
      // An id that is unknown or deleted in `tables` is treated like no id: the option is made
      // anew.
      if (existing == tables.options.end() || existing->second.deletedAt) {
        Json body = {{"name", option.name}, {"priceDelta", option.priceDelta}, {"position", i}};
        Result<Json> added = co_await send("POST", "/modifier-groups/" + groupId + "/options", std::move(body));
        if (!added) co_return std::unexpected(added.error());
        if (option.lines.empty()) continue;
        Result<void> recipe = co_await putRecipe(added->value("id", ""), option.lines);
        if (!recipe) co_return std::unexpected(recipe.error());
        continue;
      }
      const ModifierOption& old = existing->second;
      kept.push_back(old.id);
      // Position is compared too, so moving a row patches the options whose index changed.
      if (old.name != option.name || old.priceDelta != option.priceDelta ||
          old.position != static_cast<std::int64_t>(i)) {
        Json body = {{"name", option.name}, {"priceDelta", option.priceDelta}, {"position", i}};
        Result<Json> patched = co_await send("PATCH", "/modifier-options/" + old.id, std::move(body));
        if (!patched) co_return std::unexpected(patched.error());
      }
      if (recipeChanged(tables, old.id, option.lines)) {
        Result<void> recipe = co_await putRecipe(old.id, option.lines);
        if (!recipe) co_return std::unexpected(recipe.error());
      }
    }
    // Removes the stored options that the draft dropped. `tables` holds the state from before the
    // save, so options added above are not in it and cannot be deleted here.
    for (const auto& [id, option] : tables.options) {
      if (option.groupId != groupId || option.deletedAt || std::find(kept.begin(), kept.end(), id) != kept.end())
        continue;
      Result<Json> removed = co_await send("DELETE", "/modifier-options/" + id, std::nullopt);
      if (!removed) co_return std::unexpected(removed.error());
    }
    co_return groupId;
  }

  // Compares line by line, so the same lines in another order count as a change.
  static bool recipeChanged(const CatalogTables& tables, const std::string& optionId,
                            const std::vector<RecipeLineInput>& lines) {
    auto stored = tables.optionRecipes.find(optionId);
    std::vector<RecipeLine> before = stored == tables.optionRecipes.end() ? std::vector<RecipeLine>() : stored->second;
    if (before.size() != lines.size()) return true;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (before[i].ingredientId != lines[i].ingredientId || before[i].unitId != lines[i].unitId ||
          qtyMilliOf(before[i].qty) != qtyMilliOf(lines[i].qty))
        return true;
    return false;
  }

  // Rounding to thousandths hides floating-point noise: 0.1 + 0.2 and 0.3 both give 300.
  static std::int64_t qtyMilliOf(double qty) { return static_cast<std::int64_t>(std::llround(qty * 1000)); }
};

}  // namespace

// `tables` and `draft` are taken by value because create and update hold references to them while
// suspended; `api` and `sync` are references and must outlive the task.
Task<Result<std::string>> saveModifierGroup(ApiClient& api, SyncEngine& sync, CatalogTables tables, GroupDraft draft) {
  Result<CheckedGroup> checked = checkGroupDraft(draft);
  if (!checked) co_return std::unexpected(checked.error());
  GroupSaver saver{api, sync};
  Result<std::string> saved = fail(ErrorCategory::Invalid, "");
  if (draft.id)
    saved = co_await saver.update(*checked, *draft.id, tables);
  else
    saved = co_await saver.create(*checked, draft, tables);
  // What the service kept is what the device shows, also after a failure part-way.
  CycleOutcome ignored = co_await sync.pullAfterWrite(modifierTables());
  (void)ignored;
  co_return saved;
}

}  // namespace lumbara
