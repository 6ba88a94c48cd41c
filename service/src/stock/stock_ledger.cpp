/*
 * Turns sales, returns and incoming goods into rows of stock_movements and reads those rows back
 * in pages. fanOutLine expands a sale line into thousandths of a base unit per item, with pack
 * sizes, recipes and kinds cached in CatalogLookup, and the database draws these amounts from
 * layers. Putting goods back starts from the recorded sale movements and adds BATAL rows whose
 * restores_id points at them, which is how a later run knows what is still open. Items are locked
 * before their open amounts are read, and the lock lasts only as long as the transaction, so
 * callers need one around the whole step.
 */
#include "stock/stock_ledger.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/quantity.hpp"

namespace lumbara::service {

namespace {

// a × b for two quantities in thousandths, rounded half away from zero.
std::int64_t timesMilli(std::int64_t a, std::int64_t b) {
  // The product is in millionths and can pass 64 bits before the division by 1000 brings it back
  // to thousandths, hence the 128-bit step.
  __int128 n = static_cast<__int128>(a) * b;
  // Division truncates toward zero, so a negative product is flipped, rounded and flipped back:
  // 1500 × 333 is 499500 and gives 500, and -1500 × 333 gives -500.
  return static_cast<std::int64_t>(n >= 0 ? (n + 500) / 1000 : -((-n + 500) / 1000));
}

Json milliJson(std::int64_t milli) {
  if (milli % QTY_SCALE == 0) return milli / QTY_SCALE;
  return static_cast<double>(milli) / static_cast<double>(QTY_SCALE);
}

// Reads a number that ->> returned as text. The whole text must be a finite number, so "12" is
// accepted and "12 pcs" gives nothing; the caller then takes a default or drops the line.
std::optional<std::int64_t> textMilli(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(text->c_str(), &end);
  if (end != text->c_str() + text->size() || !std::isfinite(value)) return std::nullopt;
  return qtyMilli(value);
}

std::string instantOr(const Json& value, const std::string& fallback) {
  if (value.is_string() && parseInstant(value.get_ref<const std::string&>())) return value.get<std::string>();
  return fallback;
}

// Gives an empty string for a missing field, a non-text value or an `object` that is no JSON
// object, on which value() would throw.
std::string text(const Json& object, const char* field) {
  const Json& value = object.is_object() ? object.value(field, Json()) : Json();
  return value.is_string() ? value.get<std::string>() : std::string();
}

// Keeps one entry per item, in the order the items first appear: 200 from a recipe and 50 from an
// option become one draw of 250.
void addDraw(StockDraws& draws, const std::string& itemId, std::int64_t milli) {
  auto found = std::find_if(draws.begin(), draws.end(), [&](const auto& draw) { return draw.first == itemId; });
  if (found == draws.end())
    draws.emplace_back(itemId, milli);
  else
    found->second += milli;
}

// Holds the item's lock until the transaction ends: the same lock every writer of its layers takes.
Result<void> lockItem(pg::Connection& db, const std::string& tenantId, const std::string& itemId) {
  // Store and item are hashed to one 64-bit key. Two pairs that happen to share a key only wait
  // for each other.
  RETURN_IF_ERROR(db.exec("SELECT pg_advisory_xact_lock(hashtextextended($1 || '/' || $2, 0))", {tenantId, itemId}));
  return {};
}

}  // namespace

// Reads a quantity as thousandths: 3 gives 3000 and 2.5 gives 2500. A number with a fraction must
// stay under 1e12 in size, so that its thousandths fit in 64 bits. Numbers sent as text give
// nothing.
std::optional<std::int64_t> wireMilli(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>() * QTY_SCALE;
  if (value.is_number() && std::isfinite(value.get<double>()) && std::abs(value.get<double>()) < 1e12)
    return qtyMilli(value.get<double>());
  return std::nullopt;
}

// Gives how many base units one `unitId` holds, in thousandths: a pack of 12 is 12000. No unit, an
// unknown one or a pack size that is not positive counts as one base unit. Deletion is not
// checked, so lines sold in a unit deleted since still convert.
Result<std::int64_t> CatalogLookup::packSizeMilli(const std::string& unitId) {
  if (unitId.empty()) return QTY_SCALE;
  if (auto known = packSizes_.find(unitId); known != packSizes_.end()) return known->second;
  ASSIGN_OR_RETURN(auto found, db_.exec("SELECT row->>'packSize' AS pack FROM replicated_rows "
                                        "WHERE tenant_id = $1 AND table_name = 'itemUnits' AND id = $2",
                                        {tenantId_, unitId}));
  std::int64_t pack = QTY_SCALE;
  if (!found.empty())
    if (auto milli = textMilli(found.at(0, "pack")); milli && *milli > 0) pack = *milli;
  packSizes_.emplace(unitId, pack);
  return pack;
}

// Reads the live recipe lines of one owner straight from the database; recipeOfItem and
// recipeOfOption put the cache in front. The id settles ties in position, so the order does not
// vary between reads.
Result<std::vector<CatalogLookup::RecipePart>> CatalogLookup::recipe(const char* field, const std::string& ownerId) {
  // The field is one of two names fixed in this file; the owner id is a parameter.
  ASSIGN_OR_RETURN(auto found, db_.exec(fmt::format("SELECT row->>'ingredientId' AS ingredient, row->>'qty' AS qty, "
                                                    "row->>'unitId' AS unit FROM replicated_rows "
                                                    "WHERE tenant_id = $1 AND table_name = 'recipeLines' "
                                                    "AND (row->>'{}') = $2 AND row->>'deletedAt' IS NULL "
                                                    "ORDER BY (row->>'position') NULLS LAST, id",
                                                    field),
                                        {tenantId_, ownerId}));
  std::vector<RecipePart> parts;
  for (std::size_t i = 0; i < found.size(); ++i) {
    ASSIGN_OR_RETURN(auto part, recipePart(found, i));
    if (part) parts.push_back(std::move(*part));
  }
  return parts;
}

Result<std::optional<CatalogLookup::RecipePart>> CatalogLookup::recipePart(const pg::Rows& found, std::size_t row) {
  std::string ingredient = found.text(row, "ingredient");
  auto qty = textMilli(found.at(row, "qty"));
  // A line without an ingredient or a readable quantity is dropped, not reported, so the rest of
  // the recipe still counts.
  if (ingredient.empty() || !qty) return std::nullopt;
  ASSIGN_OR_RETURN(auto pack, packSizeMilli(found.text(row, "unit")));
  // The line's quantity in the ingredient's base unit: 0.5 of a pack of 12 is 500 × 12000 / 1000 =
  // 6000, or 6 base units.
  return RecipePart{ingredient, timesMilli(*qty, pack)};
}

// Loads units and items in bulk so that fanOutLine need not query for each line. The ids travel as
// one JSON array, so the statement's text does not change with their number. Option recipes are
// not loaded here, and a recipe's unit missing from `unitIds` is still fetched on its own by
// packSizeMilli.
Result<void> CatalogLookup::prefetch(const std::set<std::string>& itemIds, const std::set<std::string>& unitIds) {
  Json units = Json::array(), items = Json::array();
  for (const auto& id : unitIds)
    if (!packSizes_.contains(id)) units.push_back(id);
  for (const auto& id : itemIds)
    if (!kinds_.contains(id) || !itemRecipes_.contains(id)) items.push_back(id);
  if (!units.empty()) {
    ASSIGN_OR_RETURN(auto found, db_.exec("SELECT id, row->>'packSize' AS pack FROM replicated_rows "
                                          "WHERE tenant_id = $1 AND table_name = 'itemUnits' "
                                          "AND id IN (SELECT jsonb_array_elements_text($2::jsonb))",
                                          {tenantId_, units.dump()}));
    // Each requested unit gets the default first and found rows overwrite it, so an id without a
    // usable pack size is cached too and not asked for again.
    for (const auto& id : units) packSizes_.emplace(id.get<std::string>(), QTY_SCALE);
    for (std::size_t i = 0; i < found.size(); ++i)
      if (auto milli = textMilli(found.at(i, "pack")); milli && *milli > 0) packSizes_[found.text(i, "id")] = *milli;
  }
  if (items.empty()) return {};
  ASSIGN_OR_RETURN(auto kinds, db_.exec("SELECT id, row->>'kind' AS kind FROM replicated_rows "
                                        "WHERE tenant_id = $1 AND table_name = 'items' "
                                        "AND id IN (SELECT jsonb_array_elements_text($2::jsonb))",
                                        {tenantId_, items.dump()}));
  for (const auto& id : items) kinds_.emplace(id.get<std::string>(), std::string());
  for (std::size_t i = 0; i < kinds.size(); ++i) kinds_[kinds.text(i, "id")] = kinds.text(i, "kind");
  // In the order recipe() reads one item's lines.
  ASSIGN_OR_RETURN(auto recipes, db_.exec("SELECT row->>'itemId' AS owner, row->>'ingredientId' AS ingredient, "
                                          "row->>'qty' AS qty, row->>'unitId' AS unit FROM replicated_rows "
                                          "WHERE tenant_id = $1 AND table_name = 'recipeLines' "
                                          "AND (row->>'itemId') IN (SELECT jsonb_array_elements_text($2::jsonb)) "
                                          "AND row->>'deletedAt' IS NULL "
                                          "ORDER BY (row->>'itemId'), (row->>'position') NULLS LAST, id",
                                          {tenantId_, items.dump()}));
  for (const auto& id : items) itemRecipes_.emplace(id.get<std::string>(), std::vector<RecipePart>());
  for (std::size_t i = 0; i < recipes.size(); ++i) {
    ASSIGN_OR_RETURN(auto part, recipePart(recipes, i));
    if (part) itemRecipes_[recipes.text(i, "owner")].push_back(std::move(*part));
  }
  return {};
}

// An empty recipe is cached as well, so an item without lines costs one query. A cached recipe is
// not read again by this lookup, even if its lines change meanwhile.
Result<std::vector<CatalogLookup::RecipePart>> CatalogLookup::recipeOfItem(const std::string& itemId) {
  if (auto known = itemRecipes_.find(itemId); known != itemRecipes_.end()) return known->second;
  ASSIGN_OR_RETURN(auto parts, recipe("itemId", itemId));
  return itemRecipes_.emplace(itemId, std::move(parts)).first->second;
}

Result<std::vector<CatalogLookup::RecipePart>> CatalogLookup::recipeOfOption(const std::string& optionId) {
  if (auto known = optionRecipes_.find(optionId); known != optionRecipes_.end()) return known->second;
  ASSIGN_OR_RETURN(auto parts, recipe("optionId", optionId));
  return optionRecipes_.emplace(optionId, std::move(parts)).first->second;
}

// An unknown item gives an empty kind, which is not JASA, so fanOutLine still draws stock for it.
Result<std::string> CatalogLookup::kindOf(const std::string& itemId) {
  if (auto known = kinds_.find(itemId); known != kinds_.end()) return known->second;
  ASSIGN_OR_RETURN(auto found, db_.exec("SELECT row->>'kind' AS kind FROM replicated_rows "
                                        "WHERE tenant_id = $1 AND table_name = 'items' AND id = $2",
                                        {tenantId_, itemId}));
  return kinds_.emplace(itemId, found.empty() ? std::string() : found.text(0, "kind")).first->second;
}

// Example: 2 packs of 12 give a base of 24000; with a recipe line of 0.25 per base unit the draw
// is 24000 × 250 / 1000 = 6000 of the ingredient. Recipes go one level deep: an ingredient's own
// recipe is not followed.
Result<StockDraws> fanOutLine(CatalogLookup& catalog, const Json& line, std::int64_t qtyMilli) {
  StockDraws draws;
  std::string itemId = text(line, "itemId");
  // Also catches a line that is not an object, before line.value below would throw on it.
  if (itemId.empty()) return draws;
  ASSIGN_OR_RETURN(auto pack, catalog.packSizeMilli(text(line, "unitId")));
  std::int64_t base = timesMilli(qtyMilli, pack);
  ASSIGN_OR_RETURN(auto recipe, catalog.recipeOfItem(itemId));
  if (!recipe.empty()) {
    for (const auto& part : recipe) addDraw(draws, part.ingredientId, timesMilli(base, part.lineBaseMilli));
  } else {
    ASSIGN_OR_RETURN(auto kind, catalog.kindOf(itemId));
    if (kind != "JASA") addDraw(draws, itemId, base);
  }
  // Options add to what the item draws and scale with the same base; they count even when the item
  // itself is a service.
  const Json& modifiers = line.value("modifiers", Json());
  if (modifiers.is_array())
    for (const auto& modifier : modifiers) {
      std::string optionId = text(modifier, "optionId");
      if (optionId.empty()) continue;
      ASSIGN_OR_RETURN(auto parts, catalog.recipeOfOption(optionId));
      for (const auto& part : parts) addDraw(draws, part.ingredientId, timesMilli(base, part.lineBaseMilli));
    }
  return draws;
}

// Each draw is [item, thousandths, sale line]. Draws are merged within a line but not across
// lines, because goods coming back look up the sold movements by sale line.
Result<Json> handOverDraws(CatalogLookup& catalog, const Json& sale) {
  Json draws = Json::array();
  const Json& lines = sale.value("items", Json());
  if (!lines.is_array()) return draws;
  for (const auto& line : lines) {
    auto qty = wireMilli(line.value("qty", Json()));
    if (!qty || *qty <= 0) continue;
    ASSIGN_OR_RETURN(auto lineDraws, fanOutLine(catalog, line, *qty));
    for (const auto& [itemId, milli] : lineDraws) {
      // A tiny share can round to zero: a base of 1 with a part of 400 gives 0.4, which becomes 0.
      if (milli <= 0) continue;
      draws.push_back(Json::array({itemId, milli, text(line, "id")}));
    }
  }
  return draws;
}

std::string handOverInstant(const Json& sale, const std::string& fallback) {
  return instantOr(sale.value("occurredAt", Json()), fallback);
}

Result<void> recordHandOver(pg::Connection& db, CatalogLookup& catalog, const LedgerScope& scope, const Json& sale,
                            const std::string& occurredAt) {
  ASSIGN_OR_RETURN(Json draws, handOverDraws(catalog, sale));
  if (draws.empty()) return {};
  RETURN_IF_ERROR(db.exec("SELECT consume_draws($1, $2::jsonb, 'PENJUALAN', $3::timestamptz, $4)",
                          {scope.tenantId, draws.dump(), handOverInstant(sale, occurredAt), scope.eventId}));
  return {};
}

Result<void> recordReturnRestock(pg::Connection& db, CatalogLookup& catalog, const LedgerScope& scope, const Json& sale,
                                 const Json& retur) {
  const Json& lines = retur.value("lines", Json());
  const Json& saleLines = sale.value("items", Json());
  if (!lines.is_array() || !saleLines.is_array()) return {};
  std::string occurredAt = instantOr(retur.value("occurredAt", Json()), nowIso());
  for (const auto& line : lines) {
    // Only returned goods marked LAYAK go back into stock; other lines leave no movement here.
    if (text(line, "kondisi") != "LAYAK") continue;
    auto qty = wireMilli(line.value("qty", Json()));
    std::string saleItemId = text(line, "saleItemId");
    // The return line gives only the quantity and the sale line's id; item, unit and modifiers
    // come from the sale line, so the quantity is counted in the unit sold.
    auto sold = std::find_if(saleLines.begin(), saleLines.end(),
                             [&](const Json& saleLine) { return text(saleLine, "id") == saleItemId; });
    if (!qty || *qty <= 0 || sold == saleLines.end()) continue;
    ASSIGN_OR_RETURN(auto draws, fanOutLine(catalog, *sold, *qty));
    for (const auto& [itemId, milli] : draws) {
      // Taken before the open amounts are read; without it two returns could both see the same
      // amount as open and put it back twice.
      RETURN_IF_ERROR(lockItem(db, scope.tenantId, itemId));
      // The goods go back at the cost of what left the shelf for this line, the latest first; what
      // earlier returns already put back is not put back twice.
      ASSIGN_OR_RETURN(
          auto sources,
          db.exec(
              "SELECT m.id, m.unit_cost, coalesce(l.origin_layer_id, l.id) AS root, -m.delta_milli - coalesce("
              "(SELECT sum(b.delta_milli) FROM stock_movements b WHERE b.tenant_id = m.tenant_id "
              "AND b.restores_id = m.id), 0) AS open "
              "FROM stock_movements m LEFT JOIN stock_movements l ON l.tenant_id = m.tenant_id AND l.id = m.layer_id "
              "WHERE m.tenant_id = $1 AND m.sale_item_id = $2 AND m.item_id = $3 AND m.type = 'PENJUALAN' "
              "AND m.delta_milli < 0 ORDER BY m.seq DESC",
              {scope.tenantId, saleItemId, itemId}));
      // Example: 3 left at cost 1000, then 2 at cost 1200. A return of 3 puts back 2 at 1200 and 1
      // at 1000. What no source can cover is not put back.
      std::int64_t wanted = milli;
      for (std::size_t i = 0; i < sources.size() && wanted > 0; ++i) {
        std::int64_t open = sources.integer(i, "open");
        if (open <= 0) continue;
        std::int64_t taken = std::min(open, wanted);
        // Delta and remaining get the same amount, which makes the row a new layer to draw from.
        // restores_id lowers the open amount for the next run, and origin_layer_id keeps naming
        // the first layer after repeated returns, since `root` prefers the consumed layer's own
        // origin.
        RETURN_IF_ERROR(db.exec(
            "INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, remaining_milli, "
            "sale_item_id, sale_return_line_id, origin_layer_id, restores_id, event_id, occurred_at) "
            "VALUES ($1, gen_random_uuid()::text, $2, 'BATAL', $3, $4::bigint, $3, $5, $6, $7, $8, $9, "
            "$10::timestamptz)",
            {scope.tenantId, itemId, std::to_string(taken), sources.at(i, "unit_cost"), saleItemId, text(line, "id"),
             sources.at(i, "root"), sources.text(i, "id"), scope.eventId, occurredAt}));
        wanted -= taken;
      }
    }
  }
  return {};
}

// Puts back whatever of the sale is still out, at the cost it left with. It needs no catalog,
// since it reads the recorded movements and not the recipes, which may have changed.
Result<void> restoreSaleStock(pg::Connection& db, const LedgerScope& scope, const Json& sale,
                              const std::string& occurredAt) {
  Json lineIds = Json::array();
  for (const auto& line : sale.value("items", Json::array()))
    if (!text(line, "id").empty()) lineIds.push_back(text(line, "id"));
  if (lineIds.empty()) return {};
  // Sorted so that two runs sharing items take these locks in the same order and do not deadlock
  // on each other; the locks are all held before the insert reads the open amounts.
  ASSIGN_OR_RETURN(auto items, db.exec("SELECT DISTINCT item_id FROM stock_movements WHERE tenant_id = $1 AND "
                                       "sale_item_id IN (SELECT jsonb_array_elements_text($2::jsonb)) "
                                       "AND type = 'PENJUALAN' ORDER BY item_id",
                                       {scope.tenantId, lineIds.dump()}));
  for (std::size_t i = 0; i < items.size(); ++i)
    RETURN_IF_ERROR(lockItem(db, scope.tenantId, items.text(i, "item_id")));
  // Adds one row per sold movement with something open: 5 sold and 2 already returned puts back 3.
  // Running it again adds nothing, because the first run's rows bring each open amount to 0.
  RETURN_IF_ERROR(db.exec(
      "INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, remaining_milli, "
      "sale_item_id, origin_layer_id, restores_id, event_id, occurred_at) "
      "SELECT tenant_id, gen_random_uuid()::text, item_id, 'BATAL', open, unit_cost, open, sale_item_id, root, id, $3, "
      "$4::timestamptz FROM (SELECT m.tenant_id, m.id, m.item_id, m.unit_cost, m.sale_item_id, m.seq, "
      "  coalesce(l.origin_layer_id, l.id) AS root, -m.delta_milli - coalesce((SELECT sum(b.delta_milli) "
      "  FROM stock_movements b WHERE b.tenant_id = m.tenant_id AND b.restores_id = m.id), 0) AS open "
      "  FROM stock_movements m LEFT JOIN stock_movements l ON l.tenant_id = m.tenant_id AND l.id = m.layer_id "
      "  WHERE m.tenant_id = $1 AND m.type = 'PENJUALAN' AND m.delta_milli < 0 "
      "  AND m.sale_item_id IN (SELECT jsonb_array_elements_text($2::jsonb))) taken WHERE open > 0 ORDER BY seq",
      {scope.tenantId, lineIds.dump(), scope.eventId, occurredAt}));
  return {};
}

// remaining_milli starts equal to delta_milli, as nothing has left the layer yet. A missing cost
// is stored as NULL, which is different from a cost of 0.
Result<void> recordLayer(pg::Connection& db, const std::string& tenantId, const IncomingLayer& layer) {
  if (layer.deltaMilli <= 0) return fail(ErrorCategory::Invalid, "Lapisan stok harus berisi jumlah positif");
  RETURN_IF_ERROR(db.exec(
      "INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, remaining_milli, reason, "
      "note, user_id, occurred_at) VALUES ($1, $2, $3, $4, $5, $6::bigint, $5, $7, $8, $9, $10::timestamptz)",
      {tenantId, layer.id, layer.itemId, layer.type, std::to_string(layer.deltaMilli),
       layer.unitCost ? std::optional<std::string>(std::to_string(*layer.unitCost)) : std::nullopt, layer.reason,
       layer.note, layer.userId, layer.occurredAt}));
  return {};
}

Result<ChangePage> movementChanges(pg::Connection& db, const std::string& tenantId, std::int64_t after,
                                   std::size_t take, bool costVisible) {
  ChangePage page;
  // Stays at `after` when nothing newer is found, so the caller can ask again from the same place.
  page.last = after;
  ASSIGN_OR_RETURN(
      auto found,
      db.exec("SELECT id, item_id, type, delta_milli, unit_cost, layer_id, reason, note, user_id, sale_item_id, "
              "sale_return_line_id, purchase_line_id, opname_line_id, purchase_return_line_id, origin_layer_id, "
              "to_char(occurred_at AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') AS occurred_at, seq "
              "FROM stock_movements WHERE tenant_id = $1 AND seq > $2 ORDER BY seq LIMIT $3",
              {tenantId, std::to_string(after), std::to_string(take + 1)}));
  // One row more than `take` is fetched just to learn whether another page exists. With a take of
  // 100 and 101 rows found, 100 go out and `last` is the seq of the 100th, so the next page starts
  // with the 101st.
  std::size_t count = std::min(found.size(), take);
  page.more = found.size() > take;
  for (std::size_t i = 0; i < count; ++i) {
    // Without costVisible the cost goes out as null, the same as for a movement that has none.
    page.rows.push_back(
        {{"id", found.text(i, "id")},
         {"itemId", found.text(i, "item_id")},
         {"type", found.text(i, "type")},
         {"delta", milliJson(found.integer(i, "delta_milli"))},
         {"unitCost", costVisible && found.at(i, "unit_cost") ? Json(found.integer(i, "unit_cost")) : Json()},
         {"layerId", found.textOrNull(i, "layer_id")},
         {"reason", found.textOrNull(i, "reason")},
         {"note", found.textOrNull(i, "note")},
         {"userId", found.textOrNull(i, "user_id")},
         {"saleItemId", found.textOrNull(i, "sale_item_id")},
         {"saleReturnLineId", found.textOrNull(i, "sale_return_line_id")},
         {"purchaseLineId", found.textOrNull(i, "purchase_line_id")},
         {"opnameLineId", found.textOrNull(i, "opname_line_id")},
         {"purchaseReturnLineId", found.textOrNull(i, "purchase_return_line_id")},
         {"originLayerId", found.textOrNull(i, "origin_layer_id")},
         {"occurredAt", found.text(i, "occurred_at")}});
    page.last = found.integer(i, "seq");
  }
  return page;
}

}  // namespace lumbara::service
