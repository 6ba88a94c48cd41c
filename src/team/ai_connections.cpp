/*
 * Carries an application's request for access from the consent page's search text to the member's
 * answer, and manages the connections that result. openOtorisasi parses the text with
 * otorisasiRequestOf, asks the service about the application and puts the request into the view
 * only when both succeed. That request then goes either to allowOtorisasi, which posts the
 * consent, or to deniedOtorisasiUrl, which builds the way back without calling the service. Failed
 * service calls in the consent, list and revoke steps become the sentence shown to the member.
 */
#include "team/ai_connections.hpp"
#include "contract/policies.hpp"

#include <array>

#include <fmt/format.h>

#include "session/permissions.hpp"
#include "sync/service_write.hpp"
#include "team/admin_request.hpp"

namespace lumbara {

namespace {
// A refused view has neither `clientName` nor `request`, so there is nothing to pass on to
// allowOtorisasi.
OtorisasiView refused(std::string status, std::string title, std::optional<std::string> detail = std::nullopt) {
  OtorisasiView view;
  view.status = std::move(status);
  view.title = std::move(title);
  view.detail = std::move(detail);
  return view;
}
}  // namespace

// Names outside the list are ignored. `state`, `scope` and `resource` are kept as sent, even when
// empty, while an empty client id, address or challenge counts as missing.
std::optional<OtorisasiRequest> otorisasiRequestOf(std::string_view search) {
  std::optional<std::string> clientId, redirectUri, challenge, responseType, state, method, scope, resource;
  for (auto& [name, value] : formDecode(search)) {
    std::optional<std::string>* slot = name == "client_id"               ? &clientId
                                       : name == "redirect_uri"          ? &redirectUri
                                       : name == "code_challenge"        ? &challenge
                                       : name == "response_type"         ? &responseType
                                       : name == "state"                 ? &state
                                       : name == "code_challenge_method" ? &method
                                       : name == "scope"                 ? &scope
                                       : name == "resource"              ? &resource
                                                                         : nullptr;
    // The first occurrence of a name wins: client_id=a&client_id=b keeps "a". An empty first value
    // also holds its place, so client_id=&client_id=b ends as a missing client id.
    if (slot && !*slot) *slot = std::move(value);
  }
  auto missing = [](const std::optional<std::string>& value) { return !value || value->empty(); };
  if (missing(clientId) || missing(redirectUri) || missing(challenge)) return std::nullopt;
  // Leaving response_type out is accepted, but a present and empty one is not, since "" differs
  // from "code".
  if (responseType && *responseType != "code") return std::nullopt;
  // Only an absent or empty method becomes S256; another value is passed on unchanged for the
  // service to judge.
  return OtorisasiRequest{*clientId, *redirectUri, *challenge, missing(method) ? "S256" : *method,
                          state,     scope,        resource};
}

Task<OtorisasiView> openOtorisasi(ApiClient& api, std::string search) {
  auto request = otorisasiRequestOf(search);
  if (!request) co_return refused("tidak-lengkap", "Permintaan tidak lengkap");
  ApiOptions options;
  options.query = {{"client_id", request->clientId}, {"redirect_uri", request->redirectUri}};
  options.token = "";
  ApiResult answer = co_await api.apiResult("/oauth/client", std::move(options));
  if (!answer.ok) co_return refused("tidak-dikenal", "Aplikasi tidak dikenal", answer.error->message);
  // An answer without `redirectUriOk` counts as false, so the page opens only on an explicit true.
  if (!answer.data.value("redirectUriOk", false)) co_return refused("alamat-balik", "Alamat balik tidak terdaftar");
  OtorisasiView view;
  view.status = "siap";
  // The client id stands in when the service sends no name. This has to be read before the next
  // step moves the request away.
  view.clientName = answer.data.value("clientName", request->clientId);
  view.request = std::move(*request);
  co_return view;
}

// The labels come out in the table's order, whatever the order of the member's policies. A new
// kind of readable data needs its own row here, with the array size raised to match.
std::vector<std::string> otorisasiReadable(const SessionState& state) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> READABLE = {{
      {policy::SALE_LIST_READ, "Penjualan, nota dan piutang"},
      {policy::REPORT_SALE_READ, "Laporan omzet, laba dan barang terlaris"},
      {policy::ITEM_LIST_READ, "Barang, harga dan stok"},
      {policy::MEMBER_LIST_READ, "Pelanggan"},
      {policy::KAS_LIST_READ, "Catatan kas"},
  }};
  std::vector<std::string> readable;
  for (const auto& [policy, label] : READABLE)
    if (can(state, PolicyGateSpec{std::nullopt, std::string(policy)})) readable.emplace_back(label);
  return readable;
}

Task<Result<std::string>> allowOtorisasi(ApiClient& api, OtorisasiRequest request) {
  // Absent optional parts are sent as JSON null rather than left out, so the body has the same
  // seven keys each time.
  Json body = {{"clientId", request.clientId},
               {"redirectUri", request.redirectUri},
               {"state", request.state ? Json(*request.state) : Json()},
               {"codeChallenge", request.codeChallenge},
               {"codeChallengeMethod", request.codeChallengeMethod},
               {"scope", request.scope ? Json(*request.scope) : Json()},
               {"resource", request.resource ? Json(*request.resource) : Json()}};
  ApiResult answer = co_await api.apiResult("/oauth/authorize", adminRequest("POST", std::move(body)));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Izin gagal diberikan."));
  std::string target = answer.data.value("redirectTo", "");
  if (!target.starts_with(request.redirectUri)) co_return fail(ErrorCategory::Rejected, "Jawaban server tidak sah.");
  co_return target;
}

std::string deniedOtorisasiUrl(const OtorisasiRequest& request) {
  std::string url = request.redirectUri + (request.redirectUri.find('?') == std::string::npos ? "?" : "&");
  url += "error=access_denied&error_description=" + formEncode("Pengguna menolak akses");
  if (request.state && !request.state->empty()) url += "&state=" + formEncode(*request.state);
  return url;
}

Task<Result<std::vector<AiConnection>>> loadAiConnections(ApiClient& api) {
  ApiResult answer = co_await api.apiResult("/oauth/connections");
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal memuat daftar koneksi."));
  // A missing `connections` key reads as an empty list and succeeds; a list that doesn't parse
  // fails as a whole.
  auto connections = fromJson<std::vector<AiConnection>>(answer.data.value("connections", Json::array()));
  if (!connections) co_return fail(ErrorCategory::Rejected, "Gagal memuat daftar koneksi.");
  co_return std::move(*connections);
}

Task<Result<std::string>> revokeAiConnection(ApiClient& api, std::string id, std::string clientName) {
  std::string path = "/oauth/connections/" + id;
  // An empty id would leave the path of the whole collection, so it is refused before a DELETE is
  // sent, as is an id that makes a path safeServicePath rejects.
  if (id.empty() || !safeServicePath(path)) co_return fail(ErrorCategory::NotFound, "Gagal mencabut koneksi.");
  ApiResult answer = co_await api.apiResult(std::move(path), adminRequest("DELETE"));
  if (!answer.ok) co_return std::unexpected(adminFailure(*answer.error, "Gagal mencabut koneksi."));
  co_return fmt::format("Koneksi {} dicabut", clientName);
}

}  // namespace lumbara
