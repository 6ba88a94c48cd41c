/*
 * Works out stock, reserved amounts and cost on the device from ledger movements, sales and outbox
 * events. MovementLedger takes rows through apply and keeps sums, layers and what was drawn from
 * each layer; costOf derives its value from these. fanOutLine turns a sale line into amounts per
 * item through the recipes, and both outboxStockEffect and reservedBy build on it. Quantities are
 * added as whole thousandths, so sums do not gather floating-point error.
 */
#include "catalog/stock_on_device.hpp"

#include "contract/event_kinds.hpp"

#include <algorithm>
#include <cmath>

#include "base/json.hpp"
#include "base/quantity.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

namespace {

// Gives nothing for a missing, null or unreadable value and leaves the consequence to the caller:
// movementFactsOf takes 0, fanOutLine drops the line. Integers are scaled without passing through
// double.
std::optional<std::int64_t> milliOf(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>() * QTY_SCALE;
  if (value.is_number() && std::isfinite(value.get<double>())) return qtyMilli(value.get<double>());
  if (value.is_string()) {  // the ledger's decimals may travel as text
    const auto& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    // Text must be used up to its last character: "2.5" is read, "2.5kg" is refused.
    if (!text.empty() && end == text.c_str() + text.size() && std::isfinite(parsed)) return qtyMilli(parsed);
  }
  return std::nullopt;
}

// a × b for two quantities in thousandths, rounded to thousandths half away from zero.
std::int64_t timesMilli(std::int64_t a, std::int64_t b) {
  // The raw product is in millionths and can exceed 64 bits, hence the wider type. 1500 × 333 =
  // 499500 becomes 500, and -499500 becomes -500.
  __int128 n = static_cast<__int128>(a) * b;
  return static_cast<std::int64_t>(n >= 0 ? (n + 500) / 1000 : -((-n + 500) / 1000));
}

// Returns a reference into the object, or to a shared empty array when the list is missing, so
// callers can loop without a test. The object must outlive the reference.
const Json& listIn(const Json& object, const char* name) {
  static const Json empty = Json::array();
  if (!object.is_object()) return empty;
  auto found = object.find(name);
  return found != object.end() && found->is_array() ? *found : empty;
}

// Null and empty text count as not set; any other value, even false or 0, counts as set.
bool isSet(const Json& object, const char* name) {
  if (!object.is_object()) return false;
  auto found = object.find(name);
  return found != object.end() && !found->is_null() &&
         !(found->is_string() && found->get_ref<const std::string&>().empty());
}

}  // namespace

double milliToQty(std::int64_t milli) { return static_cast<double>(milli) / static_cast<double>(QTY_SCALE); }

std::optional<MovementFacts> movementFactsOf(const Json& row) {
  auto id = textField(row, "id");
  auto itemId = textField(row, "itemId");
  if (!id || !itemId) return std::nullopt;
  MovementFacts facts;
  facts.id = *id;
  facts.itemId = *itemId;
  facts.deltaMilli = milliOf(row.value("delta", Json())).value_or(0);
  const Json cost = row.value("unitCost", Json());
  // A cost that is not a JSON number stays unset; costOf later values such a layer at 0.
  if (cost.is_number()) facts.unitCost = static_cast<Rupiah>(std::llround(cost.get<double>()));
  facts.layerId = textField(row, "layerId");
  facts.purchaseLineId = textField(row, "purchaseLineId");
  facts.originLayerId = textField(row, "originLayerId");
  return facts;
}

void MovementLedger::clear() {
  // Items are marked before their sums are dropped, so takeTouched still reports those whose stock
  // has just vanished.
  for (const auto& [item, sum] : sums_) touched_.insert(item);
  sums_.clear();
  layers_.clear();
  itemLayers_.clear();
  consumed_.clear();
}

// sign is +1 to add a row and -1 to take it back, which must be done with the same facts it was
// added with, or the sums drift. A row with a positive delta also opens a layer under its own id.
void MovementLedger::apply(const MovementFacts& row, int sign) {
  sums_[row.itemId] += sign * row.deltaMilli;
  touched_.insert(row.itemId);
  if (row.deltaMilli > 0) {
    if (sign > 0) {
      layers_[row.id] = Layer{row.itemId, row.deltaMilli, row.unitCost, row.purchaseLineId, row.originLayerId};
      itemLayers_[row.itemId].insert(row.id);
    } else {
      layers_.erase(row.id);
      if (auto found = itemLayers_.find(row.itemId); found != itemLayers_.end()) {
        found->second.erase(row.id);
        if (found->second.empty()) itemLayers_.erase(found);
      }
    }
  }
  if (row.layerId) {
    auto& consumed = consumed_[*row.layerId];
    // Recorded even when the layer is not known yet, so a draw may arrive before the row that
    // opens its layer. Draws carry negative deltas, which makes this total negative.
    consumed += sign * row.deltaMilli;
    // A draw changes the cost of the item that owns the layer, so that item is marked as well.
    if (auto layer = layers_.find(*row.layerId); layer != layers_.end()) touched_.insert(layer->second.itemId);
  }
}

