#pragma once
// The customer page's writes through the service: create (written on the device instead when the
// service cannot be reached), edit, delete and switch on or off, one request per customer and one
// pull at the end; and the lifetime figures only the service knows.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "customers/customers.hpp"
#include "net/api_client.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

struct LifetimeStats {
  std::string customerId;
  std::int64_t orderCount = 0;
  Rupiah totalSpend = 0;
  std::optional<std::string> firstVisit, lastVisit;
  static constexpr std::string_view kRecordName = "LifetimeStats";
  static constexpr auto fields() {
    return std::tuple{field("customerId", &LifetimeStats::customerId),
                      fieldOr("orderCount", &LifetimeStats::orderCount),
                      fieldOr("totalSpend", &LifetimeStats::totalSpend),
                      field("firstVisit", &LifetimeStats::firstVisit), field("lastVisit", &LifetimeStats::lastVisit)};
  }
};

class CustomerWriter {
 public:
  CustomerWriter(ApiClient& api, SyncEngine& sync, ReplicaStore& store) : api_(api), sync_(sync), store_(store) {}

  // Answers what the user is told: saved on the service, or kept on the device until it can be sent.
  Task<Result<std::string>> createCustomer(CustomerForm form);
  Task<Result<std::string>> updateCustomer(std::string id, CustomerForm form);
  // `rows` are the customers' current records (a switch sends the whole body with `active`).
  Task<Result<std::string>> deleteCustomers(std::vector<std::string> ids);
  Task<Result<std::string>> setCustomersActive(std::vector<CustomerRow> rows, bool active);
  Task<Result<std::vector<LifetimeStats>>> loadLifetimeStats();
  // Customer categories, each write followed by the pull of customerCategories.
  Task<Result<std::string>> createCategory(std::string name);
  Task<Result<std::string>> renameCategory(std::string id, std::string name);
  Task<Result<std::string>> deleteCategory(std::string id);

 private:
  ApiClient& api_;
  SyncEngine& sync_;
  ReplicaStore& store_;
};

}  // namespace lumbara
