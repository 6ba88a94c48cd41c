/*
 * Sends discount passwords to the service, either to approve one sale's discount or to change the
 * shop's password. Both calls check their input before sending and return failures as results. The
 * coroutines take texts by value but the client and sync engine by reference, so those two must
 * outlive the task.
 */
#include "shop/discount_approval.hpp"

#include "base/text.hpp"
#include "contract/tables.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

std::optional<std::string> discountPasswordProblem(std::string_view password) {
  // The length is taken from the text as typed: "  ab" passes with four characters, while four
  // spaces fail the first test.
  if (trimmedText(password).empty() || characterCount(password) < 4) return "Minimal 4 karakter";
  return std::nullopt;
}

Task<Result<DiscountApproval>> approveDiscount(ApiClient& api, SyncEngine& sync, std::string saleId, Rupiah amount,
                                               std::string password) {
  if (!sync.state().online) co_return fail(ErrorCategory::Offline, std::string(DISCOUNT_NEEDS_CONNECTION));
  if (password.empty()) co_return fail(ErrorCategory::Invalid, "Kata sandi diskon wajib diisi.");
  Json body = {{"saleId", saleId}, {"amount", amount}, {"password", password}};
  Result<Json> answer = co_await sendToService(api, "POST", "/sales/discount-approval", std::move(body));
  if (!answer) {
    Error error = answer.error();
    // Only the offline message is replaced; other errors keep the service's own wording.
    if (error.category == ErrorCategory::Offline) error.message = std::string(SERVICE_NOT_REACHED);
    co_return std::unexpected(std::move(error));
  }
  // Repeats the id and amount that were sent, so the approval fits no other sale or amount.
  co_return DiscountApproval{saleId, amount};
}

Task<Result<void>> saveDiscountPassword(ApiClient& api, SyncEngine& sync, std::optional<std::string> password) {
  if (password)
    if (auto problem = discountPasswordProblem(*password)) co_return fail(ErrorCategory::Invalid, *problem);
  // Stays empty for a removal, so DELETE goes out without a body.
  std::optional<Json> body;
  if (password) body = Json{{"password", *password}};
  Result<Json> answer =
      co_await sendToService(api, password ? "PUT" : "DELETE", "/settings/discount-password", std::move(body));
  if (!answer) co_return std::unexpected(answer.error());
  std::vector<std::string> pulled = {std::string(tables::TENANT_SETTINGS)};
  // Runs only after the service accepted the change, so that the local settings row catches up
  // with it.
  co_await pullTables(sync, std::move(pulled));
  co_return Result<void>();
}

}  // namespace lumbara
