/*
 * Manages a store's discount password and turns a correct entry of it into a stored approval for
 * one sale and amount. Setting or removing the password also updates a flag in the store's
 * settings. approveDiscount counts recent wrong entries, checks the password and writes the
 * approval; discountApproved reads that approval when the sale itself is pushed, so the approval
 * has to be stored before the sale arrives.
 */
#include "shop/discount_password.hpp"
#include "contract/policies.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "platform/sign_in_guard.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

constexpr std::size_t DISCOUNT_PASSWORD_MAX = 128;

// The settings row is read for update because it is saved back whole; a concurrent settings change
// could otherwise be overwritten. A store without settings starts from an empty object. Only the
// fact that a password exists is recorded here.
Result<void> markPasswordSet(Context& c, bool set) {
  ASSIGN_OR_RETURN(Json row, settingsRow(c.db, c.caller->tenantId, /*forUpdate=*/true));
  if (row.is_null()) row = Json::object();
  row["discountPasswordSet"] = set;
  ASSIGN_OR_RETURN(Json saved, saveSettingsRow(c.db, c.caller->tenantId, std::move(row)));
  (void)saved;
  return {};
}

Reply setDiscountPassword(Context& c) {
  auto password = textField(c.body, "password");
  // The trimmed text is used just to refuse a password of blanks. The password is hashed as typed,
  // and approveDiscount compares it as typed, so blanks at its ends count.
  if (!password || trimmedText(*password).size() < 1 || characters(*password) < 4) return invalid("Minimal 4 karakter");
  if (characters(*password) > DISCOUNT_PASSWORD_MAX) return invalid("Maksimal 128 karakter");
  RETURN_IF_ERROR(c.db.exec(
      "INSERT INTO discount_passwords (tenant_id, password_hash, set_by) VALUES ($1, $2, $3) "
      "ON CONFLICT (tenant_id) DO UPDATE SET password_hash = excluded.password_hash, set_by = excluded.set_by, "
      "updated_at = now()",
      {c.caller->tenantId, hashPassword(*password), c.caller->accountId}));
  RETURN_IF_ERROR(markPasswordSet(c, true));
  return noContent();
}

// Deleting when no password is set is no error, so the request can be repeated. Afterwards
// approveDiscount answers with a conflict.
Reply removeDiscountPassword(Context& c) {
  RETURN_IF_ERROR(c.db.exec("DELETE FROM discount_passwords WHERE tenant_id = $1", {c.caller->tenantId}));
  RETURN_IF_ERROR(markPasswordSet(c, false));
  return noContent();
}

Reply approveDiscount(Context& c) {
  auto saleId = textField(c.body, "saleId");
  const Json& amount = c.body.value("amount", Json());
  auto password = textField(c.body, "password");
  if (!saleId || saleId->empty() || saleId->size() > 64) return invalid("Id nota tidak valid.");
  if (!amount.is_number_integer() || amount.get<std::int64_t>() <= 0) return invalid("Nilai diskon tidak valid.");
  if (!password || password->empty()) return invalid("Kata sandi diskon wajib diisi.");

  // Only wrong entries are in this table, counted for the whole store whichever account made them.
  // The window slides: each entry stops counting once it is older than the window.
  ASSIGN_OR_RETURN(auto recent, c.db.exec(fmt::format("SELECT count(*)::int AS n FROM discount_attempts WHERE "
                                                      "tenant_id = $1 AND attempted_at > now() - interval '{} minutes'",
                                                      DISCOUNT_ATTEMPT_WINDOW_MINUTES),
                                          {c.caller->tenantId}));
  // Tested before the password is looked at, so even the right one is refused until enough entries
  // have aged out.
  if (recent.integer(0, "n") >= DISCOUNT_ATTEMPTS_ALLOWED)
    return refuse(429,
                  fmt::format("Terlalu banyak percobaan kata sandi diskon. Coba lagi dalam {} menit.",
                              DISCOUNT_ATTEMPT_WINDOW_MINUTES),
                  "too_many_attempts");

  ASSIGN_OR_RETURN(auto stored, c.db.exec("SELECT password_hash FROM discount_passwords WHERE tenant_id = $1",
                                          {c.caller->tenantId}));
  if (stored.empty()) return conflict("Pemilik toko belum mengatur kata sandi diskon.");
  ASSIGN_OR_RETURN(bool matches, checkPassword(stored.text(0, "password_hash"), *password));
  if (!matches) {
    RETURN_IF_ERROR(c.db.exec("INSERT INTO discount_attempts (tenant_id, account_id) VALUES ($1, $2)",
                              {c.caller->tenantId, c.caller->accountId}));
    Reply wrong = refuse(403, "Kata sandi diskon salah.", "wrong_discount_password");
    // The attempt row just inserted must survive although the reply is a refusal, because the
    // count above depends on it.
    wrong.keepChanges = true;
    return wrong;
  }
  // A sale has one approval, and a new one replaces its amount, even with a lower one: after 10000
  // and then 5000, a discount of 8000 is no longer covered.
  RETURN_IF_ERROR(c.db.exec(
      "INSERT INTO discount_approvals (tenant_id, sale_id, amount, approved_for) VALUES ($1, $2, $3, $4) "
      "ON CONFLICT (tenant_id, sale_id) DO UPDATE SET amount = excluded.amount, approved_for = excluded.approved_for, "
      "approved_at = now()",
      {c.caller->tenantId, *saleId, std::to_string(amount.get<std::int64_t>()), c.caller->accountId}));
  return Reply{200, Json{{"saleId", *saleId}, {"amount", amount}, {"approved", true}}};
}

}  // namespace

// The approved amount is an upper limit: 10000 covers 8000 and 10000 but not 12000. No approval
// gives false. The check uses nothing up, so a sale sent again still finds its approval.
Result<bool> discountApproved(pg::Connection& db, const std::string& tenantId, const std::string& saleId,
                              std::int64_t amount) {
  ASSIGN_OR_RETURN(auto found, db.exec("SELECT amount FROM discount_approvals WHERE tenant_id = $1 AND sale_id = $2",
                                       {tenantId, saleId}));
  return !found.empty() && std::stoll(found.text(0, "amount")) >= amount;
}

void addDiscountPasswordRoutes(Router& router) {
  router.add("PUT", "/settings/discount-password", needs(policy::SETTING_STORE_UPDATE), setDiscountPassword);
  router.add("DELETE", "/settings/discount-password", needs(policy::SETTING_STORE_UPDATE), removeDiscountPassword);
  // Using the password takes a different right from setting it, so an account can ask for
  // approvals without being able to change the password.
  router.add("POST", "/sales/discount-approval", needs(policy::SALE_LIST_CREATE_DISCOUNT_PASSWORD), approveDiscount);
}

}  // namespace lumbara::service
