/*
 * Computes what the customer page and the shop's alerts show from the device's own tables.
 * Customer rows are joined with figures folded from the sales and with the state of their unsent
 * creation; loadCustomers then narrows or ranks them, and filterCustomerRows applies the page's
 * filters and sort to rows it is handed, without reading the store. The two alerts walk the sales
 * directly: one for unpaid sales, one for paid orders not yet collected. Days are passed in as
 * text, so results depend on the caller's today and not on a clock.
 */
#include "customers/customers.hpp"

#include "contract/event_kinds.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "base/calendar.hpp"
#include "base/clock.hpp"
#include "base/collation.hpp"
#include "base/number_format.hpp"
#include "base/text.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "customers/customer_search.hpp"
#include "store/stored_rows.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

namespace {

// Limits the rows listed in the receivables alert; its count and amount still cover all overdue
// sales.
constexpr std::size_t ALERT_ROWS = 5;

bool live(const Json& row) { return row.value("deletedAt", Json()).is_null(); }

// The customer's unsynced records: its own creation.
std::map<std::string, std::vector<OutboxRecord>> recordsByCustomer(ReplicaTx& tx) {
  std::map<std::string, std::vector<OutboxRecord>> out;
  for (auto& record : outboxQueue(tx))
    if (record.event.value("kind", "") == event_kinds::CUSTOMER_CREATE)
      out[record.recordId].push_back(std::move(record));
  return out;
}

// Reads all sales and customers once and joins them in memory. Customers without sales keep the
// default figures of their row.
std::vector<CustomerRow> customerRows(ReplicaTx& tx, bool includeInactive) {
  std::vector<Json> sales;
  for (Json& sale : tx.all(tables::SALES))
    if (live(sale)) sales.push_back(std::move(sale));
  auto stats = foldCustomerStats(sales);
  auto records = recordsByCustomer(tx);
  std::vector<CustomerRow> rows;
  std::map<std::string, int> phones;
  for (const Json& row : tx.all(tables::CUSTOMERS)) {
    if (!live(row)) continue;
    auto customer = storedRow<CustomerRow>(tables::CUSTOMERS, row);
    if (!customer) continue;
    // Counted before inactive customers are dropped, so a number shared with a hidden customer is
    // still flagged as a duplicate.
    if (customer->phone && !phoneDigits(*customer->phone).empty()) ++phones[phoneDigits(*customer->phone)];
    if (!customer->active && !includeInactive) continue;
    if (auto found = stats.find(customer->id); found != stats.end()) {
      customer->orderCount = found->second.orderCount;
      customer->totalSpend = found->second.totalSpend;
      customer->outstanding = found->second.outstanding;
      customer->lastVisit = found->second.lastVisit;
      customer->openOrders = found->second.openOrders;
    }
    if (auto mine = records.find(customer->id); mine != records.end())
      if (auto badge = syncBadgeOf(mine->second)) customer->sync = badge->state;
    rows.push_back(std::move(*customer));
  }
  // Needs the finished counts, hence a second pass. A phone without digits was never counted, so
  // it looks up as 0 and is not a duplicate.
  for (auto& row : rows) row.duplicatePhone = row.phone && phones[phoneDigits(*row.phone)] > 1;
  std::ranges::sort(rows, [](const CustomerRow& a, const CustomerRow& b) {
    if (a.name != b.name) return collatesBefore(a.name, b.name);
    return a.id < b.id;
  });
  return rows;
}

}  // namespace

std::map<std::string, CustomerStats> foldCustomerStats(const std::vector<Json>& sales) {
  std::map<std::string, CustomerStats> out;
  for (const Json& sale : sales) {
    auto customerId = textField(sale, "customerId");
    if (!customerId || customerId->empty()) continue;
    CustomerStats& stats = out[*customerId];
    // Added before the canceled check: a canceled sale contributes whatever saleOutstanding
    // reports for it, but no order, spend or visit.
    stats.outstanding += saleOutstanding(sale);
    if (saleIsCanceled(sale)) continue;
    ++stats.orderCount;
    if (saleStatus(sale) == "PESANAN") ++stats.openOrders;
    stats.totalSpend += saleTotal(sale);
    auto day = textField(sale, "orderDate");
    // Compared as text, which gives the right order for ISO days.
    if (day && (!stats.lastVisit || *day > *stats.lastVisit)) stats.lastVisit = day;
  }
  return out;
}

