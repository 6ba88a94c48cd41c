/*
 * Turns what the service says about this version into one gate state, and that state into the
 * sheet or card shown to the user. Config answers and signals pass through free functions that
 * build the next state; AppGates stores and publishes it, and keeps in local storage which version
 * was put off. A background task asks for the config until a request succeeds, and a separate run
 * lets the host's updater install what it offers. A required update takes precedence over an
 * offered one throughout.
 */
#include "shell/app_gates.hpp"

#include <array>

#include <fmt/format.h>

#include "base/diagnostics.hpp"
#include "base/version.hpp"
#include "contract/service_contract.hpp"
#include "device/device_storage.hpp"

namespace lumbara {

namespace {

constexpr std::array<std::string_view, 5> PLATFORMS = {"web", "android", "desktop-windows", "desktop-macos",
                                                       "desktop-linux"};
constexpr std::string_view DISMISSED_KEY = "lumbara.update.dismissed";

// Treats empty text as absent, so that value_or in the view can supply the default message.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

}  // namespace

std::optional<AppConfigAnswer> parseAppConfig(const Json& answer) {
  // contains comes before the lookup, because operator[] on a const object must not be given a
  // missing key.
  if (!answer.is_object() || !answer.contains("gate") || !answer["gate"].is_object()) return std::nullopt;
  auto parsed = fromJson<AppConfigAnswer>(answer);
  if (!parsed) return std::nullopt;
  return *parsed;
}

AppGateState applyAppGate(AppGateState state, const AppConfigAnswer& answer, std::string_view clientPlatform) {
  const AppGate& gate = answer.gate;
  // A platform outside the list is replaced by the client's own, so the state carries only listed
  // names or that one.
  bool known = std::find(PLATFORMS.begin(), PLATFORMS.end(), gate.platform) != PLATFORMS.end();
  std::string platform = known ? gate.platform : std::string(clientPlatform);
  // Kept whole, because a later signal may lack fields that applyGateSignal then takes from here.
  state.gate = gate;
  if (answer.updateRequired)
    state.updateRequired =
        UpdateRequired{platform, gate.minVersion, gate.downloadUrl, gate.releaseNotesUrl, nonEmpty(gate.message)};
  else
    state.updateRequired.reset();
  // An answer with both flags set yields only the required update, so this function never leaves
  // both filled.
  if (answer.updateAvailable && !answer.updateRequired)
    state.updateAvailable = UpdateAvailable{platform, gate.currentVersion, gate.downloadUrl, gate.releaseNotesUrl};
  else
    state.updateAvailable.reset();
  return state;
}

AppGateState applyGateSignal(AppGateState state, const GateSignal& signal, std::string_view clientPlatform) {
  if (signal.kind != "update-required") return state;
  UpdateRequired required;
  required.platform = std::string(clientPlatform);
  // The signal's own values come first, then those of the last gate; with neither, the field stays
  // absent. If the signal carries only minVersion 2.0 and the stored gate has 1.8 and a download
  // address, the result is 2.0 with that address.
  required.minVersion = signal.minVersion ? signal.minVersion : (state.gate ? state.gate->minVersion : std::nullopt);
  required.downloadUrl =
      signal.downloadUrl ? signal.downloadUrl : (state.gate ? state.gate->downloadUrl : std::nullopt);
  if (state.gate) required.releaseNotesUrl = state.gate->releaseNotesUrl;
  required.message = nonEmpty(signal.message);
  state.updateRequired = required;
  state.updateAvailable.reset();
  return state;
}

std::optional<std::string> blockingGate(const AppGateState& state) {
  if (state.updateRequired) return "update-required";
  return std::nullopt;
}

AppGateView appGateViewOf(const AppGateState& state, std::string_view clientVersion, std::int64_t outstanding) {
  AppGateView view;
  view.blocking = blockingGate(state);
  if (state.updateRequired) {
    const UpdateRequired& required = *state.updateRequired;
    UpdateSheet sheet;
    sheet.title = "Perbarui aplikasi untuk melanjutkan";
    sheet.message = required.message.value_or(
        "Versi aplikasi ini sudah tidak didukung. Pasang versi terbaru untuk lanjut bekerja.");
    sheet.versionLine = fmt::format("Versi Anda {}", clientVersion);
    // For client 1.2.0 and minimum 1.4.0 the line reads "Versi Anda 1.2.0 · minimal 1.4.0";
    // without a minimum it ends after the client version.
    if (required.minVersion) sheet.versionLine += fmt::format(" · minimal {}", *required.minVersion);
    sheet.outboxLine = outstanding > 0 ? fmt::format(
                                             "{} transaksi masih menunggu terkirim — tetap terkirim otomatis "
                                             "selama perangkat terhubung.",
                                             outstanding)
                                       : "Semua transaksi di perangkat ini sudah terkirim.";
    sheet.action = "Perbarui sekarang";
    sheet.busyAction = "Memperbarui…";
    sheet.notesUrl = required.releaseNotesUrl;
    sheet.downloadUrl = required.downloadUrl;
    view.sheet = sheet;
  } else if (state.updateAvailable && !state.availableDismissed) {
    UpdateCard card;
    card.title = "Versi baru Lumbara tersedia";
    if (state.updateAvailable->currentVersion)
      card.title += fmt::format(" ({})", *state.updateAvailable->currentVersion);
    card.subline = "Transaksi yang belum sinkron tetap aman.";
    card.action = "Perbarui";
    card.downloadUrl = state.updateAvailable->downloadUrl;
    view.card = card;
  }
  return view;
}

// The sheet tells "none" apart from a failure, while the card has one sentence for both. An
// unknown result reads as a failure.
std::string updaterResultText(std::string_view result, bool onSheet) {
  if (onSheet) {
    if (result == "installed")
      return "Pembaruan terpasang. Tutup lalu buka lagi Lumbara bila belum terbuka ulang sendiri.";
    if (result == "none") return "Pembaruan belum tersedia di server unduhan. Coba lagi beberapa saat lagi.";
    return "Pembaruan otomatis gagal. Unduh versi terbaru secara manual.";
  }
  if (result == "installed") return "Pembaruan terpasang. Buka ulang Lumbara untuk memakainya.";
  return "Pembaruan otomatis belum berhasil — coba lagi nanti.";
}

AppGates::AppGates(EventLoop& loop, ApiClient& api, KeyValueStorage& local, HostCall updater, Publish publish)
    : loop_(loop), api_(api), local_(local), updater_(std::move(updater)), publish_(std::move(publish)) {}

Task<UpdaterRun> AppGates::runUpdater(bool onSheet) {
  UpdaterRun run;
  // Starting as failed means that a missing updater, a failed check or an unexpected answer needs
  // no assignment of its own.
  run.result = "failed";
  if (updater_) {
    HostCallAwaiter check{&loop_, &updater_, "check", Json::object()};
    Result<Json> offered = co_await check;
    // A null answer to the check means nothing is on offer. An object with rid is an offer, and
    // that rid is handed back in the install call.
    if (offered && offered->is_null()) {
      run.result = "none";
    } else if (offered && offered->is_object() && offered->contains("rid")) {
      Json args = Json::object();
      args["rid"] = (*offered)["rid"];
      args["onEvent"] = nullptr;
      HostCallAwaiter install{&loop_, &updater_, "download_and_install", std::move(args)};
      Result<Json> installed = co_await install;
      if (installed)
        run.result = "installed";
      else
        diag::warn("[app-config]", "desktop updater failed: {}", installed.error().message);
    } else {
      diag::warn("[app-config]", "desktop updater failed: {}", offered ? offered->dump() : offered.error().message);
    }
  }
  run.text = updaterResultText(run.result, onSheet);
  if (run.result != "installed") {
    // Read only after the host calls, since the state may have changed while they were awaited.
    AppGateState current = state();
    if (current.updateRequired)
      run.downloadUrl = current.updateRequired->downloadUrl;
    else if (current.updateAvailable)
      run.downloadUrl = current.updateAvailable->downloadUrl;
  }
  co_return run;
}

// state_ itself never carries the dismissed flag; it is worked out on each call by comparing the
// stored version with the one offered. After 2.1 was put off, an offer of 2.2 no longer matches
// and the card returns.
AppGateState AppGates::state() const {
  CHECK_SEQUENCE(sequence_);
  AppGateState shown = state_;
  auto dismissed = local_.getItem(DISMISSED_KEY);
  shown.availableDismissed =
      shown.updateAvailable && dismissed && *dismissed == shown.updateAvailable->currentVersion.value_or("");
  return shown;
}

void AppGates::changed(AppGateState next) {
  // Taken before the move, so the log line appears only when a required update begins, not each
  // time it is repeated.
  bool wasRequired = state_.updateRequired.has_value();
  state_ = std::move(next);
  if (!wasRequired && state_.updateRequired)
    diag::info("[app-config]", "update.forced platform={} minVersion={}", state_.updateRequired->platform,
               state_.updateRequired->minVersion.value_or("-"));
  // Publishes state() and not state_, so that the listener gets the dismissed flag too.
  if (publish_) publish_(state());
}

void AppGates::apply(const AppConfigAnswer& answer) {
  CHECK_SEQUENCE(sequence_);
  changed(applyAppGate(state_, answer, CLIENT_PLATFORM));
}

void AppGates::applySignal(const GateSignal& signal) {
  CHECK_SEQUENCE(sequence_);
  // Other kinds stop here: applyGateSignal would hand the state back unchanged, but changed would
  // still publish it.
  if (signal.kind == "update-required") changed(applyGateSignal(state_, signal, CLIENT_PLATFORM));
}

void AppGates::dismissAvailable() {
  CHECK_SEQUENCE(sequence_);
  if (!state_.updateAvailable) return;
  (void)local_.setItem(DISMISSED_KEY, state_.updateAvailable->currentVersion.value_or(""));
  // state_ is the same as before, but the flag derived in state() may not be, so the listener is
  // told.
  if (publish_) publish_(state());
}

Task<bool> AppGates::refreshAppConfig() {
  ApiOptions options;
  options.query = {{"platform", std::string(CLIENT_PLATFORM)}, {"version", std::string(CLIENT_VERSION)}};
  options.token = "";
  options.sendDeviceId = false;
  ApiResult answer = co_await api_.apiResult(std::string(contract::APP_CONFIG), std::move(options));
  if (!answer.ok) co_return false;
  auto parsed = parseAppConfig(answer.data);
  if (parsed) apply(*parsed);
  // True means the request succeeded, even when parseAppConfig turned the body down; that ends the
  // retries and leaves the state as it is.
  co_return true;
}

Task<void> AppGates::refreshUntilAnswered() {
  while (true) {
    bool answered = co_await refreshAppConfig();
    if (answered) break;
    // A false result from sleep ends the loop without another request.
    bool waited = co_await loop_.sleep(std::chrono::minutes(1));
    if (!waited) break;
  }
  // Lets a later startRefreshing spawn a new run.
  refreshing_ = false;
}

void AppGates::startRefreshing() {
  CHECK_SEQUENCE(sequence_);
  if (refreshing_) return;
  // Set before spawning, so further calls while a run is under way do not start a second one.
  refreshing_ = true;
  loop_.spawn(refreshUntilAnswered());
}

}  // namespace lumbara
