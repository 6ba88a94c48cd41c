/*
 * Carries a read-only view from its token to its clean-up. A view is built from token claims or
 * from the exchange's answer, then kept as JSON in session storage and listed in a registry in
 * local storage. `viewsToSweep` sets that registry against the databases on the device and names
 * what may go, but deletes nothing itself. The text functions at the end turn a view, or the way
 * it ended, into what the user reads. Stored text is parsed without exceptions, so a damaged entry
 * reads as absent.
 */
#include "session/read_only_view.hpp"

#include <algorithm>
#include <set>

#include "contract/token_claims.hpp"

namespace lumbara {

namespace {

constexpr std::string_view NO_VIEW_ACCESS = "Server tidak memberi akses lihat-saja.";

// A missing key, a value of another type and a non-object all give empty text, so callers need one
// test before they fall back to another source.
std::string textOf(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::string instantOfSeconds(const Json& claims) {
  auto exp = claims.is_object() ? claims.find("exp") : claims.end();
  if (!claims.is_object() || exp == claims.end() || !exp->is_number()) return {};
  // Reading as double accepts whole and fractional numbers; the fraction is cut, so 1796000000.7
  // becomes 1796000000.
  auto seconds = static_cast<std::int64_t>(exp->get<double>());
  return isoInstant(Instant(std::chrono::seconds(seconds)));
}

}  // namespace

std::string viewNamespace(std::string_view sessionId) {
  return std::string(VIEW_NAMESPACE_PREFIX) + std::string(sessionId);
}

std::optional<ReadOnlyView> viewFromToken(std::string_view token) {
  if (!isReadOnlyToken(token)) return std::nullopt;
  Json claims = tokenClaims(token);
  // `by` stays empty here: only the exchange's answer is read for who opened the view.
  ReadOnlyView view{textOf(claims, "imp"), textOf(claims, "tid"), "", instantOfSeconds(claims)};
  // Session and store are required, the expiry is not: a token without `exp` gives a view with an
  // empty `expiresAt`.
  if (view.sessionId.empty() || view.tenantId.empty()) return std::nullopt;
  return view;
}

Result<ViewExchange> readViewExchange(const Json& answer) {
  std::string token = textOf(answer, "token");
  // Checked before the other fields, so an answer that names a session and store is still refused
  // when its token may write.
  if (token.empty() || !isReadOnlyToken(token))
    return fail(ErrorCategory::Rejected, std::string(NO_VIEW_ACCESS), Json{{"status", 500}});
  Json claims = tokenClaims(token);
  // Indexing a const object needs an existing key, hence the test; without one the null value
  // makes each `textOf` below return empty.
  Json session = answer.is_object() && answer.contains("impersonation") ? answer["impersonation"] : Json();
  ReadOnlyView view;
  view.sessionId = textOf(session, "sessionId");
  // Each field falls back on its own: a token for "v1" and "t1" with only tenantId "t2" beside it
  // gives view "v1" of store "t2".
  if (view.sessionId.empty()) view.sessionId = textOf(claims, "imp");
  view.tenantId = textOf(answer, "tenantId");
  if (view.tenantId.empty()) view.tenantId = textOf(claims, "tid");
  if (view.sessionId.empty() || view.tenantId.empty())
    return fail(ErrorCategory::Rejected, std::string(NO_VIEW_ACCESS), Json{{"status", 500}});
  view.by = textOf(session, "by");
  // The session's expiry comes first, then the answer's, then the token's `exp`. If all three are
  // missing it stays empty, which is no failure.
  view.expiresAt = textOf(session, "expiresAt");
  if (view.expiresAt.empty()) view.expiresAt = textOf(answer, "expiresAt");
  if (view.expiresAt.empty()) view.expiresAt = instantOfSeconds(claims);
  return ViewExchange{std::move(token), std::move(view)};
}

std::optional<ReadOnlyView> loadStoredView(KeyValueStorage& session) {
  auto text = session.getItem(storage_keys::IMPERSONATION_SESSION);
  if (!text) return std::nullopt;
  Json parsed = Json::parse(*text, nullptr, false);
  auto view = fromJson<ReadOnlyView>(parsed);
  if (!view || view->sessionId.empty()) return std::nullopt;
  return *view;
}

void storeView(KeyValueStorage& session, const ReadOnlyView& view) {
  (void)session.setItem(storage_keys::IMPERSONATION_SESSION, toJson(view).dump());
}

void forgetStoredView(KeyValueStorage& session) { session.removeItem(storage_keys::IMPERSONATION_SESSION); }

std::vector<ViewLook> loadViewLooks(KeyValueStorage& local) {
  std::vector<ViewLook> looks;
  auto text = local.getItem(storage_keys::IMPERSONATION_LOOKS);
  if (!text) return looks;
  Json parsed = Json::parse(*text, nullptr, false);
  if (!parsed.is_array()) return looks;
  for (const Json& entry : parsed) {
    // One damaged entry does not hide the others from the sweep.
    if (auto look = fromJson<ViewLook>(entry); look && !look->sessionId.empty()) looks.push_back(*look);
  }
  return looks;
}

namespace {
void saveLooks(KeyValueStorage& local, const std::vector<ViewLook>& looks) {
  // An empty registry is a missing key, not a stored "[]".
  if (looks.empty()) return local.removeItem(storage_keys::IMPERSONATION_LOOKS);
  Json array = Json::array();
  for (const auto& look : looks) array.push_back(toJson(look));
  (void)local.setItem(storage_keys::IMPERSONATION_LOOKS, array.dump());
}
}  // namespace

// The whole list is read and written back, so entries that `loadViewLooks` skipped as damaged
// disappear from storage here.
void registerViewLook(KeyValueStorage& local, const ReadOnlyView& view) {
  auto looks = loadViewLooks(local);
  // Removing first keeps one entry per session; a view registered again moves to the end with its
  // new expiry.
  std::erase_if(looks, [&](const ViewLook& look) { return look.sessionId == view.sessionId; });
  looks.push_back(ViewLook{view.sessionId, view.tenantId, view.expiresAt});
  saveLooks(local, looks);
}

void unregisterViewLook(KeyValueStorage& local, std::string_view sessionId) {
  auto looks = loadViewLooks(local);
  auto before = looks.size();
  std::erase_if(looks, [&](const ViewLook& look) { return look.sessionId == sessionId; });
  if (looks.size() != before) saveLooks(local, looks);
}

std::vector<std::string> viewsToSweep(const std::vector<ViewLook>& looks, const std::vector<std::string>& databases,
                                      const std::optional<std::string>& ownSessionId, Instant now) {
  // The sets merge an id found in both the registry and the databases, and give the result in
  // sorted order.
  std::set<std::string> candidates;
  std::set<std::string> inUse;
  for (const auto& look : looks) {
    candidates.insert(look.sessionId);
    auto expires = parseInstant(look.expiresAt);
    // An expiry that is empty, unreadable or equal to `now` does not mark the view as in use, so
    // such an entry can be swept.
    if (expires && *expires > now) inUse.insert(look.sessionId);
  }
  // "imp-v1" yields "v1" even if no registry entry exists; a database without the prefix does not
  // become a candidate.
  for (const auto& ns : databases)
    if (ns.starts_with(VIEW_NAMESPACE_PREFIX)) candidates.insert(ns.substr(VIEW_NAMESPACE_PREFIX.size()));
  std::vector<std::string> sweep;
  // Without a view of its own the window passes nullopt, which differs from each id and so spares
  // none.
  for (const auto& id : candidates)
    if (id != ownSessionId && !inUse.contains(id)) sweep.push_back(id);
  return sweep;
}

std::string viewBannerText(const ReadOnlyView& view) {
  std::string text = "Mode lihat saja";
  if (!view.by.empty()) text += " · dibuka oleh " + view.by;
  if (auto expires = parseInstant(view.expiresAt)) {
    std::string clock = localClock(*expires);
    // A clock written as 09.05 is shown as 09:05.
    std::replace(clock.begin(), clock.end(), '.', ':');
    text += " · berakhir " + clock;
  }
  return text;
}

std::string viewPageText(const std::optional<std::string>& ended, std::optional<int> failedStatus) {
  if (ended) {
    // Reasons other than expired and refused, unknown ones included, get the text for leaving by
    // choice. An ended view takes precedence over a failed status.
    std::string_view first = *ended == view_end::EXPIRED
                                 ? "Waktu sesi lihat saja sudah habis, atau sesinya diakhiri dari Menara."
                             : *ended == view_end::REFUSED ? "Server menolak sesi lihat saja ini."
                                                           : "Anda sudah keluar dari mode lihat saja.";
    return std::string(first) + " Data toko yang dilihat sudah dihapus dari perangkat ini.";
  }
  if (!failedStatus) return "Tautan lihat saja tidak lengkap. Buka lagi dari Menara.";
  if (*failedStatus == 0) return "Tidak dapat menghubungi server. Periksa koneksi lalu buka tautannya lagi.";
  if (*failedStatus == 401)
    return "Tautan lihat saja tidak berlaku: sudah dipakai, sudah lewat 2 menit, atau sesinya sudah diakhiri. "
           "Minta tautan baru dari Menara.";
  return "Mode lihat saja tidak dapat dibuka. Minta tautan baru dari Menara.";
}

}  // namespace lumbara
