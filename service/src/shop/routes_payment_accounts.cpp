// The accounts that receive non-cash payments, managed by the shop; devices pull them and offer them
// at every payment. A delete leaves a tombstone so old payments keep their account's name.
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

// Lays the checked fields of the body over `row` and returns it, for create and update alike;
// `row` is a copy, so a refused body changes nothing stored. Method and name are required on every
// call, also on a PATCH, while an `active` left out keeps the value `row` came with.
Result<Json> accountIn(const Json& body, Json row) {
  std::string method = textField(body, "method").value_or("");
  if (method != "TRANSFER" && method != "QRIS" && method != "EDC" && method != "LAINNYA")
    return invalid("Pilih metode pembayaran");
  std::string name = trimmedText(textField(body, "name").value_or(""));
  if (name.empty()) return invalid("Nama rekening wajib diisi");
  if (characters(name) > 60) return invalid("Nama rekening maksimal 60 karakter");
  RETURN_IF_ERROR(plainText(name, "Nama rekening"));
  std::string detail = trimmedText(textField(body, "detail").value_or(""));
  if (characters(detail) > 200) return invalid("Keterangan maksimal 200 karakter");
  row["method"] = method;
  row["name"] = name;
  // An empty or missing detail is stored as null, so an update that leaves it out clears the
  // earlier text.
  row["detail"] = detail.empty() ? Json() : Json(detail);
  if (body.contains("active")) {
    if (!body["active"].is_boolean()) return invalid("`active` harus true atau false.");
    row["active"] = body["active"];
  }
  row["updatedAt"] = nowIso();
  return row;
}

Reply createPaymentAccount(Context& c) {
  // The starting row supplies the id and the defaults; accountIn can override `active` but leaves
  // the id and `deletedAt` alone.
  ASSIGN_OR_RETURN(Json row, accountIn(c.body, Json{{"id", newId()}, {"active", true}, {"deletedAt", nullptr}}));
  RETURN_IF_ERROR(saveRow(c, tables::PAYMENT_ACCOUNTS, row));
  return Reply{201, Json{{"id", row["id"]}}};
}

Reply updatePaymentAccount(Context& c) {
  ASSIGN_OR_RETURN(auto existing, rowOf(c, tables::PAYMENT_ACCOUNTS, c.param(1)));
  // Must come before the row is dereferenced below, and keeps an edit from reaching a deleted
  // account.
  if (!live(existing)) return notFound("Rekening ini sudah dihapus dari perangkat lain.");
  ASSIGN_OR_RETURN(Json row, accountIn(c.body, *existing));
  RETURN_IF_ERROR(saveRow(c, tables::PAYMENT_ACCOUNTS, row));
  return noContent();
}

Reply deletePaymentAccount(Context& c) {
  ASSIGN_OR_RETURN(auto existing, rowOf(c, tables::PAYMENT_ACCOUNTS, c.param(1)));
  if (!live(existing)) return notFound("Rekening ini sudah dihapus dari perangkat lain.");
  Json row = *existing;
  // Both stamps take the same nowIso() value; the other fields stay, so the name can still be
  // read.
  row["deletedAt"] = row["updatedAt"] = nowIso();
  RETURN_IF_ERROR(saveRow(c, tables::PAYMENT_ACCOUNTS, row));
  return noContent();
}

}  // namespace

void addPaymentAccountRoutes(Router& router) {
  // The id is the route's first capture, which the handlers read with c.param(1).
  const std::string id = "/([0-9a-zA-Z-]{1,64})";
  router.add("POST", "/payment-accounts", needs(policy::SETTING_REKENING_MANAGE), createPaymentAccount);
  router.add("PATCH", "/payment-accounts" + id, needs(policy::SETTING_REKENING_MANAGE), updatePaymentAccount);
  router.add("DELETE", "/payment-accounts" + id, needs(policy::SETTING_REKENING_MANAGE), deletePaymentAccount);
}

}  // namespace lumbara::service
