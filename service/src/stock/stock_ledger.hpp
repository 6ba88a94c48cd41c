#pragma once
// The stock ledger: every movement of goods, with first-in-first-out cost layers. Incoming rows are
// layers at their own unit cost; outgoing rows consume the oldest open layers of their item, one row
// per layer touched, under a per-item lock. Quantities are in thousandths of the item's base unit.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "db/pg.hpp"
#include "sync/change_page.hpp"

namespace lumbara::service {

// A quantity on the wire (a decimal with at most three places) in thousandths; nullopt when it is
// not a number.
std::optional<std::int64_t> wireMilli(const Json& value);

// What the service needs of the catalog to turn a sale line into stock: unit pack sizes, recipes
// and item kinds. Read once per push and kept for its events.
class CatalogLookup {
 public:
  CatalogLookup(pg::Connection& db, std::string tenantId) : db_(db), tenantId_(std::move(tenantId)) {}

  struct RecipePart {
    std::string ingredientId;
    std::int64_t lineBaseMilli;  // ingredient base units per base unit sold
  };
  Result<std::int64_t> packSizeMilli(const std::string& unitId);  // 1 when unknown
  Result<std::vector<RecipePart>> recipeOfItem(const std::string& itemId);
  Result<std::vector<RecipePart>> recipeOfOption(const std::string& optionId);
  Result<std::string> kindOf(const std::string& itemId);
  // Reads what the lines of many sales will ask about in three statements instead of one or two per
  // item: the items' kinds and recipes and the units' pack sizes.
  Result<void> prefetch(const std::set<std::string>& itemIds, const std::set<std::string>& unitIds);

 private:
  Result<std::vector<RecipePart>> recipe(const char* field, const std::string& ownerId);
  Result<std::optional<RecipePart>> recipePart(const pg::Rows& found, std::size_t row);

  pg::Connection& db_;
  std::string tenantId_;
  std::map<std::string, std::int64_t> packSizes_;
  std::map<std::string, std::vector<RecipePart>> itemRecipes_, optionRecipes_;
  std::map<std::string, std::string> kinds_;
};

// The stock items a sale line moves and how much of each, in the order they first appear: the item
// itself, or its recipe's ingredients, plus the ingredients of its options. Every running total is
// rounded to thousandths as it grows.
using StockDraws = std::vector<std::pair<std::string, std::int64_t>>;
Result<StockDraws> fanOutLine(CatalogLookup& catalog, const Json& line, std::int64_t qtyMilli);

struct LedgerScope {
  std::string tenantId;
  std::string eventId;
};

// What a hand-over of the sale takes off the shelf: [item, thousandths, sale line] per line and stock
// item, in line order; and the instant it happens (the sale's own, else the one given).
Result<Json> handOverDraws(CatalogLookup& catalog, const Json& sale);
std::string handOverInstant(const Json& sale, const std::string& fallback);

// Sold goods handed over: PENJUALAN rows for every line of the sale.
Result<void> recordHandOver(pg::Connection& db, CatalogLookup& catalog, const LedgerScope& scope, const Json& sale,
                            const std::string& occurredAt);

// Goods in good condition back on the shelf after a return: a BATAL layer per line and stock item,
// at the cost of the layer the goods left, naming that layer's family.
Result<void> recordReturnRestock(pg::Connection& db, CatalogLookup& catalog, const LedgerScope& scope, const Json& sale,
                                 const Json& retur);

// Everything the sale's hand-over took and no return or earlier restore has put back goes back on
// the shelf: a BATAL layer per movement, at its cost, naming its layer's family (a cancel with the
// goods kept, or a hand-over undone).
Result<void> restoreSaleStock(pg::Connection& db, const LedgerScope& scope, const Json& sale,
                              const std::string& occurredAt);

// A layer of goods coming in (opening stock, a positive correction).
struct IncomingLayer {
  std::string id, itemId, type = "KOREKSI";
  std::int64_t deltaMilli = 0;
  std::optional<std::int64_t> unitCost;
  std::optional<std::string> reason, note, userId;
  std::string occurredAt;
};
Result<void> recordLayer(pg::Connection& db, const std::string& tenantId, const IncomingLayer& layer);

// Rows changed after a change number, oldest change first, in the shape devices read. Cost prices
// are left out (null) for callers who may not see them.
Result<ChangePage> movementChanges(pg::Connection& db, const std::string& tenantId, std::int64_t after,
                                   std::size_t take, bool costVisible);

}  // namespace lumbara::service
