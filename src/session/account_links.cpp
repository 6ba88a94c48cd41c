/*
 * Carries out the account steps that start from an e-mailed link, or ask for one, by posting JSON
 * to the service and turning the answer into Indonesian sentences. Input that cannot succeed is
 * answered before any request. verifyEmailLink reports its failures inside the outcome, while the
 * other methods return a failed Result. Only a successful verification touches the session.
 */
#include "session/account_links.hpp"

#include <fmt/format.h>

#include "base/text.hpp"
#include "contract/service_contract.hpp"
#include "net/api_error.hpp"

namespace lumbara {

namespace {
// Builds the options for each request here. With signedIn the token option keeps its default;
// without it the token is explicitly set to empty, as these pages can be opened by someone who has
// not signed in.
ApiOptions post(Json body, bool signedIn) {
  ApiOptions options;
  options.method = "POST";
  options.body = std::move(body);
  if (!signedIn) options.token = "";
  return options;
}
}  // namespace

Task<LinkOutcome> AccountLinks::verifyEmailLink(std::optional<std::string> token) {
  LinkOutcome outcome;
  // A link opened without its token gets its answer here, with no request sent.
  if (!token || token->empty()) {
    outcome.title = "Tautan tidak berlaku";
    outcome.body = "Tautan tidak lengkap.";
    co_return outcome;
  }
  Json body = Json::object();
  body["token"] = *token;
  ApiResult answer = co_await api_.apiResult(std::string(contract::AUTH_VERIFY_EMAIL), post(std::move(body), false));
  if (!answer.ok) {
    outcome.title = "Tautan tidak berlaku";
    // Status 0 stands for no answer from the server, so the page advises opening the link again;
    // with any other status the service's own message is shown.
    outcome.body = answer.error->status == 0
                       ? std::string("Tidak dapat menghubungi server. Periksa koneksi lalu buka tautannya lagi.")
                       : answer.error->message;
    co_return outcome;
  }
  // A missing email reads as null and fails the string test, so the index after it runs only when
  // the key exists.
  std::string email = answer.data.value("email", Json()).is_string() ? answer.data["email"].get<std::string>() : "";
  bool already = answer.data.value("already", false);
  outcome.ok = true;
  outcome.title = already ? "Sudah terverifikasi" : "Berhasil";
  outcome.body = already ? email + " sudah terverifikasi sebelumnya." : email + " terverifikasi. Terima kasih!";
  // Reached for a repeated link too, so a session that has not yet heard of the verification
  // catches up; every failure has returned before this.
  session_.markEmailVerified();
  co_return outcome;
}

Task<Result<std::string>> AccountLinks::resendVerification() {
  ApiResult answer =
      co_await api_.apiResult(std::string(contract::AUTH_VERIFY_EMAIL_RESEND), post(Json::object(), true));
  if (!answer.ok) co_return fail(ErrorCategory::Unavailable, messageForUser(*answer.error, "Tautan gagal dibuat."));
  // Checked before mailed, because an address that is already verified needs no sentence about a
  // new link.
  if (answer.data.value("verified", false)) co_return std::string("Email sudah terverifikasi.");
  if (answer.data.value("mailed", false)) {
    // The address is optional in the answer; without a string the sentence falls back to "email
    // Anda".
    const Json& email = answer.data.value("email", Json());
    co_return fmt::format("Tautan baru dikirim ke {}.", email.is_string() ? email.get<std::string>() : "email Anda");
  }
  co_return std::string("Tautan baru dibuat (server ini belum mengirim email).");
}

Task<Result<void>> AccountLinks::requestPasswordLink(std::string email) {
  Json body = Json::object();
  body["email"] = email;
  ApiResult answer = co_await api_.apiResult(std::string(contract::AUTH_PASSWORD_FORGOT), post(std::move(body), false));
  if (!answer.ok) co_return fail(ErrorCategory::Unavailable, messageForUser(*answer.error, "Tautan gagal dikirim."));
  co_return Result<void>();
}

Task<Result<std::string>> AccountLinks::setPasswordFromLink(std::string token, std::string password,
                                                            std::string repeat) {
  // Length is tested on both entries before they are compared, and in characters, not bytes. With
  // 9 characters in the first and 7 in the repeat, the user sees the length sentence, not the
  // mismatch one.
  if (characterCount(password) < 8 || characterCount(repeat) < 8)
    co_return fail(ErrorCategory::Invalid, "Kata sandi minimal 8 karakter");
  if (password != repeat) co_return fail(ErrorCategory::Invalid, "Kata sandi dan ulangannya tidak sama.");
  Json body = Json::object();
  body["token"] = token;
  body["password"] = password;
  ApiResult answer = co_await api_.apiResult(std::string(contract::AUTH_PASSWORD_SET), post(std::move(body), false));
  // Any refusal counts as Invalid here, where the two link requests above use Unavailable. Success
  // leaves the session alone, so the user still has to sign in.
  if (!answer.ok) co_return fail(ErrorCategory::Invalid, messageForUser(*answer.error, "Kata sandi gagal disimpan."));
  std::string email = answer.data.value("email", Json()).is_string() ? answer.data["email"].get<std::string>() : "";
  co_return fmt::format("Kata sandi {} tersimpan — masuk dengan kata sandi baru Anda.", email);
}

}  // namespace lumbara
