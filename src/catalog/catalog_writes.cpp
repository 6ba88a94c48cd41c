/*
 * Turns catalog edits into service requests and then refreshes the local tables they affect. A
 * write builds its path and JSON body, awaits send, and on success awaits pull before it returns,
 * so a resumed caller finds the pull finished. Service errors are passed on unchanged, except in
 * deleteItems, which only counts successes. pull has no result, so a success reports that the
 * service accepted the write and says nothing about the refresh.
 */
#include "catalog/catalog_writes.hpp"

#include "base/text.hpp"
#include "net/api_error.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {

// Item bodies carry their units inside them, while the device pulls units as a table of their own,
// so both names are listed.
std::vector<std::string> itemTables() { return {"items", "itemUnits"}; }

// The base has a leading slash and no trailing one: "/items" with id "7" gives "/items/7".
std::string pathFor(std::string_view base, const std::string& id) { return std::string(base) + "/" + id; }

// A numeric or absent id becomes an Invalid error even though the service has already accepted the
// request. Callers must not read that error as "nothing was created".
Result<CreatedId> createdIn(const Json& answer) {
  // The object test comes first because value() throws on JSON that is not an object.
  if (!answer.is_object() || !answer.value("id", Json()).is_string())
    return fail(ErrorCategory::Invalid, "Jawaban server tidak berisi id.");
  return CreatedId{answer["id"].get<std::string>()};
}

}  // namespace

Json itemBodyJson(const ItemBody& body) {
  Json out = toJson(body);
  std::string code = body.code ? trimmedText(*body.code) : std::string();
  // The key stays in the body with null instead of being left out: " A1 " is sent as "A1", and a
  // code of blanks only as null.
  out["code"] = code.empty() ? Json() : Json(code);
  // Overwrites whatever toJson wrote, so a reorder point left in the body of a JASA item is not
  // sent.
  if (body.kind == "JASA") out["reorderPoint"] = nullptr;
  return out;
}

// Not a coroutine itself: it moves its arguments into sendToService and returns that task. DELETE
// calls pass nullopt as the body.
Task<Result<Json>> CatalogWriter::send(std::string method, std::string path, std::optional<Json> body) {
  return sendToService(api_, std::move(method), std::move(path), std::move(body));
}

Task<void> CatalogWriter::pull(std::vector<std::string> tables) { return pullTables(sync_, std::move(tables)); }

Task<Result<CreatedId>> CatalogWriter::createItem(ItemBody body) {
  Result<Json> answer = co_await send("POST", "/items", itemBodyJson(body));
  if (!answer) co_return std::unexpected(answer.error());
  co_await pull(itemTables());
  // The id is read after the pull, so even an answer without a usable id leaves the item tables
  // refreshed.
  co_return createdIn(*answer);
}

// Sends the complete body, units included, not just the fields that changed, so the caller must
// fill in every field with the value it should have.
Task<Result<void>> CatalogWriter::updateItem(std::string id, ItemBody body) {
  Result<Json> answer = co_await send("PATCH", pathFor("/items", id), itemBodyJson(body));
  if (!answer) co_return std::unexpected(answer.error());
  co_await pull(itemTables());
  co_return Result<void>();
}

Task<Result<void>> CatalogWriter::deleteItem(std::string id) {
  Result<Json> answer = co_await send("DELETE", pathFor("/items", id), std::nullopt);
  if (!answer) co_return std::unexpected(answer.error());
  co_await pull(itemTables());
  co_return Result<void>();
}

// ids and current are parallel: current[i] must describe ids[i], and entries past the shorter list
// are ignored. Items already in the brand are skipped and not counted. The first refusal ends the
// run, but earlier moves stand: with three ids where the second is already there and the third
// fails, one item has moved, the tables are pulled and the error is returned without the count.
Task<Result<std::int64_t>> CatalogWriter::moveItems(std::vector<std::string> ids, std::string brandId,
                                                    std::vector<ItemBody> current) {
  std::int64_t moved = 0;
  std::optional<Error> failure;
  for (std::size_t i = 0; i < ids.size() && i < current.size(); ++i) {
    if (current[i].brandId == brandId) continue;
    Json body = itemBodyJson(current[i]);
    // Leaves the units key out altogether, so a move makes no statement about units. The other
    // fields go out with the values in current.
    body.erase("units");
    body["brandId"] = brandId;
    Result<Json> answer = co_await send("PATCH", pathFor("/items", ids[i]), std::move(body));
    if (!answer) {
      // Kept for later instead of returned here, because the items moved so far still need their
      // pull.
      failure = answer.error();
      break;
    }
    ++moved;
  }
  if (moved > 0) co_await pull(itemTables());
  if (failure) co_return std::unexpected(*failure);
  co_return moved;
}

