// The catalog's writes: categories, brands, items with their units, recipes and the modifier groups
// tied to an item. Rows live in the replicated tables in the shape devices read; a delete sets
// `deletedAt`, so history keeps resolving names and the next pull carries the tombstone.
#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/text.hpp"
#include "contract/policies.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

constexpr std::size_t CATALOG_NAME_MAX = 120;

// The limit applies after trimming, and the trimmed text is what callers store. A missing name, a
// blank one and one that is too long all get the caller's message.
Result<std::string> nameIn(const Json& body, std::string_view message) {
  auto name = textField(body, "name");
  std::string trimmed = name ? trimmedText(*name) : std::string();
  if (trimmed.empty() || characters(trimmed) > CATALOG_NAME_MAX) return invalid(std::string(message));
  RETURN_IF_ERROR(plainText(trimmed, "Nama"));
  return trimmed;
}

std::string folded(const std::string& text) { return normaliseEmail(text); }  // trimmed and case-folded

// Refuses a name another live row of the same owner already has.
Result<void> uniqueName(Context& c, std::string_view table, std::string_view ownerField, const std::string& owner,
                        const std::string& name, const std::string& selfId, std::string_view what) {
  // Names are compared in memory because folding happens here and not in SQL: "Kopi" and " kopi "
  // count as the same. With no ownerField the store's whole table is compared, as for categories;
  // otherwise just the rows of one owner, so two categories may each have a brand of the same
  // name. Deleted rows take no part, which frees their names.
  std::vector<Json> rows;
  if (ownerField.empty()) {
    ASSIGN_OR_RETURN(auto found, c.db.exec("SELECT row::text AS row FROM replicated_rows WHERE tenant_id = $1 "
                                           "AND table_name = $2 AND row->>'deletedAt' IS NULL",
                                           {c.caller->tenantId, std::string(table)}));
    for (std::size_t i = 0; i < found.size(); ++i)
      if (auto parsed = parseJson(found.text(i, "row"))) rows.push_back(std::move(*parsed));
  } else {
    ASSIGN_OR_RETURN(rows, liveRowsWhere(c, table, ownerField, owner));
  }
  // A rename passes its own id as selfId, so keeping the name or changing its case is no conflict.
  for (const auto& row : rows)
    if (row.value("id", "") != selfId && folded(row.value("name", "")) == folded(name))
      return conflict(fmt::format("{} \"{}\" sudah ada.", what, name));
  return {};
}

// ----- categories

Reply createCategory(Context& c) {
  ASSIGN_OR_RETURN(std::string name, nameIn(c.body, "Nama kategori wajib diisi."));
  RETURN_IF_ERROR(uniqueName(c, "categories", "", "", name, "", "Kategori"));
  Json row = {{"id", newId()}, {"name", name}, {"deletedAt", nullptr}};
  RETURN_IF_ERROR(saveRow(c, "categories", row));
  return Reply{201, row};
}

// The stored row is changed and saved whole, so its other fields survive.
Reply renameCategory(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "categories", c.param(1)));
  if (!live(row)) return notFound("Kategori tidak ditemukan.");
  ASSIGN_OR_RETURN(std::string name, nameIn(c.body, "Nama kategori wajib diisi."));
  RETURN_IF_ERROR(uniqueName(c, "categories", "", "", name, c.param(1), "Kategori"));
  (*row)["name"] = name;
  RETURN_IF_ERROR(saveRow(c, "categories", *row));
  return Reply{200, *row};
}

Reply deleteCategory(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "categories", c.param(1)));
  if (!live(row)) return notFound("Kategori tidak ditemukan.");
  // Live brands block the delete, since they would be left with a category that liveCategory
  // refuses. Brands already deleted do not count.
  ASSIGN_OR_RETURN(auto brands, liveRowsWhere(c, "brands", "categoryId", c.param(1)));
  if (!brands.empty())
    return conflict(fmt::format("Kategori masih punya {} merek — pindahkan atau hapus mereknya dulu.", brands.size()));
  (*row)["deletedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, "categories", *row));
  return noContent();
}

// ----- brands

Result<std::string> liveCategory(Context& c, const Json& body) {
  // A category that is missing or deleted is answered as invalid input and not as 404, because its
  // id comes from the body and not from the path.
  auto id = textField(body, "categoryId");
  if (!id) return invalid("Pilih kategori.");
  ASSIGN_OR_RETURN(auto category, rowOf(c, "categories", *id));
  if (!live(category)) return invalid("Kategori tidak ditemukan.");
  return *id;
}