// Without a search text the rows stay sorted by name. With one, they come back in the order
// searchCustomerRows ranks them, and the owing filter has already been applied.
std::vector<CustomerRow> loadCustomers(ReplicaTx& tx, const CustomersQuery& query) {
  std::vector<CustomerRow> rows = customerRows(tx, query.includeInactive.value_or(false));
  if (query.owingOnly.value_or(false)) std::erase_if(rows, [](const CustomerRow& row) { return row.outstanding <= 0; });
  std::string needle = trimmedText(query.query.value_or(""));
  if (needle.empty()) return rows;
  std::vector<CustomerPick> picks;
  for (const auto& row : rows)
    picks.push_back(
        {row.id, row.name, row.phone, row.email, row.categoryId, row.agentTierId, row.identityNumber, row.active});
  std::map<std::string, const CustomerRow*> byId;
  // These pointers lead into rows, which must not be resized or sorted until the ranked copies are
  // made.
  for (const auto& row : rows) byId[row.id] = &row;
  std::vector<CustomerRow> ranked;
  for (const auto& hit : searchCustomerRows(picks, needle, std::nullopt)) ranked.push_back(*byId[hit.id]);
  return ranked;
}

std::optional<CustomerRow> loadCustomer(ReplicaTx& tx, const std::string& id) {
  // Builds all rows to find one, so the customer carries the same figures and duplicate flag as in
  // the list. Inactive customers are included.
  for (auto& row : customerRows(tx, true))
    if (row.id == id) return std::move(row);
  return std::nullopt;
}

