#pragma once
// The accounts that receive non-cash payments (a bank account for transfers, a QRIS merchant, an
// EDC terminal): the ones offered for a method, and the shop's writes through the service.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "store/replica.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

struct PaymentAccount {
  std::string id, method, name;
  std::optional<std::string> detail, deletedAt;
  bool active = true;
  static constexpr std::string_view kRecordName = "PaymentAccount";
  static constexpr auto fields() {
    return std::tuple{field("id", &PaymentAccount::id),           fieldOr("method", &PaymentAccount::method),
                      fieldOr("name", &PaymentAccount::name),     field("detail", &PaymentAccount::detail),
                      fieldOr("active", &PaymentAccount::active), field("deletedAt", &PaymentAccount::deletedAt)};
  }
};

struct PaymentAccountForm {
  std::string method, name;
  std::optional<std::string> detail;
  bool active = true;
  static constexpr std::string_view kRecordName = "PaymentAccountForm";
  static constexpr auto fields() {
    return std::tuple{fieldOr("method", &PaymentAccountForm::method), fieldOr("name", &PaymentAccountForm::name),
                      field("detail", &PaymentAccountForm::detail), fieldOr("active", &PaymentAccountForm::active)};
  }
};

// Live accounts by name; only the active ones of `method` when one is given (what a payment offers).
std::vector<PaymentAccount> loadPaymentAccounts(ReplicaTx& tx, const std::optional<std::string>& method);
// The form's first problem.
std::optional<std::string> paymentAccountProblem(const PaymentAccountForm& form);

class PaymentAccountWriter {
 public:
  PaymentAccountWriter(ApiClient& api, SyncEngine& sync) : api_(api), sync_(sync) {}
  Task<Result<std::string>> create(PaymentAccountForm form);
  Task<Result<std::string>> update(std::string id, PaymentAccountForm form);
  Task<Result<std::string>> remove(std::string id);

 private:
  Task<Result<std::string>> send(std::string method, std::string path, std::optional<Json> body, std::string done);
  ApiClient& api_;
  SyncEngine& sync_;
};

}  // namespace lumbara
