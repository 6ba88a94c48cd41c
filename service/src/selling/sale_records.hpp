#pragma once
// Sales and cash entries, kept in their own tables: the record a device sent stays whole (a sale's
// lines, payments and returns each in their own row), the columns the ledger's constraints need are
// derived from it by the database. Every write takes a new change number, as the pull reads them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "db/pg.hpp"
#include "sync/change_page.hpp"

namespace lumbara::service {

// The sale as devices pull it, locked for the rest of the transaction; nullopt when the store has
// no sale with that id.
Result<std::optional<Json>> lockedSale(pg::Connection& db, const std::string& tenantId, const std::string& saleId);
// Writes a sale as a whole, new or changed; its lines, payments and returns as the record lists them.
Result<void> storeSale(pg::Connection& db, const std::string& tenantId, const Json& sale);
// The store's sales that name a customer and are neither canceled nor deleted.
Result<std::vector<Json>> customerSales(pg::Connection& db, const std::string& tenantId);

// Writes a cash entry as a whole, new or changed.
Result<void> storeCashEntry(pg::Connection& db, const std::string& tenantId, const Json& entry);

// Which sales a pull gives. A device's first pull of sales leaves out the closed ones ordered
// before `closedBefore`; a backfill asks for the sales ordered from a day on.
struct SaleWindow {
  std::optional<std::string> closedBefore, orderedFrom;
};
Result<ChangePage> saleChanges(pg::Connection& db, const std::string& tenantId, std::int64_t after, std::size_t take,
                               const SaleWindow& window);
Result<ChangePage> cashEntryChanges(pg::Connection& db, const std::string& tenantId, std::int64_t after,
                                    std::size_t take);

}  // namespace lumbara::service