// Each test in the filter drops a row, so a customer must pass all that are set. Count, spend and
// last visit come from the lifetime figures when given, otherwise from the device; the owed amount
// and open orders are taken from the row in both cases.
std::vector<CustomerRow> filterCustomerRows(std::vector<CustomerRow> rows, const CustomersFilter& filter,
                                            const std::optional<std::vector<CustomerLifetime>>& lifetime,
                                            const std::string& today) {
  std::map<std::string, const CustomerLifetime*> life;
  if (lifetime)
    for (const auto& figures : *lifetime) life[figures.customerId] = &figures;
  struct Figures {
    std::int64_t count = 0;
    Rupiah spend = 0;
    std::optional<std::string> lastVisit;
  };
  auto figuresOf = [&](const CustomerRow& row) {
    if (!lifetime) return Figures{row.orderCount, row.totalSpend, row.lastVisit};
    auto found = life.find(row.id);
    // Once lifetime figures are given, a customer missing from them counts as having no orders,
    // even if the device holds some.
    if (found == life.end()) return Figures{};
    return Figures{found->second->orderCount, found->second->totalSpend, found->second->lastVisit};
  };
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  std::string name = lower(trimmedText(filter.name.value_or("")));
  std::string phone = phoneDigits(filter.phone.value_or(""));
  std::erase_if(rows, [&](const CustomerRow& row) {
    Figures figures = figuresOf(row);
    if (!name.empty() && lower(row.name).find(name) == std::string::npos) return true;
    // Unlike the search, this has no minimum length: a single digit already filters, while text
    // without digits filters nothing.
    if (!phone.empty() && (!row.phone || phoneDigits(*row.phone).find(phone) == std::string::npos)) return true;
    if (filter.gender && row.gender != filter.gender) return true;
    if (filter.agentTierId && row.agentTierId != filter.agentTierId) return true;
    if (filter.birthdayMonth) {
      auto day = row.birthday ? parseIsoDay(*row.birthday) : std::nullopt;
      // "1990-05-17" matches month 5. A missing or unreadable birthday never matches a month.
      if (!day || static_cast<unsigned>(std::chrono::year_month_day{*day}.month()) != *filter.birthdayMonth)
        return true;
    }
    if (filter.lastVisit) {
      const std::string& within = *filter.lastVisit;
      if (within == "NEVER") {
        if (figures.lastVisit) return true;
      } else if (!figures.lastVisit) {
        return true;
      } else {
        std::int64_t ago = daysBetween(*figures.lastVisit, today);
        // Otherwise the filter holds a number of days: with "30", a visit 30 days ago stays and
        // one 31 days ago goes. OVER_YEAR is the opposite, keeping visits from 366 days on.
        if (within == "OVER_YEAR" ? ago <= 365 : ago > std::atoi(within.c_str())) return true;
      }
    }
    if (filter.spendMin && figures.spend < *filter.spendMin) return true;
    if (filter.spendMax && figures.spend > *filter.spendMax) return true;
    if (filter.countMin && figures.count < *filter.countMin) return true;
    if (filter.countMax && figures.count > *filter.countMax) return true;
    // Cutting the timestamp to its day makes both bounds inclusive: "2024-03-05T18:00" passes a
    // createdTo of "2024-03-05". A row without a creation time is dropped as soon as either bound
    // is set.
    std::string created = row.createdAt ? row.createdAt->substr(0, 10) : std::string();
    if (filter.createdFrom && (created.empty() || created < *filter.createdFrom)) return true;
    if (filter.createdTo && (created.empty() || created > *filter.createdTo)) return true;
    if (filter.owing == true && row.outstanding <= 0) return true;
    if (filter.openOrder == true && row.openOrders <= 0) return true;
    return false;
  });
  auto byName = [](const CustomerRow& a, const CustomerRow& b) {
    return a.name != b.name ? collatesBefore(a.name, b.name) : a.id < b.id;
  };
  std::string sort = filter.sort.value_or("");
  if (sort == "NONE") return rows;  // a ranked search keeps its order
  // Equal values fall back to the name, as does an empty or unknown sort. An absent last visit
  // compares lower than any day, so in this descending order those customers come last.
  std::ranges::stable_sort(rows, [&](const CustomerRow& a, const CustomerRow& b) {
    if (sort == "SPEND" && figuresOf(a).spend != figuresOf(b).spend) return figuresOf(a).spend > figuresOf(b).spend;
    if (sort == "VISIT" && figuresOf(a).lastVisit != figuresOf(b).lastVisit)
      return figuresOf(a).lastVisit > figuresOf(b).lastVisit;
    if (sort == "NEW" && a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return byName(a, b);
  });
  return rows;
}

std::vector<AgentTierChoice> loadAgentTierChoices(ReplicaTx& tx) {
  // The name is kept beside the choice so that sorting uses it alone and not the label with its
  // percentage.
  std::vector<std::pair<std::string, AgentTierChoice>> tiers;
  for (const Json& row : tx.all(tables::AGENT_TIERS)) {
    // A tier without an active field counts as active.
    if (!live(row) || row.value("active", Json(true)) == false) continue;
    std::string name = textField(row, "name").value_or("");
    std::int64_t percent = row.value("percent", Json(0)).is_number() ? row["percent"].get<std::int64_t>() : 0;
    tiers.push_back({name, {textField(row, "id").value_or(""), fmt::format("{} · {}%", name, percent)}});
  }
  std::ranges::sort(tiers, [](const auto& a, const auto& b) { return collatesBefore(a.first, b.first); });
  std::vector<AgentTierChoice> out;
  for (auto& [name, choice] : tiers) out.push_back(std::move(choice));
  return out;
}

std::string receivableAgeBand(std::int64_t days) {
  // Upper bounds are inclusive: 7 days falls in the first band, 8 in the second. A negative age
  // also lands in the first.
  if (days <= 7) return "0–7 hari";
  if (days <= 30) return "8–30 hari";
  if (days <= 60) return "31–60 hari";
  return "Lebih dari 60 hari";
}

ReceivableAlert overdueReceivables(ReplicaTx& tx, std::int64_t alertDays, const std::string& today) {
  ReceivableAlert alert;
  alert.days = alertDays;
  std::map<std::string, Json> customers;
  // Deleted customers are kept in this map, so a debt still shows the name and phone of a customer
  // who has since been removed.
  for (Json& row : tx.all(tables::CUSTOMERS)) {
    std::string id = textField(row, "id").value_or("");
    customers[id] = std::move(row);
  }
  std::vector<ReceivableAlertRow> rows;
  for (const Json& sale : tx.all(tables::SALES)) {
    if (!live(sale) || saleIsCanceled(sale)) continue;
    Rupiah owed = saleOutstanding(sale);
    if (owed <= 0) continue;
    // Lateness runs from the promised day, else from the order day; with neither it is today,
    // giving 0 days.
    std::string since = textField(sale, "promiseDate").value_or(textField(sale, "orderDate").value_or(today));
    if (daysBetween(since, today) <= alertDays) continue;
    ReceivableAlertRow row;
    row.saleId = textField(sale, "id").value_or("");
    row.nota = textField(sale, "nota").value_or("");
    row.outstanding = owed;
    // Age runs from the order day, so it can exceed the lateness tested above. Ordered on 1 March,
    // promised for 10 March and seen on 20 March, a sale is 10 days late, past a limit of 7, and
    // its age is 19.
    row.age = daysBetween(textField(sale, "orderDate").value_or(today), today);
    // Stays for a sale with no customer, or whose customer is not on the device.
    row.customerName = "Pelanggan umum";
    if (auto id = textField(sale, "customerId"))
      if (auto found = customers.find(*id); found != customers.end()) {
        row.customerName = textField(found->second, "name").value_or("—");
        row.customerPhone = textField(found->second, "phone");
      }
    alert.amount += owed;
    rows.push_back(std::move(row));
  }
  std::ranges::sort(rows, [](const ReceivableAlertRow& a, const ReceivableAlertRow& b) {
    // The swapped sides put the largest debt first, while equal debts follow the nota upwards.
    return std::tie(b.outstanding, a.nota) < std::tie(a.outstanding, b.nota);
  });
  alert.count = static_cast<std::int64_t>(rows.size());
  alert.title = fmt::format("{} piutang lewat {} hari", alert.count, alertDays);
  alert.body = fmt::format("{} belum tertagih dari nota yang sudah lewat {} hari", formatIDR(alert.amount), alertDays);
  // Must come after the count is taken. With 8 overdue sales, 5 rows remain and the text says 3
  // more.
  if (rows.size() > ALERT_ROWS) {
    alert.more = fmt::format(" dan {} lainnya", rows.size() - ALERT_ROWS);
    rows.resize(ALERT_ROWS);
  }
  alert.rows = std::move(rows);
  return alert;
}

WaitingOrdersAlert waitingPaidOrders(ReplicaTx& tx, std::int64_t waitDays, const std::string& today) {
  WaitingOrdersAlert alert;
  alert.days = waitDays;
  for (const Json& sale : tx.all(tables::SALES)) {
    // What remains is fully paid but not yet marked DIAMBIL. Waiting is measured from the same day
    // as in overdueReceivables, and an order exactly waitDays old is not counted yet.
    if (!live(sale) || saleIsCanceled(sale) || saleStatus(sale) == "DIAMBIL" || saleOutstanding(sale) > 0) continue;
    std::string since = textField(sale, "promiseDate").value_or(textField(sale, "orderDate").value_or(today));
    if (daysBetween(since, today) > waitDays) ++alert.count;
  }
  alert.title = fmt::format("{} pesanan lunas menunggu lebih dari {} hari", alert.count, waitDays);
  alert.body = "Hubungi pelanggan sebelum barang menumpuk di gudang";
  return alert;
}

}  // namespace lumbara