std::int64_t MovementLedger::sumMilli(const std::string& itemId) const {
  auto found = sums_.find(itemId);
  return found == sums_.end() ? 0 : found->second;
}

std::vector<std::string> MovementLedger::itemsWithLayers() const {
  std::vector<std::string> items;
  for (const auto& [item, layers] : itemLayers_) items.push_back(item);
  return items;
}

// Hands over the set and leaves an empty one, so the next call reports only later changes.
std::set<std::string> MovementLedger::takeTouched() { return std::exchange(touched_, {}); }

bool MovementLedger::consigned(const Layer& layer, const std::string& id, const std::set<std::string>& lineIds) const {
  if (lineIds.empty()) return false;
  // A layer that names an origin is judged by the origin's purchase line, one step back only. If
  // the origin is not in the ledger, the layer counts as not consigned.
  const std::string& rootId = layer.originLayerId ? *layer.originLayerId : id;
  const Layer* root = &layer;
  if (rootId != id) {
    auto found = layers_.find(rootId);
    if (found == layers_.end()) return false;
    root = &found->second;
  }
  return root->purchaseLineId && lineIds.contains(*root->purchaseLineId);
}

// Values what is left in each layer at that layer's own cost, then averages. 6000 left at 500 is
// worth 3000 and 2000 left at 700 is worth 1400, so 4400 over 8 units gives a cost of 550.
std::optional<LayerCost> MovementLedger::costOf(const std::string& itemId,
                                                const std::set<std::string>& consignedLineIds) const {
  auto layers = itemLayers_.find(itemId);
  if (layers == itemLayers_.end()) return std::nullopt;
  Rupiah value = 0, consignedValue = 0;
  std::int64_t open = 0;
  for (const auto& id : layers->second) {
    const Layer& layer = layers_.at(id);
    auto consumed = consumed_.find(id);
    std::int64_t remaining = layer.deltaMilli + (consumed == consumed_.end() ? 0 : consumed->second);
    // An overdrawn layer is skipped, so its shortfall does not lower the value of the others.
    if (remaining <= 0) continue;
    Rupiah layerValue = qtyMilliTimesIDR(remaining, layer.unitCost.value_or(0));
    (consigned(layer, id, consignedLineIds) ? consignedValue : value) += layerValue;
    open += remaining;
  }
  // Also keeps the division below from having a zero divisor.
  if (open <= 0) return std::nullopt;
  LayerCost cost;
  cost.value = value;
  cost.consigned = consignedValue;
  cost.open = milliToQty(open);
  cost.cost = mulDivRoundHalfUp(value + consignedValue, QTY_SCALE, open);
  return cost;
}

void fanOutLine(const CatalogTables& tables, const Json& line, std::int64_t sign, MilliByItem& out) {
  auto itemId = textField(line, "itemId");
  if (!itemId) return;
  auto qty = milliOf(line.value("qty", Json()));
  if (!qty) return;
  // From here on the amount is in base units: 2 packs of 12 are 2000 × 12 = 24000.
  std::int64_t base = *qty * tables.packSizeOf(textField(line, "unitId").value_or(""));
  auto addTo = [&](const std::string& target, std::int64_t milli) { out[target] += sign * milli; };
  if (auto recipe = tables.recipes.find(*itemId); recipe != tables.recipes.end() && !recipe->second.empty()) {
    // A recipe replaces the item itself: only its ingredients move. With base 24000 and 250 per
    // unit, 6000 of the ingredient is used.
    for (const auto& part : recipe->second) addTo(part.ingredientId, timesMilli(base, lineBaseMilli(tables, part)));
  } else {
    const Item* item = tables.item(*itemId);
    // An item missing from the tables is still counted; only one known to be JASA moves no stock
    // of its own.
    if (!item || item->kind != item_kind::JASA) addTo(*itemId, base);
  }
  for (const auto& modifier : listIn(line, "modifiers")) {
    auto optionId = textField(modifier, "optionId");
    if (!optionId) continue;
    auto recipe = tables.optionRecipes.find(*optionId);
    if (recipe == tables.optionRecipes.end()) continue;
    // Option recipes come on top of the item's own movement and are scaled by the same base
    // amount, pack size included.
    for (const auto& part : recipe->second) addTo(part.ingredientId, timesMilli(base, lineBaseMilli(tables, part)));
  }
}

