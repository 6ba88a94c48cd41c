#pragma once
// The pages opened from links the service sends: e-mail verification, a forgotten password and
// setting a password; each answers what its page shows.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "session/session.hpp"

namespace lumbara {

struct LinkOutcome {
  bool ok = false;
  std::string title;
  std::string body;
  static constexpr std::string_view kRecordName = "LinkOutcome";
  static constexpr auto fields() {
    return std::tuple{lumbara::field("ok", &LinkOutcome::ok), lumbara::field("title", &LinkOutcome::title),
                      lumbara::field("body", &LinkOutcome::body)};
  }
};

class AccountLinks {
 public:
  AccountLinks(ApiClient& api, SessionManager& session) : api_(api), session_(session) {}

  // /verifikasi: "Berhasil", "Sudah terverifikasi" or "Tautan tidak berlaku".
  Task<LinkOutcome> verifyEmailLink(std::optional<std::string> token);
  // The sentence after asking for a new verification link.
  Task<Result<std::string>> resendVerification();
  // /lupa-password: the same answer whether or not the address is known.
  Task<Result<void>> requestPasswordLink(std::string email);
  // /atur-password: the toast after the password is stored.
  Task<Result<std::string>> setPasswordFromLink(std::string token, std::string password, std::string repeat);

 private:
  ApiClient& api_;
  SessionManager& session_;
};

}  // namespace lumbara