// Refusals are not reported as errors. A caller learns of them by comparing the count with
// ids.size(); 0 can mean an empty list or that every delete failed.
Task<Result<std::int64_t>> CatalogWriter::deleteItems(std::vector<std::string> ids) {
  std::int64_t deleted = 0;
  for (const auto& id : ids) {
    Result<Json> answer = co_await send("DELETE", pathFor("/items", id), std::nullopt);
    if (answer) ++deleted;  // the service refuses ingredients; the others go on
  }
  if (deleted > 0) co_await pull(itemTables());
  co_return deleted;
}

Task<Result<CreatedId>> CatalogWriter::createCategory(std::string name) {
  // The inner braces form a key and value pair, giving an object. With a single pair of braces
  // this would be a two-element array.
  Json body = {{"name", name}};
  Result<Json> answer = co_await send("POST", "/categories", std::move(body));
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"categories"};
  co_await pull(std::move(pulled));
  co_return createdIn(*answer);
}

Task<Result<void>> CatalogWriter::renameCategory(std::string id, std::string name) {
  Json body = {{"name", name}};
  Result<Json> answer = co_await send("PATCH", pathFor("/categories", id), std::move(body));
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"categories"};
  co_await pull(std::move(pulled));
  co_return Result<void>();
}

Task<Result<void>> CatalogWriter::deleteCategory(std::string id) {
  Result<Json> answer = co_await send("DELETE", pathFor("/categories", id), std::nullopt);
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"categories"};
  co_await pull(std::move(pulled));
  co_return Result<void>();
}

Task<Result<CreatedId>> CatalogWriter::createBrand(std::string categoryId, std::string name) {
  Json body = {{"categoryId", categoryId}, {"name", name}};
  Result<Json> answer = co_await send("POST", "/brands", std::move(body));
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"brands"};
  co_await pull(std::move(pulled));
  co_return createdIn(*answer);
}

// The changes go out exactly as given, without a check here, so the caller is responsible for the
// keys.
Task<Result<void>> CatalogWriter::updateBrand(std::string id, Json changes) {
  Result<Json> answer = co_await send("PATCH", pathFor("/brands", id), std::move(changes));
  if (!answer) co_return std::unexpected(answer.error());
  // Items are pulled along with brands, so item rows the service alters because of a brand change
  // arrive too.
  std::vector<std::string> pulled = {"brands", "items"};
  co_await pull(std::move(pulled));
  co_return Result<void>();
}

Task<Result<void>> CatalogWriter::deleteBrand(std::string id) {
  Result<Json> answer = co_await send("DELETE", pathFor("/brands", id), std::nullopt);
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"brands"};
  co_await pull(std::move(pulled));
  co_return Result<void>();
}

// The lines are checked on the device first. A failed check returns Invalid with no request and no
// pull. What is sent is checked.lines, the checker's result, not the caller's list.
Task<Result<void>> CatalogWriter::saveKomposisi(std::string itemId, std::vector<RecipeLineDraft> lines) {
  RecipeCheck checked = checkRecipeLines(lines);
  if (checked.error) co_return fail(ErrorCategory::Invalid, *checked.error);
  Json body = {{"lines", toJson(checked.lines)}};
  Result<Json> answer = co_await send("PUT", pathFor("/items", itemId) + "/komposisi", std::move(body));
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"recipeLines", "items"};
  co_await pull(std::move(pulled));
  co_return Result<void>();
}

// Sends the whole list of group ids in one PUT; an empty vector goes out as an empty array.
Task<Result<void>> CatalogWriter::setItemPilihan(std::string itemId, std::vector<std::string> groupIds) {
  Json body = {{"groupIds", groupIds}};
  Result<Json> answer = co_await send("PUT", pathFor("/items", itemId) + "/pilihan", std::move(body));
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {"itemModifierGroups", "items"};
  co_await pull(std::move(pulled));
  co_return Result<void>();
}

Task<Result<void>> CatalogWriter::deleteModifierGroup(std::string id) {
  Result<Json> answer = co_await send("DELETE", pathFor("/modifier-groups", id), std::nullopt);
  std::vector<std::string> pulled = {"modifierGroups", "modifierOptions", "recipeLines", "itemModifierGroups"};
  // Runs before the answer is examined, unlike in the other deletes, so the four tables are
  // refreshed after a refusal as well.
  co_await pull(std::move(pulled));
  if (!answer) co_return std::unexpected(answer.error());
  co_return Result<void>();
}

}  // namespace lumbara
