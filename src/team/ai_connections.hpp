#pragma once
// Outside AI applications reading the store on a member's behalf: the consent page (/otorisasi) with
// its request, the application's name and what it may read, and the member's list of connections.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "session/session_state.hpp"

namespace lumbara {

struct OtorisasiRequest {
  std::string clientId, redirectUri, codeChallenge, codeChallengeMethod;
  std::optional<std::string> state, scope, resource;
  static constexpr std::string_view kRecordName = "OtorisasiRequest";
  static constexpr auto fields() {
    return std::tuple{field("clientId", &OtorisasiRequest::clientId),
                      field("redirectUri", &OtorisasiRequest::redirectUri),
                      field("codeChallenge", &OtorisasiRequest::codeChallenge),
                      field("codeChallengeMethod", &OtorisasiRequest::codeChallengeMethod),
                      field("state", &OtorisasiRequest::state),
                      field("scope", &OtorisasiRequest::scope),
                      field("resource", &OtorisasiRequest::resource)};
  }
};

// The page as it opens: `status` "tidak-lengkap" (title "Permintaan tidak lengkap"), "tidak-dikenal"
// ("Aplikasi tidak dikenal" with the service's text in `detail`), "alamat-balik" ("Alamat balik tidak
// terdaftar") or "siap" with the application's name and the request.
struct OtorisasiView {
  std::string status;
  std::optional<std::string> title, detail, clientName;
  std::optional<OtorisasiRequest> request;
  static constexpr std::string_view kRecordName = "OtorisasiView";
  static constexpr auto fields() {
    return std::tuple{field("status", &OtorisasiView::status), field("title", &OtorisasiView::title),
                      field("detail", &OtorisasiView::detail), field("clientName", &OtorisasiView::clientName),
                      field("request", &OtorisasiView::request)};
  }
};

// The request in the page's search text, or nullopt when a required part is missing or
// response_type is present and not "code".
std::optional<OtorisasiRequest> otorisasiRequestOf(std::string_view search);
Task<OtorisasiView> openOtorisasi(ApiClient& api, std::string search);
// What becomes readable, limited to the member's role.
std::vector<std::string> otorisasiReadable(const SessionState& state);
// Consent: POST /oauth/authorize, answering the address to go on to.
Task<Result<std::string>> allowOtorisasi(ApiClient& api, OtorisasiRequest request);
// Refusal: back to the application with error=access_denied (empty values left out).
std::string deniedOtorisasiUrl(const OtorisasiRequest& request);

struct AiConnection {
  std::string id, clientName;
  std::optional<std::string> createdAt;
  static constexpr std::string_view kRecordName = "AiConnection";
  static constexpr auto fields() {
    return std::tuple{field("id", &AiConnection::id), field("clientName", &AiConnection::clientName),
                      field("createdAt", &AiConnection::createdAt)};
  }
};
Task<Result<std::vector<AiConnection>>> loadAiConnections(ApiClient& api);
// "Koneksi {clientName} dicabut".
Task<Result<std::string>> revokeAiConnection(ApiClient& api, std::string id, std::string clientName);

}  // namespace lumbara
