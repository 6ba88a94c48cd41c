#pragma once
// The shop's customers as the customer page reads them: each record with what the device's sales
// say about it (how many, how much, when last, what is still owed), the form's rules, and what is
// owed to the shop across all sales (receivables, their age and the front page's alerts).
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "contract/customer_form.hpp"
#include "store/replica.hpp"

namespace lumbara {

struct CustomerRow {
  std::string id, name;
  std::optional<std::string> phone, email, identityNumber, gender, birthday, address, memo, agentTierId, categoryId;
  bool active = true;
  std::optional<std::string> createdAt, updatedAt;
  std::int64_t orderCount = 0;
  Rupiah totalSpend = 0, outstanding = 0;
  std::optional<std::string> lastVisit;
  std::int64_t openOrders = 0;  // orders not canceled and not yet picked up
  bool duplicatePhone = false;
  std::optional<std::string> sync;
  static constexpr std::string_view kRecordName = "CustomerRow";
  static constexpr auto fields() {
    return std::tuple{field("id", &CustomerRow::id),
                      fieldOr("name", &CustomerRow::name),
                      field("phone", &CustomerRow::phone),
                      field("email", &CustomerRow::email),
                      field("identityNumber", &CustomerRow::identityNumber),
                      field("gender", &CustomerRow::gender),
                      field("birthday", &CustomerRow::birthday),
                      field("address", &CustomerRow::address),
                      field("memo", &CustomerRow::memo),
                      field("agentTierId", &CustomerRow::agentTierId),
                      field("categoryId", &CustomerRow::categoryId),
                      fieldOr("active", &CustomerRow::active),
                      field("createdAt", &CustomerRow::createdAt),
                      field("updatedAt", &CustomerRow::updatedAt),
                      fieldOr("orderCount", &CustomerRow::orderCount),
                      fieldOr("totalSpend", &CustomerRow::totalSpend),
                      fieldOr("outstanding", &CustomerRow::outstanding),
                      field("lastVisit", &CustomerRow::lastVisit),
                      fieldOr("openOrders", &CustomerRow::openOrders),
                      fieldOr("duplicatePhone", &CustomerRow::duplicatePhone),
                      field("sync", &CustomerRow::sync)};
  }
};

struct CustomerStats {
  std::int64_t orderCount = 0, openOrders = 0;
  Rupiah totalSpend = 0, outstanding = 0;
  std::optional<std::string> lastVisit;
};
// Per customer over the given sales: what all of them still owe (canceled ones owe nothing), and
// over the ones not canceled their number, Σ totals and the latest order date.
std::map<std::string, CustomerStats> foldCustomerStats(const std::vector<Json>& sales);

struct CustomersQuery {
  std::optional<bool> includeInactive, owingOnly;
  std::optional<std::string> query;
  static constexpr std::string_view kRecordName = "CustomersQuery";
  static constexpr auto fields() {
    return std::tuple{field("includeInactive", &CustomersQuery::includeInactive),
                      field("owingOnly", &CustomersQuery::owingOnly), field("query", &CustomersQuery::query)};
  }
};
// Live customers by name (Indonesian collation); a query ranks them as the customer search does.
std::vector<CustomerRow> loadCustomers(ReplicaTx& tx, const CustomersQuery& query);
// One customer, inactive ones included; none when deleted or unknown.
std::optional<CustomerRow> loadCustomer(ReplicaTx& tx, const std::string& id);

// The customer page's filters and sorts. Visits, spend, count and open orders read the lifetime
// figures when given (the service's), else the row's own.
struct CustomerLifetime {
  std::string customerId;
  std::int64_t orderCount = 0;
  Rupiah totalSpend = 0;
  std::optional<std::string> firstVisit, lastVisit;
  static constexpr std::string_view kRecordName = "CustomerLifetime";
  static constexpr auto fields() {
    return std::tuple{
        field("customerId", &CustomerLifetime::customerId), fieldOr("orderCount", &CustomerLifetime::orderCount),
        fieldOr("totalSpend", &CustomerLifetime::totalSpend), field("firstVisit", &CustomerLifetime::firstVisit),
        field("lastVisit", &CustomerLifetime::lastVisit)};
  }
};
struct CustomersFilter {
  std::optional<std::string> name, phone, gender, agentTierId, lastVisit, createdFrom, createdTo, sort;
  std::optional<std::int64_t> birthdayMonth, countMin, countMax;
  std::optional<Rupiah> spendMin, spendMax;
  std::optional<bool> owing, openOrder;
  static constexpr std::string_view kRecordName = "CustomersFilter";
  static constexpr auto fields() {
    return std::tuple{field("name", &CustomersFilter::name),
                      field("phone", &CustomersFilter::phone),
                      field("gender", &CustomersFilter::gender),
                      field("agentTierId", &CustomersFilter::agentTierId),
                      field("lastVisit", &CustomersFilter::lastVisit),
                      field("createdFrom", &CustomersFilter::createdFrom),
                      field("createdTo", &CustomersFilter::createdTo),
                      field("sort", &CustomersFilter::sort),
                      field("birthdayMonth", &CustomersFilter::birthdayMonth),
                      field("countMin", &CustomersFilter::countMin),
                      field("countMax", &CustomersFilter::countMax),
                      field("spendMin", &CustomersFilter::spendMin),
                      field("spendMax", &CustomersFilter::spendMax),
                      field("owing", &CustomersFilter::owing),
                      field("openOrder", &CustomersFilter::openOrder)};
  }
};
// `lastVisit`: "30", "90", "365" (within that many days), "OVER_YEAR", "NEVER". `sort`: "SPEND", "VISIT",
// "NEW", "NONE" (as given), else by name; ties by name.
std::vector<CustomerRow> filterCustomerRows(std::vector<CustomerRow> rows, const CustomersFilter& filter,
                                            const std::optional<std::vector<CustomerLifetime>>& lifetime,
                                            const std::string& today);

// A referral tier as the customer form offers it: "{name} · {percent}%".
struct AgentTierChoice {
  std::string id, label;
  static constexpr std::string_view kRecordName = "AgentTierChoice";
  static constexpr auto fields() {
    return std::tuple{field("id", &AgentTierChoice::id), field("label", &AgentTierChoice::label)};
  }
};
// Live, active tiers by name.
std::vector<AgentTierChoice> loadAgentTierChoices(ReplicaTx& tx);

// Receivables: a sale not canceled with something still owed.
std::string receivableAgeBand(std::int64_t days);

struct ReceivableAlertRow {
  std::string saleId, nota, customerName;
  std::optional<std::string> customerPhone;
  Rupiah outstanding = 0;
  std::int64_t age = 0;
  static constexpr std::string_view kRecordName = "ReceivableAlertRow";
  static constexpr auto fields() {
    return std::tuple{field("saleId", &ReceivableAlertRow::saleId),
                      field("nota", &ReceivableAlertRow::nota),
                      field("customerName", &ReceivableAlertRow::customerName),
                      field("customerPhone", &ReceivableAlertRow::customerPhone),
                      field("outstanding", &ReceivableAlertRow::outstanding),
                      field("age", &ReceivableAlertRow::age)};
  }
};
struct ReceivableAlert {
  std::int64_t count = 0, days = 0;
  Rupiah amount = 0;
  std::string title, body;
  std::vector<ReceivableAlertRow> rows;  // the largest first, at most 5
  std::optional<std::string> more;       // " dan {k} lainnya"
  static constexpr std::string_view kRecordName = "ReceivableAlert";
  static constexpr auto fields() {
    return std::tuple{field("count", &ReceivableAlert::count),   field("days", &ReceivableAlert::days),
                      field("amount", &ReceivableAlert::amount), field("title", &ReceivableAlert::title),
                      field("body", &ReceivableAlert::body),     field("rows", &ReceivableAlert::rows),
                      field("more", &ReceivableAlert::more)};
  }
};
// Receivables more than `alertDays` whole days past their promise date (else their order date).
ReceivableAlert overdueReceivables(ReplicaTx& tx, std::int64_t alertDays, const std::string& today);

// Orders paid in full still waiting for pickup more than `waitDays` after their promise date (else
// their order date): the goods take room in the store.
struct WaitingOrdersAlert {
  std::int64_t count = 0, days = 0;
  std::string title, body;
  static constexpr std::string_view kRecordName = "WaitingOrdersAlert";
  static constexpr auto fields() {
    return std::tuple{field("count", &WaitingOrdersAlert::count), field("days", &WaitingOrdersAlert::days),
                      field("title", &WaitingOrdersAlert::title), field("body", &WaitingOrdersAlert::body)};
  }
};
WaitingOrdersAlert waitingPaidOrders(ReplicaTx& tx, std::int64_t waitDays, const std::string& today);

}  // namespace lumbara