MilliByItem outboxStockEffect(const CatalogTables& tables, const std::vector<OutboxRecord>& records,
                              const std::function<std::optional<Json>(const std::string&)>& saleOf) {
  MilliByItem effect;
  for (const auto& record : records) {
    // Counting a synced event here as well as through its ledger rows would apply it twice.
    if (record.state == outbox_state::SYNCED || record.state == outbox_state::REJECTED) continue;
    const Json& event = record.event;
    std::string kind = textField(event, "kind").value_or("");
    if (kind == event_kinds::SALE_CREATE) {
      const Json& sale = event.value("sale", Json());
      // A sale still to be picked up takes nothing yet; its stock leaves with the SALE_PICKUP
      // event.
      if (!isSet(sale, "pickedUpDate")) continue;
      for (const auto& line : listIn(sale, "items")) fanOutLine(tables, line, -1, effect);
    } else if (kind == event_kinds::SALE_PICKUP) {
      auto saleId = textField(event, "saleId");
      // The pickup event is read only for its sale id, so the lines come from saleOf. An unknown
      // sale has no effect.
      std::optional<Json> sale = saleId ? saleOf(*saleId) : std::nullopt;
      if (!sale) continue;
      for (const auto& line : listIn(*sale, "items")) fanOutLine(tables, line, -1, effect);
    } else if (kind == event_kinds::SALE_RETURN_CREATE) {
      const Json& retur = event.value("retur", Json());
      auto saleId = textField(retur, "saleId");
      if (!saleId) saleId = textField(event, "saleId");
      std::optional<Json> sale = saleId ? saleOf(*saleId) : std::nullopt;
      if (!sale) continue;
      for (const auto& returned : listIn(retur, "lines")) {
        // Only goods returned as LAYAK go back into stock.
        if (textField(returned, "kondisi").value_or("") != "LAYAK") continue;
        auto saleItemId = textField(returned, "saleItemId");
        const Json& lines = listIn(*sale, "items");
        auto sold = std::find_if(lines.begin(), lines.end(),
                                 [&](const Json& line) { return saleItemId && textField(line, "id") == saleItemId; });
        if (sold == lines.end()) continue;
        Json line = *sold;
        // The copied sold line supplies item, unit and modifiers, and only the quantity is
        // replaced. Returning 2 of 5 sold therefore restores the ingredients for 2.
        line["qty"] = returned.value("qty", Json());
        fanOutLine(tables, line, +1, effect);
      }
    }
  }
  return effect;
}

bool saleAwaitsPickup(const Json& sale) { return !isSet(sale, "pickedUpDate") && !isSet(sale, "canceledAt"); }

// Does no filtering: the caller passes only sales that hold stock, and no null pointers. Amounts
// come out positive, opposite to the sales in outboxStockEffect.
MilliByItem reservedBy(const CatalogTables& tables, const std::vector<const Json*>& openSales) {
  MilliByItem reserved;
  for (const Json* sale : openSales)
    for (const auto& line : listIn(*sale, "items")) fanOutLine(tables, line, +1, reserved);
  return reserved;
}

std::set<std::string> consignedLineIdsOf(const std::vector<Json>& purchases) {
  std::set<std::string> ids;
  for (const auto& purchase : purchases) {
    if (!purchase.is_object() || purchase.value("isConsignment", Json()) != true) continue;
    for (const auto& line : listIn(purchase, "lines"))
      if (auto id = textField(line, "id")) ids.insert(*id);
  }
  return ids;
}

// Layers may show more open than the stock on hand; the surplus is taken off at the average cost.
// With value 3000, consigned 1000, open 8, cost 500 and stock 6000, 2000 is gone, 3000 is shown,
// and it splits into 2250 own and 750 consigned.
ShelfValue splitShelfValue(const std::optional<LayerCost>& cost, std::int64_t stockMilli) {
  if (!cost) return {};
  Rupiah total = cost->value + cost->consigned;
  // Stock below zero counts as zero, and stock above the open layers adds no value.
  std::int64_t gone = std::max<std::int64_t>(0, qtyMilli(cost->open) - std::max<std::int64_t>(stockMilli, 0));
  Rupiah shown = std::max<Rupiah>(0, total - qtyMilliTimesIDR(gone, cost->cost));
  if (cost->consigned == 0 || total <= 0) return {shown, 0};
  Rupiah consigned = mulDivRoundHalfUp(shown, cost->consigned, total);
  // Subtracting instead of rounding twice makes the two parts add up to shown exactly.
  return {shown - consigned, consigned};
}

// The scarcest ingredient sets the count: stock 1000 with a need of 300 allows 3. No result means
// no line needs anything, so nothing limits the count, which differs from 0.
std::optional<std::int64_t> linesMakeable(const CatalogTables& tables, const std::vector<RecipeLine>& lines,
                                          const std::function<std::int64_t(const std::string&)>& stockMilliOf) {
  std::optional<std::int64_t> makeable;
  for (const auto& line : lines) {
    std::int64_t need = lineBaseMilli(tables, line);
    // Skips lines that use nothing, which would otherwise divide by zero.
    if (need <= 0) continue;
    std::int64_t stock = stockMilliOf(line.ingredientId);
    // floor, also for stock below zero
    std::int64_t count = stock >= 0 ? stock / need : -((-stock + need - 1) / need);
    makeable = makeable ? std::min(*makeable, count) : count;
  }
  if (makeable && *makeable < 0) makeable = 0;
  return makeable;
}

// An ingredient without a known cost adds 0, so the sum can be lower than the real cost.
Rupiah linesCost(const CatalogTables& tables, const std::vector<RecipeLine>& lines,
                 const std::function<std::optional<Rupiah>(const std::string&)>& costOf) {
  Rupiah sum = 0;
  for (const auto& line : lines)
    sum += qtyMilliTimesIDR(lineBaseMilli(tables, line), costOf(line.ingredientId).value_or(0));
  return sum;
}

}  // namespace lumbara
