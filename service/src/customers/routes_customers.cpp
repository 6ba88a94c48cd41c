// Customers from the customer page: created (with the id the device made), edited, switched off and
// on, deleted (a tombstone: sales keep naming them), and each customer's lifetime figures over every
// sale the store holds.
#include <httplib.h>

#include <map>

#include "base/clock.hpp"
#include "contract/customer_form.hpp"
#include "contract/policies.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "customers/customer_push.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"
#include "selling/sale_records.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

// Turns a request body into a form fit to store: parse, check against today's date, tidy, then
// test the tidied name as plain text. Of several problems just the first one's message is
// answered.
Result<CustomerForm> formIn(const Json& body) {
  auto form = fromJson<CustomerForm>(body);
  if (!form) return invalid("Data pelanggan tidak terbaca.");
  auto problems = customerFormProblems(*form, todayISO());
  if (!problems.empty()) return invalid(problems.begin()->second);
  CustomerForm tidy = tidyCustomerForm(*form);
  RETURN_IF_ERROR(plainText(tidy.name, "Nama"));
  return tidy;
}

// A referral tier must be live; a category may be set only by who manages categories.
Result<void> checkLinks(Context& c, const CustomerForm& form, const Json& before) {
  // Looked up on each save that names a tier, even when the tier has not changed.
  if (form.agentTierId) {
    ASSIGN_OR_RETURN(auto tier, rowOf(c, tables::AGENT_TIERS, *form.agentTierId));
    if (!live(tier)) return invalid("Tier referral tidak ditemukan.");
  }
  // Comparing with the stored value lets someone without the category permission edit a customer's
  // other fields. Setting, swapping and clearing all count as a change; an unchanged category
  // skips the live check too.
  if (form.categoryId != textField(before, "categoryId")) {
    if (!c.caller->can(policy::MEMBER_CATEGORY_MANAGE))
      return forbidden("Hanya yang punya izin Kelola Kategori Pelanggan yang bisa mengubahnya.");
    if (form.categoryId) {
      ASSIGN_OR_RETURN(auto category, rowOf(c, tables::CUSTOMER_CATEGORIES, *form.categoryId));
      if (!live(category)) return invalid("Kategori ini sudah dihapus dari perangkat lain.");
    }
  }
  return {};
}

Reply createCustomer(Context& c) {
  std::string id = textField(c.body, "id").value_or("");
  // The id comes from the request, so its length is checked here; 64 is also the longest id the
  // routes below match.
  if (id.empty() || id.size() > 64) return invalid("Pelanggan tanpa id.");
  ASSIGN_OR_RETURN(auto existing, rowOf(c, tables::CUSTOMERS, id));
  if (existing) return Reply{200, Json{{"id", id}}};  // the same create again
  ASSIGN_OR_RETURN(CustomerForm form, formIn(c.body));
  // An empty object stands for the row before, so a category given on create counts as a change
  // and needs the permission.
  RETURN_IF_ERROR(checkLinks(c, form, Json::object()));
  Json row = customerBody(form);
  std::string now = nowIso();
  row["id"] = id;
  row["active"] = true;
  row["deletedAt"] = nullptr;
  row["createdAt"] = row["updatedAt"] = now;
  RETURN_IF_ERROR(saveRow(c, tables::CUSTOMERS, row));
  return Reply{201, Json{{"id", id}}};
}

Reply updateCustomer(Context& c) {
  ASSIGN_OR_RETURN(auto existing, rowOf(c, tables::CUSTOMERS, c.param(1)));
  if (!live(existing)) return notFound("Pelanggan tidak ditemukan.");
  ASSIGN_OR_RETURN(CustomerForm form, formIn(c.body));
  RETURN_IF_ERROR(checkLinks(c, form, *existing));
  Json row = *existing;
  // update() overwrites the keys customerBody gives and leaves the row's other keys standing.
  row.update(customerBody(form));
  // Optional, and checked for its type because the value is stored as sent.
  if (c.body.contains("active")) {
    if (!c.body["active"].is_boolean()) return invalid("`active` harus true atau false.");
    row["active"] = c.body["active"];
  }
  row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, tables::CUSTOMERS, row));
  return noContent();
}

Reply deleteCustomer(Context& c) {
  ASSIGN_OR_RETURN(auto existing, rowOf(c, tables::CUSTOMERS, c.param(1)));
  if (!live(existing)) return notFound("Pelanggan tidak ditemukan.");
  Json row = *existing;
  row["deletedAt"] = row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, tables::CUSTOMERS, row));
  return noContent();
}

// Groups the tenant's customer sales in memory and adds them up on each request; a customer
// without sales gets no entry.
Reply customerStats(Context& c) {
  ASSIGN_OR_RETURN(auto sales, customerSales(c.db, c.caller->tenantId));
  struct Lifetime {
    std::int64_t orderCount = 0;
    Rupiah totalSpend = 0;
    std::string firstVisit, lastVisit;
  };
  std::map<std::string, Lifetime> byCustomer;
  for (const auto& sale : sales) {
    // operator[] makes a zeroed entry at a customer's first sale, and the reference lets the lines
    // below add to it.
    Lifetime& figures = byCustomer[textField(sale, "customerId").value_or("")];
    ++figures.orderCount;
    figures.totalSpend += saleTotal(sale);
    std::string day = textField(sale, "orderDate").value_or("");
    // The dates are compared as text, which relies on a year-first form. With sales on 2026-03-02
    // and then 2026-02-27, firstVisit moves back to 2026-02-27 and lastVisit stays 2026-03-02.
    if (figures.firstVisit.empty() || day < figures.firstVisit) figures.firstVisit = day;
    if (day > figures.lastVisit) figures.lastVisit = day;
  }
  Json stats = Json::array();
  for (const auto& [customerId, figures] : byCustomer)
    stats.push_back({{"customerId", customerId},
                     {"orderCount", figures.orderCount},
                     {"totalSpend", figures.totalSpend},
                     {"firstVisit", figures.firstVisit},
                     {"lastVisit", figures.lastVisit}});
  return Reply{200, Json{{"stats", std::move(stats)}}};
}

}  // namespace

void addCustomerRoutes(Router& router) {
  // The push handler is registered together with the routes, so one call sets up both ways a
  // customer is created.
  registerCustomerPushHandler();

  const std::string id = "/([0-9a-zA-Z-]{1,64})";
  router.add("GET", "/customers/stats", needs(policy::MEMBER_LIST_READ), customerStats);
  router.add("POST", "/customers", needs(policy::MEMBER_LIST_CREATE), createCustomer);
  router.add("PATCH", "/customers" + id, needs(policy::MEMBER_LIST_UPDATE), updateCustomer);
  router.add("DELETE", "/customers" + id, needs(policy::MEMBER_LIST_DELETE), deleteCustomer);
}

}  // namespace lumbara::service
