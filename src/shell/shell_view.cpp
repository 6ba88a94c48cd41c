/*
 * Turns the session state, the offline grace status and two stored numbers into the one screen the
 * shell shows. The branches run from least to most resolved session, and the first match wins. The
 * result always carries the grace status and the outstanding count, whichever branch is taken.
 */
#include "shell/shell_view.hpp"

#include <fmt/format.h>

namespace lumbara {

ShellView shellViewFor(const SessionState& state, const GraceStatus& grace, std::int64_t outstanding,
                       std::optional<std::int64_t> dismissedAt) {
  ShellView view;
  view.grace = grace;
  view.outstanding = outstanding;
  if (state.status == session_status::LOADING) {
    view.view = "loading";
  } else if (state.status == session_status::ANONYMOUS) {
    view.view = "login";
  } else if (state.status == session_status::OFFLINE) {
    view.view = "offline";
    // "no-replica" gets its own text because the device holds no shop data yet and needs a
    // connection for its first copy.
    view.notice = ShellNotice{
        "Tidak dapat menghubungi server",
        state.reason == "no-replica"
            ? "Anda masih masuk, tetapi perangkat ini belum pernah menyalin data toko — sinkronisasi pertama butuh "
              "koneksi. Periksa koneksi, lalu coba lagi."
            : "Anda masih masuk — periksa koneksi, lalu coba lagi."};
  } else if (state.source == "cache" && grace.locked) {
    // Both conditions are needed: a session that did not come from the cache goes on to the shell
    // even when the grace status says locked.
    view.view = "locked";
    std::string body = fmt::format(
        "Aplikasi sudah {} hari tanpa terhubung ke server. Sambungkan ke internet lalu masuk lagi.", GRACE_DAYS);
    body += outstanding > 0
                ? fmt::format("\n{} catatan yang belum tersinkron tetap tersimpan di perangkat ini.", outstanding)
                : std::string("\nSemua catatan di perangkat ini tetap tersimpan.");
    body += " Tidak ada transaksi yang hilang — begitu Anda terhubung dan masuk lagi, semuanya terkirim otomatis.";
    view.notice = ShellNotice{"Masuk ulang diperlukan", body};
  } else {
    view.view = "shell";
    // A dismissal covers the day count it was made at and lower ones. Dismissed at 5, the warning
    // stays hidden at 5 and shows again at 6, since 6 <= 5 is false.
    if (grace.warn && !grace.locked && !(dismissedAt && grace.daysOffline <= *dismissedAt)) {
      // Zero days left reads as "today" instead of "in 0 days".
      std::string title = grace.daysLeft == 0 ? std::string("Masuk ulang diperlukan hari ini")
                                              : fmt::format("Masuk ulang diperlukan dalam {} hari", grace.daysLeft);
      std::string body =
          fmt::format("Perangkat ini sudah {} hari tidak terhubung ke server. Sambungkan ke internet, lalu masuk lagi.",
                      grace.daysOffline);
      if (outstanding > 0)
        body += fmt::format(" {} catatan yang belum tersinkron tetap tersimpan dan akan terkirim.", outstanding);
      view.graceWarning = ShellNotice{title, body};
    }
  }
  return view;
}

}  // namespace lumbara
