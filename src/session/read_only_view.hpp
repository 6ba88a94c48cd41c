#pragma once
// A read-only view: support staff look at a store's data from a one-time link, with a token that
// reads and never writes. The view lives in this window's session storage and in a database of its
// own (`lumbara-imp-{sessionId}`), never in the store's own; a registry in local storage lets any
// window delete what a closed window left behind.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/clock.hpp"
#include "base/error.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "device/device_storage.hpp"

namespace lumbara {

namespace storage_keys {
inline constexpr std::string_view IMPERSONATION_SESSION = "lumbara.impersonation.session";  // session storage
inline constexpr std::string_view IMPERSONATION_LOOKS = "lumbara.impersonation.looks";      // local storage
}  // namespace storage_keys

inline constexpr std::string_view VIEW_NAMESPACE_PREFIX = "imp-";

namespace view_end {
inline constexpr std::string_view BY_USER = "keluar";
inline constexpr std::string_view EXPIRED = "berakhir";
inline constexpr std::string_view REFUSED = "ditolak";
}  // namespace view_end

struct ReadOnlyView {
  std::string sessionId;
  std::string tenantId;
  std::string by;
  std::string expiresAt;  // instant; empty when unknown
  static constexpr std::string_view kRecordName = "ReadOnlyView";
  static constexpr auto fields() {
    return std::tuple{field("sessionId", &ReadOnlyView::sessionId), field("tenantId", &ReadOnlyView::tenantId),
                      fieldOr("by", &ReadOnlyView::by), fieldOr("expiresAt", &ReadOnlyView::expiresAt)};
  }
};

// What the window is told when its view ends.
struct ViewEnded {
  std::string reason;
  static constexpr std::string_view kRecordName = "ViewEnded";
  static constexpr auto fields() { return std::tuple{field("reason", &ViewEnded::reason)}; }
};

// How opening a link went, for the view page: opened, or the text to show and whether this window
// still holds a view to go back to.
struct ViewOpening {
  bool opened = false;
  std::optional<std::string> text;
  bool stillViewing = false;
  static constexpr std::string_view kRecordName = "ViewOpening";
  static constexpr auto fields() {
    return std::tuple{field("opened", &ViewOpening::opened), field("text", &ViewOpening::text),
                      field("stillViewing", &ViewOpening::stillViewing)};
  }
};

// One entry of the registry of views opened in any window.
struct ViewLook {
  std::string sessionId;
  std::string tenantId;
  std::string expiresAt;
  static constexpr std::string_view kRecordName = "ViewLook";
  static constexpr auto fields() {
    return std::tuple{field("sessionId", &ViewLook::sessionId), fieldOr("tenantId", &ViewLook::tenantId),
                      fieldOr("expiresAt", &ViewLook::expiresAt)};
  }
};

// The replica namespace of a view.
std::string viewNamespace(std::string_view sessionId);

// The view a read-only token names (`imp`, `tid`, `exp`); nullopt for any other token.
std::optional<ReadOnlyView> viewFromToken(std::string_view token);

struct ViewExchange {
  std::string token;
  ReadOnlyView view;
};
// The exchange's answer: a read-only token, the view's session and store (the answer's, else the
// token's), who opened it and until when. Anything less fails with status 500.
Result<ViewExchange> readViewExchange(const Json& answer);

// This window's view (session storage); an unreadable entry reads as none.
std::optional<ReadOnlyView> loadStoredView(KeyValueStorage& session);
void storeView(KeyValueStorage& session, const ReadOnlyView& view);
void forgetStoredView(KeyValueStorage& session);

std::vector<ViewLook> loadViewLooks(KeyValueStorage& local);
// Adds or replaces the view's entry.
void registerViewLook(KeyValueStorage& local, const ReadOnlyView& view);
void unregisterViewLook(KeyValueStorage& local, std::string_view sessionId);

// The views to delete: every registered one and every view database on the device, except this
// window's own and those whose registered expiry lies after `now` (another window still uses them).
std::vector<std::string> viewsToSweep(const std::vector<ViewLook>& looks, const std::vector<std::string>& databases,
                                      const std::optional<std::string>& ownSessionId, Instant now);

// The banner over every page while a view is open.
std::string viewBannerText(const ReadOnlyView& view);

// What the view page says: after a view ended (`selesai`), after an opening failed with a status
// (0 = no network), or when the link carried neither.
std::string viewPageText(const std::optional<std::string>& ended, std::optional<int> failedStatus);

}  // namespace lumbara
