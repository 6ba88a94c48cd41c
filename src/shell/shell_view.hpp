#pragma once
// What the app shell shows, decided in one place: the first match of a spinner while the session
// resolves, the sign-in page, the notice that the service cannot be reached, the lock after seven
// days without contact (only for a session rebuilt from the cache), else the shell, with the offline
// warning from day 5 unless dismissed for these days.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records.hpp"
#include "device/device_status.hpp"
#include "session/session_state.hpp"

namespace lumbara {

inline constexpr std::string_view GRACE_NOTICE_DISMISSED_KEY = "lumbara.grace-notice-dismissed";

struct ShellNotice {
  std::string title;
  std::string body;
  static constexpr std::string_view kRecordName = "ShellNotice";
  static constexpr auto fields() {
    return std::tuple{field("title", &ShellNotice::title), field("body", &ShellNotice::body)};
  }
};

struct ShellView {
  std::string view;                         // loading, login, offline, locked, shell
  std::optional<ShellNotice> notice;        // offline and locked
  std::optional<ShellNotice> graceWarning;  // shell: shown on the dashboard
  GraceStatus grace;
  std::int64_t outstanding = 0;
  static constexpr std::string_view kRecordName = "ShellView";
  static constexpr auto fields() {
    return std::tuple{field("view", &ShellView::view), field("notice", &ShellView::notice),
                      field("graceWarning", &ShellView::graceWarning), field("grace", &ShellView::grace),
                      field("outstanding", &ShellView::outstanding)};
  }
};

// `dismissedAt`: the days offline stored when the warning was last closed.
ShellView shellViewFor(const SessionState& state, const GraceStatus& grace, std::int64_t outstanding,
                       std::optional<std::int64_t> dismissedAt);

}  // namespace lumbara
