#pragma once
// The catalog index of the open store, kept up to date as the replica changes. Catalog tables are
// read again when one of them changes (and the search index with them); stock movements and sales
// are followed row by row, so recording a sale works out only the items it touches. Temporary
// triggers on the replica's connection note rows that were changed or removed in place, which the
// row order alone cannot show. Belongs to the core loop.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "base/sequence_checker.hpp"
#include "base/subscription.hpp"
#include "base/text_search.hpp"
#include "catalog/catalog_index.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

struct CatalogSnapshot {
  std::shared_ptr<const CatalogTables> tables;
  StockFigures figures;
  Pilihan pilihan;
  std::vector<std::shared_ptr<const CatalogRow>> rows;  // every item, by name
  std::unordered_map<std::string, std::size_t> rowOfItem;
  std::vector<bool> deletedRows;             // by row, for filtering without touching the rows
  std::shared_ptr<const Searcher> searcher;  // over `rows`, rebuilt only when catalog texts change

  const CatalogRow* row(std::string_view itemId) const;
};

// The catalog fields the ranked search weighs: name, brand, category, code and barcodes.
std::vector<SearchField> catalogSearchFields();
std::vector<std::string> catalogSearchTexts(const CatalogRow& row);
// Name, brand name, category name, code and every unit barcode, normalised (the containment filter).
std::string catalogContainsText(const CatalogRow& row);

class CatalogCache {
 public:
  explicit CatalogCache(ReplicaStore& store);
  ~CatalogCache();

  // The index of the open store, brought up to date first.
  Result<std::shared_ptr<const CatalogSnapshot>> current();

 private:
  struct Tracker;
  void reset();
  Result<void> refresh(Replica& replica);

  ReplicaStore& store_;
  SequenceChecker sequence_;
  std::weak_ptr<Replica> replica_;
  Subscription replicaChanges_, storeChanges_;
  std::set<std::string> changed_;
  bool fresh_ = true;
  std::unique_ptr<Tracker> tracker_;
  std::shared_ptr<const CatalogSnapshot> snapshot_;
};

}  // namespace lumbara