Reply createBrand(Context& c) {
  // The category is settled first because the name has to be unique within it.
  ASSIGN_OR_RETURN(std::string categoryId, liveCategory(c, c.body));
  ASSIGN_OR_RETURN(std::string name, nameIn(c.body, "Nama merek wajib diisi."));
  RETURN_IF_ERROR(uniqueName(c, "brands", "categoryId", categoryId, name, "", "Merek"));
  Json row = {{"id", newId()}, {"categoryId", categoryId}, {"name", name}, {"deletedAt", nullptr}};
  RETURN_IF_ERROR(saveRow(c, "brands", row));
  return Reply{201, row};
}

// A partial update: a field absent from the body keeps its stored value. The name check runs even
// when just the category changes, since the brand may meet a namesake in the new one.
Reply updateBrand(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "brands", c.param(1)));
  if (!live(row)) return notFound("Merek tidak ditemukan.");
  std::string categoryId = row->value("categoryId", "");
  if (c.body.contains("categoryId")) {
    ASSIGN_OR_RETURN(categoryId, liveCategory(c, c.body));
  }
  std::string name = row->value("name", "");
  if (c.body.contains("name")) {
    ASSIGN_OR_RETURN(name, nameIn(c.body, "Nama merek wajib diisi."));
  }
  RETURN_IF_ERROR(uniqueName(c, "brands", "categoryId", categoryId, name, c.param(1), "Merek"));
  (*row)["categoryId"] = categoryId;
  (*row)["name"] = name;
  RETURN_IF_ERROR(saveRow(c, "brands", *row));
  // An item's category is its brand's: items of a moved brand change with it.
  ASSIGN_OR_RETURN(auto items, liveRowsWhere(c, "items", "brandId", c.param(1)));
  // Only updatedAt is set on each item, as createItem stores a brandId and no category. The loop
  // runs on every brand update, also when the name alone changed.
  for (auto& item : items) {
    item["updatedAt"] = nowIso();
    RETURN_IF_ERROR(saveRow(c, "items", item));
  }
  return Reply{200, *row};
}

Reply deleteBrand(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "brands", c.param(1)));
  if (!live(row)) return notFound("Merek tidak ditemukan.");
  // Live items block the delete; itemFieldsIn refuses a deleted brand, so they could not be
  // updated without choosing another.
  ASSIGN_OR_RETURN(auto items, liveRowsWhere(c, "items", "brandId", c.param(1)));
  if (!items.empty())
    return conflict(fmt::format("Merek masih dipakai {} barang — pindahkan barangnya dulu.", items.size()));
  (*row)["deletedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, "brands", *row));
  return noContent();
}

// ----- items

struct UnitBody {
  std::optional<std::string> id;
  std::string name;
  std::int64_t packSize = 1;
  std::int64_t sellPrice = 0;
  std::optional<std::string> barcode;
};

// Accepts 3 and 3.0 but not 3.5, from lowest upwards. The ceiling of 1e15 stays below 2^53, about
// 9.007e15, up to which a double holds every whole number exactly, so the callers' conversion to
// int64 loses nothing.
bool wholeNumber(const Json& value, double lowest) {
  return value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= lowest &&
         std::floor(value.get<double>()) == value.get<double>() && value.get<double>() < 1e15;
}

