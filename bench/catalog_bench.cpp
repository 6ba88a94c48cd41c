// The catalog on a generated shop of 50,000 units: a barcode lookup, a ranked search for every
// keystroke of a three-word query, and bringing the index up to date after one sale is recorded.
// Prints one line per figure with its goal.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "catalog/catalog_cache.hpp"
#include "catalog/catalog_reads.hpp"
#include "contract/tables.hpp"
#include "sync/outbox.hpp"

using namespace lumbara;
using Clock = std::chrono::steady_clock;

namespace {

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The generator indexes these arrays with literal moduli, 27 for the words and 10 for the sizes;
// adding or removing an entry means changing those numbers too.
const char* WORDS[] = {"kopi",    "susu",   "gula",  "teh",    "beras", "minyak", "sabun",    "sampo",   "mi",
                       "roti",    "coklat", "keju",  "tepung", "garam", "kecap",  "saus",     "air",     "jus",
                       "biskuit", "permen", "rokok", "pasta",  "sikat", "tisu",   "deterjen", "pewangi", "telur"};
const char* SIZES[] = {"100 g", "250 g", "500 g", "1 kg", "1 L", "2 L", "330 ml", "isi 10", "sachet", "botol"};

}  // namespace

int main(int argc, char** argv) {
  std::size_t units = argc > 1 ? std::stoul(argv[1]) : 50000;
  // The process id in the name keeps two runs at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / fmt::format("lumbara-bench-catalog-{}", getpid());
  std::filesystem::create_directories(dir);
  {
    // The store and the cache, replica and snapshot that use it live in this inner block, so they
    // are destroyed before the folder is removed at the end.
    ReplicaStore store(dir);
    auto replica = *store.openReplica("bench");
    std::mt19937 random(7);
    // Each item gets two units, so the argument counts units: the default of 50,000 makes 25,000
    // items and, at four each, 100,000 movements.
    std::size_t items = units / 2;
    std::vector<std::string> barcodes;
    auto started = Clock::now();
    auto written = replica->write([&](ReplicaTx& tx) {
      for (int c = 0; c < 20; ++c) {
        tx.put(tables::CATEGORIES, Json{{"id", fmt::format("c{}", c)}, {"name", fmt::format("Kategori {}", c)}});
        for (int b = 0; b < 10; ++b)
          tx.put(tables::BRANDS, Json{{"id", fmt::format("b{}-{}", c, b)},
                                      {"categoryId", fmt::format("c{}", c)},
                                      {"name", fmt::format("Merek {} {}", WORDS[(c + b) % 27], b)}});
      }
      for (std::size_t i = 0; i < items; ++i) {
        std::string id = fmt::format("i{}", i);
        // The running number at the end makes each name unique even when the random words and size
        // repeat.
        std::string name =
            fmt::format("{} {} {} {}", WORDS[random() % 27], WORDS[random() % 27], SIZES[random() % 10], i);
        name[0] = static_cast<char>(std::toupper(name[0]));
        // The brand id takes both parts from i: item 37 gets b17-7. The last digit follows from i
        // % 20, so the items are spread over 20 of the 200 brands, one in each category.
        tx.put(tables::ITEMS, Json{{"id", id},
                                   {"kind", "BARANG"},
                                   {"brandId", fmt::format("b{}-{}", i % 20, i % 10)},
                                   {"name", name},
                                   {"code", fmt::format("K{}", i)},
                                   {"images", Json::array()}});
        for (int u = 0; u < 2; ++u) {
          // Counting two per item keeps barcodes unique: unit 1 of item 3 has the number 7 and
          // becomes 8990000000007, 13 digits long.
          std::string barcode = fmt::format("899{:010}", i * 2 + u);
          barcodes.push_back(barcode);
          tx.put(tables::ITEM_UNITS, Json{{"id", fmt::format("{}-u{}", id, u)},
                                          {"itemId", id},
                                          {"name", u == 0 ? "pcs" : "dus"},
                                          {"packSize", u == 0 ? 1 : 12},
                                          {"sellPrice", 1000 + i % 500},
                                          {"barcode", barcode}});
        }
        // The first movement opens a layer of 100 and the other three each take one from it
        // through layerId, so an item starts with 97 in stock.
        for (int m = 0; m < 4; ++m)
          tx.put(tables::STOCK_MOVEMENTS, Json{{"id", fmt::format("{}-m{}", id, m)},
                                               {"itemId", id},
                                               {"type", m == 0 ? "KOREKSI" : "PENJUALAN"},
                                               {"delta", m == 0 ? 100 : -1},
                                               {"unitCost", 900},
                                               {"layerId", m == 0 ? Json() : Json(fmt::format("{}-m0", id))},
                                               {"occurredAt", "2026-12-01T00:00:00.000Z"}});
      }
    });
    if (!written) {
      std::fprintf(stderr, "%s\n", written.error().message.c_str());
      return 1;
    }
    std::printf("shop: %zu items, %zu units, %zu movements written in %.0f ms\n", items, items * 2, items * 4,
                msSince(started));

    CatalogCache cache(store);
    started = Clock::now();
    // Nothing has asked the cache for a snapshot before, so this call carries the full cost of the
    // first build over the whole shop.
    auto snapshot = *cache.current();
    std::printf("index_build_ms %.1f\n", msSince(started));

    std::vector<double> lookups;
    for (int i = 0; i < 200; ++i) {
      const std::string& code = barcodes[random() % barcodes.size()];
      auto start = Clock::now();
      auto hit = lookupBarcode(*snapshot, code);
      lookups.push_back(msSince(start));
      // A miss ends the run, so the figure covers only lookups that found their unit.
      if (!hit) return 2;
    }
    std::sort(lookups.begin(), lookups.end());
    // With 200 sorted samples this is index 198, the second slowest lookup.
    std::printf("barcode_lookup_p99_ms %.4f (goal < 1)\n", lookups[lookups.size() * 99 / 100]);

    std::string query = "kopi susu 250";
    // Runs before the measured searches and drops its results. Each pass types the whole query, 13
    // searches from "k" to "kopi susu 250", so a value of 100 makes 1,300 searches.
    if (const char* repeat = std::getenv("BENCH_SEARCH_REPEAT"))  // for profiling the search alone
      for (int r = 0; r < std::atoi(repeat); ++r)
        for (std::size_t length = 1; length <= query.size(); ++length) {
          CatalogQuery options;
          options.query = query.substr(0, length);
          options.limit = 50;
          (void)loadCatalog(*snapshot, options);
        }
    double worst = 0, total = 0;
    // Each prefix of the query stands for one keystroke. The maximum and the mean are taken over
    // the 13 medians, not over the 65 single runs.
    for (std::size_t length = 1; length <= query.size(); ++length) {
      // The median of five runs of the same keystroke: one figure that a busy machine does not swing.
      CatalogQuery options;
      options.query = query.substr(0, length);
      options.limit = 50;
      std::vector<double> runs;
      std::vector<CatalogRow> rows;
      for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        rows = loadCatalog(*snapshot, options);
        runs.push_back(msSince(start));
      }
      std::sort(runs.begin(), runs.end());
      double ms = runs[2];
      worst = std::max(worst, ms);
      if (std::getenv("BENCH_VERBOSE"))
        std::printf("  '%s' %.2f ms, %zu rows\n", options.query->c_str(), ms, rows.size());
      total += ms;
    }
    std::printf("search_per_keystroke_max_ms %.1f mean_ms %.1f (goal < 10)\n", worst, total / query.size());

    std::vector<double> updates;
    for (int sale = 0; sale < 20; ++sale) {
      std::string itemId = fmt::format("i{}", random() % items);
      Json saleRow = {{"id", fmt::format("s{}", sale)},
                      {"pickedUpDate", "2026-12-16"},
                      {"items",
                       {{{"id", fmt::format("s{}-1", sale)},
                         {"itemId", itemId},
                         {"unitId", itemId + "-u0"},
                         {"qty", 2},
                         {"modifiers", Json::array()}}}}};
      // The sale row and its outbox event go into one write, as two parts of the same change. If
      // queuing the event fails, ASSIGN_OR_RETURN leaves the callback with that error and the run
      // stops with code 3.
      auto done = replica->write([&](ReplicaTx& tx) -> Result<void> {
        tx.put(tables::SALES, saleRow);
        ASSIGN_OR_RETURN(auto record, enqueueEvent(tx, Json{{"kind", "sale.create"}, {"sale", saleRow}}));
        (void)record;
        return {};
      });
      if (!done) return 3;
      snapshot.reset();  // the program holds no answer between commands
      auto start = Clock::now();
      // The clock covers only the call that brings the snapshot up to date; the write before it is
      // left out. The new snapshot replaces the one dropped above, so each round starts from the
      // state the previous sale left.
      snapshot = *cache.current();
      updates.push_back(msSince(start));
    }
    std::sort(updates.begin(), updates.end());
    // Of the 20 sorted samples, index 10 is the upper of the two middle ones.
    std::printf("update_after_sale_median_ms %.1f max_ms %.1f (goal < 50)\n", updates[updates.size() / 2],
                updates.back());
  }
  std::filesystem::remove_all(dir);
  return 0;
}
