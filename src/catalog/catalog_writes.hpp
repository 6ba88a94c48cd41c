#pragma once
// The catalog's writes: each is one request to the service (several for bulk moves and deletes),
// followed by a pull of the tables it touched. Nothing changes on the device until that pull; a
// refusal carries the service's message.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/task.hpp"
#include "catalog/catalog_rules.hpp"
#include "net/api_client.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

struct ItemBody {
  std::string kind, brandId, name;
  std::optional<std::string> code;
  std::optional<std::int64_t> reorderPoint;
  std::vector<UnitInput> units;
  static constexpr std::string_view kRecordName = "ItemBody";
  static constexpr auto fields() {
    return std::tuple{field("kind", &ItemBody::kind),
                      field("brandId", &ItemBody::brandId),
                      field("name", &ItemBody::name),
                      field("code", &ItemBody::code),
                      field("reorderPoint", &ItemBody::reorderPoint),
                      field("units", &ItemBody::units)};
  }
};

struct CreatedId {
  std::string id;
  static constexpr std::string_view kRecordName = "CreatedId";
  static constexpr auto fields() { return std::tuple{field("id", &CreatedId::id)}; }
};

class CatalogWriter {
 public:
  CatalogWriter(ApiClient& api, SyncEngine& sync) : api_(api), sync_(sync) {}

  Task<Result<CreatedId>> createItem(ItemBody body);
  Task<Result<void>> updateItem(std::string id, ItemBody body);
  Task<Result<void>> deleteItem(std::string id);
  // Bulk: one request per item, one pull at the end when something changed; answers the count done.
  Task<Result<std::int64_t>> moveItems(std::vector<std::string> ids, std::string brandId,
                                       std::vector<ItemBody> current);
  Task<Result<std::int64_t>> deleteItems(std::vector<std::string> ids);

  Task<Result<CreatedId>> createCategory(std::string name);
  Task<Result<void>> renameCategory(std::string id, std::string name);
  Task<Result<void>> deleteCategory(std::string id);
  Task<Result<CreatedId>> createBrand(std::string categoryId, std::string name);
  Task<Result<void>> updateBrand(std::string id, Json changes);
  Task<Result<void>> deleteBrand(std::string id);

  Task<Result<void>> saveKomposisi(std::string itemId, std::vector<RecipeLineDraft> lines);
  Task<Result<void>> setItemPilihan(std::string itemId, std::vector<std::string> groupIds);
  Task<Result<void>> deleteModifierGroup(std::string id);

 private:
  Task<Result<Json>> send(std::string method, std::string path, std::optional<Json> body);
  Task<void> pull(std::vector<std::string> tables);

  ApiClient& api_;
  SyncEngine& sync_;
};

// The item body as sent: the code trimmed (empty → none), no reorder point for a service.
Json itemBodyJson(const ItemBody& body);

}  // namespace lumbara
