// Customer categories ("Pelajar", "Member"): a promotion bound to one applies to its customers. A
// category in use by a live customer or promotion stays; a delete leaves a tombstone.
#include <httplib.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/text.hpp"
#include "contract/policies.hpp"
#include "contract/tables.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

// Counted with characters(), and the refusal text below spells out the same 40, so the two change
// together.
constexpr std::size_t CATEGORY_NAME_MAX = 40;

// Trims before checking, so a missing name and one of blanks alone are refused alike; create and
// rename share these rules.
Result<std::string> nameIn(const Json& body) {
  std::string name = trimmedText(textField(body, "name").value_or(""));
  if (name.empty()) return invalid("Nama kategori wajib diisi");
  if (characters(name) > CATEGORY_NAME_MAX) return invalid("Nama kategori maksimal 40 karakter");
  RETURN_IF_ERROR(plainText(name, "Nama kategori"));
  return name;
}

// Takes the id from the path and answers not found for an unknown id as well as for a tombstone.
Result<Json> liveCategory(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, tables::CUSTOMER_CATEGORIES, c.param(1)));
  if (!live(row)) return notFound("Kategori ini sudah dihapus dari perangkat lain.");
  return *row;
}

Reply createCustomerCategory(Context& c) {
  ASSIGN_OR_RETURN(std::string name, nameIn(c.body));
  Json row = {{"id", newId()}, {"name", name}, {"deletedAt", nullptr}, {"updatedAt", nowIso()}};
  RETURN_IF_ERROR(saveRow(c, tables::CUSTOMER_CATEGORIES, row));
  return Reply{201, Json{{"id", row["id"]}}};
}

// The stored row is loaded and changed in place, so the id and whatever else it holds survive the
// save.
Reply renameCustomerCategory(Context& c) {
  ASSIGN_OR_RETURN(Json row, liveCategory(c));
  ASSIGN_OR_RETURN(row["name"], nameIn(c.body));
  row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, tables::CUSTOMER_CATEGORIES, row));
  return noContent();
}

Reply deleteCustomerCategory(Context& c) {
  ASSIGN_OR_RETURN(Json row, liveCategory(c));
  ASSIGN_OR_RETURN(auto customers, liveRowsWhere(c, tables::CUSTOMERS, "categoryId", c.param(1)));
  // `->>` turns a JSON null into SQL NULL, so a promo counts as live whether its deletedAt is null
  // or absent. One match is enough to refuse.
  ASSIGN_OR_RETURN(auto promos,
                   c.db.exec("SELECT 1 FROM replicated_rows WHERE tenant_id = $1 AND table_name = 'promos' "
                             "AND row->>'deletedAt' IS NULL AND row->>'customerCategoryId' = $2 LIMIT 1",
                             {c.caller->tenantId, c.param(1)}));
  if (!customers.empty() || !promos.empty())
    return conflict("Kategori hanya bisa dihapus bila tidak ada pelanggan atau promo yang memakainya.");
  // The row is saved with a deletion time, not removed; the same instant goes into updatedAt.
  row["deletedAt"] = row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, tables::CUSTOMER_CATEGORIES, row));
  return noContent();
}

}  // namespace

void addCustomerCategoryRoutes(Router& router) {
  // The parentheses make the id the first capture, which the handlers read as c.param(1).
  const std::string id = "/([0-9a-zA-Z-]{1,64})";
  router.add("POST", "/customer-categories", needs(policy::MEMBER_CATEGORY_MANAGE), createCustomerCategory);
  router.add("PATCH", "/customer-categories" + id, needs(policy::MEMBER_CATEGORY_MANAGE), renameCustomerCategory);
  router.add("DELETE", "/customer-categories" + id, needs(policy::MEMBER_CATEGORY_MANAGE), deleteCustomerCategory);
}

}  // namespace lumbara::service