// Checks the whole list before its callers save any unit, and stops at the first fault. Names and
// barcodes are compared within this list; clashes with other items are left to barcodesFree.
Result<std::vector<UnitBody>> unitsIn(const Json& body) {
  const Json& list = body.value("units", Json());
  if (!list.is_array() || list.empty()) return invalid("Satuan wajib diisi.");
  std::vector<UnitBody> units;
  std::set<std::string> names, barcodes;
  for (const auto& entry : list) {
    UnitBody unit;
    unit.id = textField(entry, "id");
    unit.name = trimmedText(textField(entry, "name").value_or(""));
    if (unit.name.empty() || characters(unit.name) > 30) return invalid("Nama satuan wajib diisi (maks 30 karakter).");
    RETURN_IF_ERROR(plainText(unit.name, "Nama satuan"));
    // Compared folded, so "Pcs" and "pcs" are one name, while the stored name keeps its case.
    if (!names.insert(folded(unit.name)).second)
      return invalid(fmt::format("Satuan \"{}\" ditulis dua kali.", unit.name));
    if (!wholeNumber(entry.value("packSize", Json()), 1)) return invalid("Isi per satuan minimal 1.");
    unit.packSize = entry["packSize"].get<std::int64_t>();
    const Json& price = entry.value("sellPrice", Json());
    if (!price.is_number() || price.get<double>() < 0 || !std::isfinite(price.get<double>()))
      return invalid("Harga jual tidak boleh negatif.");
    // A fractional price is rounded and not refused, with halves going away from zero: 1500.5
    // becomes 1501.
    unit.sellPrice = std::llround(price.get<double>());
    // A blank barcode counts as none, so several units may leave it empty without clashing.
    if (auto barcode = textField(entry, "barcode"); barcode && !trimmedText(*barcode).empty()) {
      unit.barcode = trimmedText(*barcode);
      if (unit.barcode->size() > 64) return invalid("Barcode maksimal 64 karakter.");
      if (!barcodes.insert(*unit.barcode).second)
        return invalid(fmt::format("Barcode \"{}\" dipakai dua satuan.", *unit.barcode));
    }
    units.push_back(std::move(unit));
  }
  // Pack sizes are counted in the base unit, so there must be one and no more: 1, 12 and 24 pass,
  // while 12 and 24 alone, or 1 and 1, are refused.
  if (std::count_if(units.begin(), units.end(), [](const UnitBody& u) { return u.packSize == 1; }) != 1)
    return invalid("Barang harus punya tepat satu satuan dasar (isi 1).");
  return units;
}

// The item fields of a create or update body, checked.
Result<Json> itemFieldsIn(Context& c, const Json& body) {
  // Create and update share these checks, so an update must send name and brandId again. An absent
  // kind becomes BARANG, and an absent code or reorderPoint becomes null, instead of keeping the
  // stored value.
  std::string kind = textField(body, "kind").value_or("BARANG");
  if (kind != "BARANG" && kind != "JASA" && kind != "BAHAN") return invalid("Jenis barang tidak dikenal.");
  ASSIGN_OR_RETURN(std::string name, nameIn(body, "Nama barang wajib diisi."));
  auto brandId = textField(body, "brandId");
  if (!brandId) return invalid("Pilih merek, atau ketik nama merek baru di kotaknya.");
  ASSIGN_OR_RETURN(auto brand, rowOf(c, "brands", *brandId));
  if (!live(brand)) return invalid("Merek tidak ditemukan.");
  Json code = nullptr;
  if (auto text = textField(body, "code"); text && !trimmedText(*text).empty()) {
    code = trimmedText(*text);
    if (characters(code.get<std::string>()) > 40) return invalid("Kode barang maksimal 40 karakter.");
  }
  Json reorder = body.value("reorderPoint", Json());
  // Cleared before the check below, so whatever a JASA sends as its reorder point is ignored and
  // not refused.
  if (kind == "JASA") reorder = nullptr;
  if (!reorder.is_null() && !wholeNumber(reorder, 0)) return invalid("Titik pesan ulang harus bilangan bulat ≥ 0.");
  return Json{{"kind", kind}, {"brandId", *brandId}, {"name", name}, {"code", code}, {"reorderPoint", reorder}};
}

// A barcode another live item already uses is refused: a scan must find one item.
Result<void> barcodesFree(Context& c, const std::vector<UnitBody>& units, const std::string& itemId) {
  // Each barcode is looked up among the store's live units. Units of the item itself are passed
  // over, so an update may keep its barcodes or move one between its units. A live unit whose item
  // is deleted does not hold its barcode either.
  for (const auto& unit : units) {
    if (!unit.barcode) continue;
    ASSIGN_OR_RETURN(auto users, liveRowsWhere(c, "itemUnits", "barcode", *unit.barcode));
    for (const auto& user : users) {
      std::string owner = user.value("itemId", "");
      if (owner == itemId) continue;
      ASSIGN_OR_RETURN(auto item, rowOf(c, "items", owner));
      if (!live(item)) continue;
      return conflict(
          fmt::format("Barcode \"{}\" sudah dipakai {}.", *unit.barcode, item->value("name", "barang lain")));
    }
  }
  return {};
}

