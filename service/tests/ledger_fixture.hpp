/*
 * Connects straight to the Postgres of a running ServiceProcess and writes rows for one tenant
 * through the service's own functions, so a test can set up stock without HTTP calls. The service
 * must be started first. A failed connection or write throws, which fails the test at once.
 */
#pragma once
// For service tests: the store's ledger written directly (items and opening layers), beside what a
// shop does over HTTP.
#include <fmt/format.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "db/pg.hpp"
#include "service_process.hpp"
#include "stock/stock_ledger.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::testing {

struct Ledger {
  explicit Ledger(const ServiceProcess& service, const std::string& tenant) : tenantId(tenant) {
    // The host is a directory, which Postgres clients take as the place of a Unix socket.
    auto opened = pg::Connection::open(
        fmt::format("host={} dbname=lumbara user=postgres", (service.dataDir() / "postgres" / "run").string()));
    if (!opened) throw std::runtime_error(opened.error().message);
    db = std::move(*opened);
  }
  void put(const std::string& table, const Json& row) {
    auto done = service::saveRow(*db, tenantId, table, row);
    if (!done) throw std::runtime_error(done.error().message);
  }
  // The id doubles as the name and is returned, ready to pass to layer().
  std::string item(const std::string& id, const std::string& kind = "BARANG") {
    put("items", {{"id", id}, {"kind", kind}, {"name", id}, {"deletedAt", nullptr}});
    return id;
  }
  void layer(const std::string& id, const std::string& itemId, std::int64_t qty, std::int64_t cost,
             const std::string& day) {
    // Quantities are stored in thousandths: a qty of 3 becomes a deltaMilli of 3000. The layer is
    // dated to midnight UTC of its day.
    auto done = service::recordLayer(*db, tenantId,
                                     service::IncomingLayer{.id = id,
                                                            .itemId = itemId,
                                                            .deltaMilli = qty * 1000,
                                                            .unitCost = cost,
                                                            .reason = "Stok awal",
                                                            .occurredAt = day + "T00:00:00.000Z"});
    if (!done) throw std::runtime_error(done.error().message);
  }
  std::string tenantId;
  std::unique_ptr<pg::Connection> db;
};

}  // namespace lumbara::testing
