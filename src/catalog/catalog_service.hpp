#pragma once
// What the catalog area does for the page: reads of the open store's catalog (without cost figures
// for those who may not see them) and writes through the service. Belongs to the core loop.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/by_id.hpp"
#include "base/money.hpp"
#include "base/task.hpp"
#include "catalog/catalog_cache.hpp"
#include "catalog/catalog_pilihan.hpp"
#include "catalog/catalog_reads.hpp"
#include "catalog/catalog_writes.hpp"
#include "catalog/item_photos.hpp"
#include "catalog/kasir_grid.hpp"
#include "net/api_client.hpp"
#include "net/picture_upload.hpp"
#include "session/session.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// The item list as the user sees it: the query's rows, without cost figures for those who may not
// see them.
Result<std::vector<CatalogRow>> shownCatalog(CatalogCache& cache, ReplicaStore& store, const SessionManager& session,
                                             const CatalogQuery& query);

class CatalogService {
 public:
  CatalogService(CatalogCache& cache, ReplicaStore& store, ApiClient& api, SyncEngine& sync, SessionManager& session,
                 UploadProgressListeners& uploads);

  // Plain writes through the service, as the page asks for them.
  CatalogWriter& writer() { return writer_; }

  Task<Result<CreatedId>> createKomposisi(KomposisiDraft draft);
  // An ingredient stays: the composites that use it would lose their stock.
  Task<Result<void>> deleteItem(std::string id);
  // Each item is sent with its own fields as the device holds them.
  Task<Result<std::int64_t>> moveItems(std::vector<std::string> ids, std::string brandId);
  Task<Result<std::string>> saveModifierGroup(GroupDraft draft);
  Task<Result<void>> saveItemPhotos(std::string itemId, std::vector<ItemPhotoInput> photos);
  Result<std::string> generateInternalBarcode(const std::vector<std::string>& formBarcodes);

  Result<std::vector<CatalogRow>> catalog(const CatalogQuery& query) const;
  Result<std::optional<CatalogRow>> catalogRow(const std::string& itemId) const;
  Result<DeleteQuestion> deleteItemsQuestion(const std::vector<std::string>& ids) const;
  // "Nilai Inventori": own goods at their layers' cost over live items, consigned goods beside it;
  // null for those who may not see costs.
  Result<Json> inventoryValue() const;
  Result<Json> stockBySupplier() const;
  Result<CatalogIndex> catalogIndex() const;
  Result<CatalogRow> buildCatalogItem(const Item& item) const;
  Result<KasirGrid> kasirGrid(const std::string& query, bool includeEmpty,
                              const std::optional<std::string>& categoryId) const;
  Result<std::vector<Category>> categories() const;
  Result<std::vector<BrandRow>> brands() const;
  Result<Pilihan> pilihan() const;
  Result<std::optional<BarcodeHit>> lookupBarcode(const std::string& text) const;
  Result<ById<double>> stockOnDevice() const;
  Result<ById<double>> reservedOnDevice() const;
  Result<std::optional<std::int64_t>> makeableOnDevice(const std::string& itemId) const;
  Result<Rupiah> recipeCost(const std::string& itemId) const;

 private:
  CatalogCache& cache_;
  ReplicaStore& store_;
  ApiClient& api_;
  SyncEngine& sync_;
  SessionManager& session_;
  UploadProgressListeners& uploads_;
  CatalogWriter writer_;
};

}  // namespace lumbara