// Makes the item's live units match the list: known ids are written again, the others get new
// rows, and live units left out are tombstoned. With A and B stored, sending B and a unit without
// an id keeps B, adds a row and retires A.
Result<void> saveUnits(Context& c, const std::string& itemId, const std::vector<UnitBody>& units) {
  ASSIGN_OR_RETURN(auto existing, liveRowsWhere(c, "itemUnits", "itemId", itemId));
  std::set<std::string> kept;
  for (const auto& unit : units) {
    std::string id = unit.id.value_or("");
    // An id counts only when it is a live unit of this item. One taken from another item or from a
    // deleted unit is replaced by a new id, so the save cannot land on a row that belongs
    // elsewhere.
    bool known =
        std::any_of(existing.begin(), existing.end(), [&](const Json& row) { return row.value("id", "") == id; });
    if (!known) id = newId();
    kept.insert(id);
    RETURN_IF_ERROR(saveRow(c, "itemUnits",
                            Json{{"id", id},
                                 {"itemId", itemId},
                                 {"name", unit.name},
                                 {"packSize", unit.packSize},
                                 {"sellPrice", unit.sellPrice},
                                 {"barcode", unit.barcode ? Json(*unit.barcode) : Json()},
                                 {"deletedAt", nullptr}}));
  }
  for (auto& row : existing)
    if (!kept.contains(row.value("id", ""))) {
      row["deletedAt"] = nowIso();
      RETURN_IF_ERROR(saveRow(c, "itemUnits", row));
    }
  return {};
}

// Fields, units and barcodes are checked before the first save. The id is made early because
// barcodesFree needs one to pass over; no stored unit carries it yet, so a barcode held by any
// live item is a conflict.
Reply createItem(Context& c) {
  ASSIGN_OR_RETURN(Json fields, itemFieldsIn(c, c.body));
  ASSIGN_OR_RETURN(auto units, unitsIn(c.body));
  std::string id = newId();
  RETURN_IF_ERROR(barcodesFree(c, units, id));
  Json row = fields;
  row["id"] = id;
  row["images"] = Json::array();
  row["deletedAt"] = nullptr;
  row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, "items", row));
  RETURN_IF_ERROR(saveUnits(c, id, units));
  return Reply{201, Json{{"id", id}}};
}

Reply updateItem(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "items", c.param(1)));
  if (!live(row)) return notFound("Barang tidak ditemukan.");
  ASSIGN_OR_RETURN(Json fields, itemFieldsIn(c, c.body));
  // Overwrites the keys that itemFieldsIn returns and leaves the rest, such as id and images.
  row->update(fields);
  (*row)["updatedAt"] = nowIso();
  // Without units in the body the stored ones stay; when present, the list replaces them as a
  // whole.
  if (c.body.contains("units")) {
    ASSIGN_OR_RETURN(auto units, unitsIn(c.body));
    RETURN_IF_ERROR(barcodesFree(c, units, c.param(1)));
    RETURN_IF_ERROR(saveUnits(c, c.param(1), units));
  }
  RETURN_IF_ERROR(saveRow(c, "items", *row));
  return Reply{200, Json{{"id", c.param(1)}}};
}

Reply deleteItem(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "items", c.param(1)));
  if (!live(row)) return notFound("Barang tidak ditemukan.");
  // An item that a live item's recipe still uses cannot be deleted. Lines whose composite is
  // itself deleted do not stand in the way.
  ASSIGN_OR_RETURN(auto uses, liveRowsWhere(c, "recipeLines", "ingredientId", c.param(1)));
  std::vector<std::string> names;
  for (const auto& line : uses) {
    auto owner = textField(line, "itemId");
    if (!owner) continue;
    ASSIGN_OR_RETURN(auto composite, rowOf(c, "items", *owner));
    if (!live(composite)) continue;
    std::string name = composite->value("name", "");
    // An item's name is taken once, however many of its lines are found.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  if (!names.empty()) {
    std::string listed;
    // At most three names are shown, while the number in the message counts the whole list: four
    // names read as A, B, C and an ellipsis.
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) listed += (i ? ", " : "") + names[i];
    if (names.size() > 3) listed += ", …";
    return conflict(fmt::format("Tidak bisa dihapus: dipakai di {} komposisi ({})", names.size(), listed));
  }
  std::string now = nowIso();
  (*row)["deletedAt"] = now;
  (*row)["updatedAt"] = now;
  RETURN_IF_ERROR(saveRow(c, "items", *row));
  // The units are retired with the item and carry the same time, so none stays live under a
  // deleted item.
  ASSIGN_OR_RETURN(auto units, liveRowsWhere(c, "itemUnits", "itemId", c.param(1)));
  for (auto& unit : units) {
    unit["deletedAt"] = now;
    RETURN_IF_ERROR(saveRow(c, "itemUnits", unit));
  }
  return noContent();
}

// ----- recipes

constexpr std::size_t RECIPE_MAX = 40;

// field names the key in recipeLines that holds the owner's id. replaceRecipe uses it both to fill
// the new lines and to find the old ones, and the other of the two keys stays null. It is a bare
// pointer, so it must point to text that outlives the call, as the string literals here do.
struct RecipeOwner {
  const char* field;  // "itemId" or "optionId"
  std::string id;
};

// Replaces the owner's live recipe lines with the ones sent, in their order.
Result<void> replaceRecipe(Context& c, const RecipeOwner& owner, const std::optional<std::string>& soldItemId) {
  // Every line is checked and its row collected before the first save, so a refused line leaves
  // the old recipe in place. An empty list clears the recipe, while an absent one reads as null
  // and is refused.
  const Json& lines = c.body.value("lines", Json());
  if (!lines.is_array()) return invalid("Daftar bahan tidak terbaca.");
  if (lines.size() > RECIPE_MAX) return invalid("Maksimal 40 bahan");
  std::set<std::string> seen;
  std::vector<Json> rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Json& line = lines[i];
    auto ingredientId = textField(line, "ingredientId");
    auto unitId = textField(line, "unitId");
    if (!ingredientId || !unitId)
      return invalid(fmt::format("Bahan dan satuan wajib dipilih pada bahan ke-{}.", i + 1));
    // An ingredient may stand in one line only, even if the second line uses another unit.
    if (!seen.insert(*ingredientId).second)
      return invalid(fmt::format("Bahan yang sama ditulis dua kali pada bahan ke-{}.", i + 1));
    const Json& qty = line.value("qty", Json());
    // The quantity is tested as it will be stored, rounded to thousandths: 0.0004 gives 0.4, which
    // rounds to 0 and is refused, while 0.3336 gives 333.6, rounds to 334 and is stored as 0.334.
    if (!qty.is_number() || !std::isfinite(qty.get<double>()) || std::llround(qty.get<double>() * 1000) <= 0)
      return invalid(fmt::format("Jumlah bahan harus lebih dari 0 pada bahan ke-{}.", i + 1));
    ASSIGN_OR_RETURN(auto ingredient, rowOf(c, "items", *ingredientId));
    if (!live(ingredient)) return invalid(fmt::format("Bahan ke-{} tidak ditemukan.", i + 1));
    // An option's recipe passes no soldItemId, since an option is not an item and cannot contain
    // itself.
    if (soldItemId && *ingredientId == *soldItemId)
      return invalid(fmt::format("Barang tidak bisa menjadi bahan dirinya sendiri (bahan ke-{}).", i + 1));
    if (ingredient->value("kind", "") == "JASA")
      return invalid(fmt::format("Jasa tidak bisa menjadi bahan komposisi (bahan ke-{}).", i + 1));
    // An ingredient with a live recipe of its own is refused, so a line names an item that has
    // none at the time of saving.
    ASSIGN_OR_RETURN(auto ownRecipe, liveRowsWhere(c, "recipeLines", "itemId", *ingredientId));
    if (!ownRecipe.empty())
      return invalid(fmt::format("{} punya komposisi sendiri, jadi tidak bisa menjadi bahan (bahan ke-{}).",
                                 ingredient->value("name", "Bahan"), i + 1));
    // The quantity is counted in this unit, so it must be one of the ingredient's own; another
    // item's pack size would say nothing about it.
    ASSIGN_OR_RETURN(auto unit, rowOf(c, "itemUnits", *unitId));
    if (!live(unit) || unit->value("itemId", "") != *ingredientId)
      return invalid(fmt::format("Bahan dan satuan wajib dipilih pada bahan ke-{}.", i + 1));
    // Ids are new even for unchanged ingredients, because the old lines are retired and not
    // reused. position is the place in the list sent, counted from 0, while the messages above
    // count from 1.
    Json row = {{"id", newId()},
                {"itemId", nullptr},
                {"optionId", nullptr},
                {"ingredientId", *ingredientId},
                {"qty", std::llround(qty.get<double>() * 1000) / 1000.0},
                {"unitId", *unitId},
                {"position", static_cast<std::int64_t>(i)},
                {"deletedAt", nullptr}};
    row[owner.field] = owner.id;
    rows.push_back(std::move(row));
  }
  ASSIGN_OR_RETURN(auto old, liveRowsWhere(c, "recipeLines", owner.field, owner.id));
  std::string now = nowIso();
  for (auto& line : old) {
    line["deletedAt"] = now;
    RETURN_IF_ERROR(saveRow(c, "recipeLines", line));
  }
  for (const auto& row : rows) RETURN_IF_ERROR(saveRow(c, "recipeLines", row));
  return {};
}

// The item in the path is passed twice, as the recipe's owner and as the one item that may not be
// its own ingredient. Its row is saved again with a new updatedAt, although the recipe itself
// lives in recipeLines.
Reply saveItemRecipe(Context& c) {
  ASSIGN_OR_RETURN(auto item, rowOf(c, "items", c.param(1)));
  if (!live(item)) return notFound("Barang tidak ditemukan.");
  RETURN_IF_ERROR(replaceRecipe(c, RecipeOwner{"itemId", c.param(1)}, c.param(1)));
  (*item)["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, "items", *item));
  return noContent();
}

// Just the recipe lines change here; the option's own row is read to see that it is live and is
// not saved again.
Reply saveOptionRecipe(Context& c) {
  ASSIGN_OR_RETURN(auto option, rowOf(c, "modifierOptions", c.param(1)));
  if (!live(option)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
  RETURN_IF_ERROR(replaceRecipe(c, RecipeOwner{"optionId", c.param(1)}, std::nullopt));
  return noContent();
}

// ----- modifier groups ("Pilihan")

Result<std::pair<std::int64_t, std::int64_t>> picksIn(const Json& body, std::int64_t minPick, std::int64_t maxPick) {
  // The arguments stand in for what the body leaves out: 1 and 1 for a new group, the stored pair
  // for an update. The two are compared after merging, so sending minPick 2 alone to a group
  // stored as 1 and 1 is refused until maxPick is raised with it.
  if (body.contains("minPick")) {
    if (!wholeNumber(body["minPick"], 0) || body["minPick"].get<double>() > 5)
      return invalid("Minimal pilih 0 sampai 5.");
    minPick = body["minPick"].get<std::int64_t>();
  }
  if (body.contains("maxPick")) {
    // maxPick starts at 1 where minPick starts at 0: a choice may be optional, but a group must
    // let at least one option be picked.
    if (!wholeNumber(body["maxPick"], 1) || body["maxPick"].get<double>() > 5)
      return invalid("Maksimal pilih 1 sampai 5.");
    maxPick = body["maxPick"].get<std::int64_t>();
  }
  if (maxPick < minPick) return invalid("Maksimal pilih tidak boleh di bawah minimalnya.");
  return std::pair{minPick, maxPick};
}

Reply createGroup(Context& c) {
  ASSIGN_OR_RETURN(std::string name, nameIn(c.body, "Nama pilihan wajib diisi."));
  ASSIGN_OR_RETURN(auto picks, picksIn(c.body, 1, 1));
  Json itemId = nullptr;
  // With an itemId the group is created for that item. Without one it is stored with null and
  // reaches items through setItemGroups.
  if (auto owner = textField(c.body, "itemId")) {
    ASSIGN_OR_RETURN(auto item, rowOf(c, "items", *owner));
    if (!live(item)) return invalid("Barang tidak ditemukan.");
    itemId = *owner;
  }
  Json row = {{"id", newId()},           {"name", name},     {"minPick", picks.first},
              {"maxPick", picks.second}, {"itemId", itemId}, {"deletedAt", nullptr}};
  RETURN_IF_ERROR(saveRow(c, "modifierGroups", row));
  // A private group shows on its item at once.
  if (!itemId.is_null()) {
    // The new tie goes after the live ones: with two at positions 0 and 1, it gets 2.
    ASSIGN_OR_RETURN(auto ties, liveRowsWhere(c, "itemModifierGroups", "itemId", itemId.get<std::string>()));
    RETURN_IF_ERROR(saveRow(c, "itemModifierGroups",
                            Json{{"id", newId()},
                                 {"itemId", itemId},
                                 {"groupId", row["id"]},
                                 {"position", static_cast<std::int64_t>(ties.size())},
                                 {"deletedAt", nullptr}}));
  }
  return Reply{201, row};
}

// Fields absent from the body keep their stored values. itemId is not read, so a group cannot be
// handed to another item here.
Reply updateGroup(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "modifierGroups", c.param(1)));
  if (!live(row)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
  if (c.body.contains("name")) {
    ASSIGN_OR_RETURN(std::string name, nameIn(c.body, "Nama pilihan wajib diisi."));
    (*row)["name"] = name;
  }
  ASSIGN_OR_RETURN(auto picks, picksIn(c.body, row->value("minPick", 0), row->value("maxPick", 1)));
  (*row)["minPick"] = picks.first;
  (*row)["maxPick"] = picks.second;
  RETURN_IF_ERROR(saveRow(c, "modifierGroups", *row));
  return Reply{200, *row};
}

// The group's options and its ties to items are retired with it under one timestamp, so no live
// tie keeps offering a deleted group.
Reply deleteGroup(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "modifierGroups", c.param(1)));
  if (!live(row)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
  std::string now = nowIso();
  (*row)["deletedAt"] = now;
  RETURN_IF_ERROR(saveRow(c, "modifierGroups", *row));
  ASSIGN_OR_RETURN(auto options, liveRowsWhere(c, "modifierOptions", "groupId", c.param(1)));
  for (auto& option : options) {
    option["deletedAt"] = now;
    RETURN_IF_ERROR(saveRow(c, "modifierOptions", option));
  }
  ASSIGN_OR_RETURN(auto ties, liveRowsWhere(c, "itemModifierGroups", "groupId", c.param(1)));
  for (auto& tie : ties) {
    tie["deletedAt"] = now;
    RETURN_IF_ERROR(saveRow(c, "itemModifierGroups", tie));
  }
  return noContent();
}

// Serves create and update alike. row arrives as a copy holding either the three fields of a new
// option or everything stored, and a key found in neither body nor row gets 0. The name has no
// such default, so a new option must send one.
Result<Json> optionFieldsIn(const Json& body, Json row) {
  if (body.contains("name") || !row.contains("name")) {
    ASSIGN_OR_RETURN(std::string name, nameIn(body, "Nama opsi wajib diisi."));
    row["name"] = name;
  }
  if (body.contains("priceDelta")) {
    const Json& delta = body["priceDelta"];
    if (!delta.is_number() || !std::isfinite(delta.get<double>())) return invalid("Tambahan harga harus berupa angka.");
    // A negative surcharge is raised to 0 and not refused: -500 gives 0, while 1999.5 rounds to
    // 2000.
    row["priceDelta"] = std::max<std::int64_t>(0, std::llround(delta.get<double>()));
  } else if (!row.contains("priceDelta")) {
    row["priceDelta"] = 0;
  }
  if (body.contains("position")) {
    if (!wholeNumber(body["position"], 0)) return invalid("Urutan opsi tidak sesuai.");
    row["position"] = body["position"].get<std::int64_t>();
  } else if (!row.contains("position")) {
    row["position"] = 0;
  }
  return row;
}

Reply createOption(Context& c) {
  ASSIGN_OR_RETURN(auto group, rowOf(c, "modifierGroups", c.param(1)));
  if (!live(group)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
  // groupId comes from the path, and optionFieldsIn does not read one from the body, so the option
  // belongs to the group just found live.
  ASSIGN_OR_RETURN(Json row,
                   optionFieldsIn(c.body, Json{{"id", newId()}, {"groupId", c.param(1)}, {"deletedAt", nullptr}}));
  RETURN_IF_ERROR(saveRow(c, "modifierOptions", row));
  return Reply{201, row};
}

Reply updateOption(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "modifierOptions", c.param(1)));
  if (!live(row)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
  ASSIGN_OR_RETURN(Json updated, optionFieldsIn(c.body, *row));
  RETURN_IF_ERROR(saveRow(c, "modifierOptions", updated));
  return Reply{200, updated};
}

Reply deleteOption(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "modifierOptions", c.param(1)));
  if (!live(row)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
  std::string now = nowIso();
  (*row)["deletedAt"] = now;
  RETURN_IF_ERROR(saveRow(c, "modifierOptions", *row));
  // The option's recipe goes with it. The lines are found by optionId, which is null in an item's
  // recipe lines, so those are not touched.
  ASSIGN_OR_RETURN(auto lines, liveRowsWhere(c, "recipeLines", "optionId", c.param(1)));
  for (auto& line : lines) {
    line["deletedAt"] = now;
    RETURN_IF_ERROR(saveRow(c, "recipeLines", line));
  }
  return noContent();
}

// The groups an item offers, in order: ties kept, added or retired to match the list sent.
Reply setItemGroups(Context& c) {
  ASSIGN_OR_RETURN(auto item, rowOf(c, "items", c.param(1)));
  if (!live(item)) return notFound("Barang tidak ditemukan.");
  const Json& ids = c.body.value("groupIds", Json());
  // An empty list passes and takes every group off the item, while an absent one reads as null and
  // is refused.
  if (!ids.is_array() || !std::all_of(ids.begin(), ids.end(), [](const Json& id) { return id.is_string(); }))
    return invalid("Daftar pilihan tidak terbaca.");
  ASSIGN_OR_RETURN(auto ties, liveRowsWhere(c, "itemModifierGroups", "itemId", c.param(1)));
  std::string now = nowIso();
  std::set<std::string> wanted;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    std::string groupId = ids[i];
    // A repeated id keeps its first place and leaves a gap: A, A, B gives positions 0 and 2, which
    // still sort in the order sent.
    if (!wanted.insert(groupId).second) continue;
    ASSIGN_OR_RETURN(auto group, rowOf(c, "modifierGroups", groupId));
    if (!live(group)) return notFound("Pilihan ini sudah dihapus dari perangkat lain.");
    auto tie = std::find_if(ties.begin(), ties.end(), [&](const Json& t) { return t.value("groupId", "") == groupId; });
    // A group already tied to the item keeps its tie's id and just changes position; a new id is
    // made for a group added now.
    Json row = tie != ties.end()
                   ? *tie
                   : Json{{"id", newId()}, {"itemId", c.param(1)}, {"groupId", groupId}, {"deletedAt", nullptr}};
    row["position"] = static_cast<std::int64_t>(i);
    RETURN_IF_ERROR(saveRow(c, "itemModifierGroups", row));
  }
  // Has to follow the loop above, because wanted is complete only then; run earlier, it would
  // retire ties the list still asks for.
  for (auto& tie : ties)
    if (!wanted.contains(tie.value("groupId", ""))) {
      tie["deletedAt"] = now;
      RETURN_IF_ERROR(saveRow(c, "itemModifierGroups", tie));
    }
  (*item)["updatedAt"] = now;
  RETURN_IF_ERROR(saveRow(c, "items", *item));
  return noContent();
}

}  // namespace

void addCatalogRoutes(Router& router) {
  // The captured part is what handlers read as c.param(1). The pattern checks its form alone, up
  // to 64 hex digits and dashes; each handler looks up the row and tests that it is live.
  const std::string id = "/([0-9a-fA-F-]{1,64})";
  router.add("POST", "/categories", needs(policy::ITEM_CATEGORY_MANAGE), createCategory);
  router.add("PATCH", "/categories" + id, needs(policy::ITEM_CATEGORY_MANAGE), renameCategory);
  router.add("DELETE", "/categories" + id, needs(policy::ITEM_CATEGORY_MANAGE), deleteCategory);
  router.add("POST", "/brands", needs(policy::ITEM_BRAND_MANAGE), createBrand);
  router.add("PATCH", "/brands" + id, needs(policy::ITEM_BRAND_MANAGE), updateBrand);
  router.add("DELETE", "/brands" + id, needs(policy::ITEM_BRAND_MANAGE), deleteBrand);
  router.add("POST", "/items", needs(policy::ITEM_LIST_CREATE), createItem);
  router.add("PATCH", "/items" + id, needs(policy::ITEM_LIST_UPDATE), updateItem);
  router.add("DELETE", "/items" + id, needs(policy::ITEM_LIST_DELETE), deleteItem);
  // Recipes of items and of options both need ITEM_KOMPOSISI_MANAGE, while groups, options and
  // their ties to items go with ITEM_LIST_UPDATE.
  router.add("PUT", "/items" + id + "/komposisi", needs(policy::ITEM_KOMPOSISI_MANAGE), saveItemRecipe);
  router.add("PUT", "/items" + id + "/pilihan", needs(policy::ITEM_LIST_UPDATE), setItemGroups);
  router.add("POST", "/modifier-groups", needs(policy::ITEM_LIST_UPDATE), createGroup);
  router.add("PATCH", "/modifier-groups" + id, needs(policy::ITEM_LIST_UPDATE), updateGroup);
  router.add("DELETE", "/modifier-groups" + id, needs(policy::ITEM_LIST_UPDATE), deleteGroup);
  router.add("POST", "/modifier-groups" + id + "/options", needs(policy::ITEM_LIST_UPDATE), createOption);
  router.add("PATCH", "/modifier-options" + id, needs(policy::ITEM_LIST_UPDATE), updateOption);
  router.add("DELETE", "/modifier-options" + id, needs(policy::ITEM_LIST_UPDATE), deleteOption);
  router.add("PUT", "/modifier-options" + id + "/komposisi", needs(policy::ITEM_KOMPOSISI_MANAGE), saveOptionRecipe);
}

}  // namespace lumbara::service
