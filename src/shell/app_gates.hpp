#pragma once
// The update gate: whether the service still accepts this version (a required update covers every
// page) and whether a newer one is offered (a card the user may put off until another version).
// Fed by GET /app/config, the `appGate` of every pull answer and every 426 answer.
#include <functional>
#include <optional>
#include <string>

#include "base/event_loop.hpp"
#include "base/host_call.hpp"
#include "base/json.hpp"
#include "base/records.hpp"
#include "base/sequence_checker.hpp"
#include "net/api_client.hpp"

namespace lumbara {

class KeyValueStorage;

inline constexpr std::string_view CLIENT_PLATFORM = "desktop-linux";

struct AppGate {
  bool forceUpdate = false;
  std::string platform;
  std::optional<std::string> currentVersion, minVersion, releaseNotesUrl, downloadUrl;
  std::string message;
  std::optional<std::string> product, serverTime;
  static constexpr std::string_view kRecordName = "AppGate";
  static constexpr auto fields() {
    return std::tuple{field("forceUpdate", &AppGate::forceUpdate),
                      field("platform", &AppGate::platform),
                      field("currentVersion", &AppGate::currentVersion),
                      field("minVersion", &AppGate::minVersion),
                      field("releaseNotesUrl", &AppGate::releaseNotesUrl),
                      field("downloadUrl", &AppGate::downloadUrl),
                      field("message", &AppGate::message),
                      field("product", &AppGate::product),
                      field("serverTime", &AppGate::serverTime)};
  }
};

struct AppConfigAnswer {
  bool updateRequired = false, updateAvailable = false;
  AppGate gate;
  static constexpr std::string_view kRecordName = "AppConfigAnswer";
  static constexpr auto fields() {
    return std::tuple{field("updateRequired", &AppConfigAnswer::updateRequired),
                      field("updateAvailable", &AppConfigAnswer::updateAvailable),
                      field("gate", &AppConfigAnswer::gate)};
  }
};

struct UpdateRequired {
  std::string platform;
  std::optional<std::string> minVersion, downloadUrl, releaseNotesUrl, message;
  static constexpr std::string_view kRecordName = "UpdateRequired";
  static constexpr auto fields() {
    return std::tuple{field("platform", &UpdateRequired::platform), field("minVersion", &UpdateRequired::minVersion),
                      field("downloadUrl", &UpdateRequired::downloadUrl),
                      field("releaseNotesUrl", &UpdateRequired::releaseNotesUrl),
                      field("message", &UpdateRequired::message)};
  }
};

struct UpdateAvailable {
  std::string platform;
  std::optional<std::string> currentVersion, downloadUrl, releaseNotesUrl;
  static constexpr std::string_view kRecordName = "UpdateAvailable";
  static constexpr auto fields() {
    return std::tuple{field("platform", &UpdateAvailable::platform),
                      field("currentVersion", &UpdateAvailable::currentVersion),
                      field("downloadUrl", &UpdateAvailable::downloadUrl),
                      field("releaseNotesUrl", &UpdateAvailable::releaseNotesUrl)};
  }
};

struct AppGateState {
  std::optional<AppGate> gate;
  std::optional<UpdateRequired> updateRequired;
  std::optional<UpdateAvailable> updateAvailable;
  // Not of the gate itself: whether the card was put off ("Nanti") for the version offered now.
  bool availableDismissed = false;
  static constexpr std::string_view kRecordName = "AppGateState";
  static constexpr auto fields() {
    return std::tuple{field("gate", &AppGateState::gate), field("updateRequired", &AppGateState::updateRequired),
                      field("updateAvailable", &AppGateState::updateAvailable),
                      fieldOr("availableDismissed", &AppGateState::availableDismissed)};
  }
};

// What the page shows: the sheet while an update is required, else the card while one is offered
// and not put off.
struct UpdateSheet {
  std::string title, message, versionLine, outboxLine, action, busyAction;
  std::optional<std::string> notesUrl, downloadUrl;
  static constexpr std::string_view kRecordName = "UpdateSheet";
  static constexpr auto fields() {
    return std::tuple{field("title", &UpdateSheet::title),
                      field("message", &UpdateSheet::message),
                      field("versionLine", &UpdateSheet::versionLine),
                      field("outboxLine", &UpdateSheet::outboxLine),
                      field("action", &UpdateSheet::action),
                      field("busyAction", &UpdateSheet::busyAction),
                      field("notesUrl", &UpdateSheet::notesUrl),
                      field("downloadUrl", &UpdateSheet::downloadUrl)};
  }
};
struct UpdateCard {
  std::string title, subline, action;
  std::optional<std::string> downloadUrl;
  static constexpr std::string_view kRecordName = "UpdateCard";
  static constexpr auto fields() {
    return std::tuple{field("title", &UpdateCard::title), field("subline", &UpdateCard::subline),
                      field("action", &UpdateCard::action), field("downloadUrl", &UpdateCard::downloadUrl)};
  }
};
struct AppGateView {
  std::optional<std::string> blocking;
  std::optional<UpdateSheet> sheet;
  std::optional<UpdateCard> card;
  static constexpr std::string_view kRecordName = "AppGateView";
  static constexpr auto fields() {
    return std::tuple{field("blocking", &AppGateView::blocking), field("sheet", &AppGateView::sheet),
                      field("card", &AppGateView::card)};
  }
};
AppGateView appGateViewOf(const AppGateState& state, std::string_view clientVersion, std::int64_t outstanding);

// The updater's run: "installed", "none" or "failed", with what the sheet or the card says.
struct UpdaterRun {
  std::string result, text;
  std::optional<std::string> downloadUrl;  // "Unduh versi terbaru", after none or failed
  static constexpr std::string_view kRecordName = "UpdaterRun";
  static constexpr auto fields() {
    return std::tuple{field("result", &UpdaterRun::result), field("text", &UpdaterRun::text),
                      field("downloadUrl", &UpdaterRun::downloadUrl)};
  }
};
std::string updaterResultText(std::string_view result, bool onSheet);

// A message for the page's toasts (one id: a later one replaces the earlier).
struct CoreToast {
  std::string id, message;
  static constexpr std::string_view kRecordName = "CoreToast";
  static constexpr auto fields() {
    return std::tuple{field("id", &CoreToast::id), field("message", &CoreToast::message)};
  }
};

// Only the accepted shape: anything else answers none (and is ignored).
std::optional<AppConfigAnswer> parseAppConfig(const Json& answer);
AppGateState applyAppGate(AppGateState state, const AppConfigAnswer& answer, std::string_view clientPlatform);
AppGateState applyGateSignal(AppGateState state, const GateSignal& signal, std::string_view clientPlatform);
// "update-required" while an update is required, else none.
std::optional<std::string> blockingGate(const AppGateState& state);

class AppGates {
 public:
  using Publish = std::function<void(const AppGateState&)>;
  AppGates(EventLoop& loop, ApiClient& api, KeyValueStorage& local, HostCall updater, Publish publish);

  AppGateState state() const;
  void apply(const AppConfigAnswer& answer);
  void applySignal(const GateSignal& signal);
  // GET /app/config; until one answers, tried again every minute.
  Task<bool> refreshAppConfig();
  void startRefreshing();
  // "Nanti": the card stays hidden until another version is offered.
  void dismissAvailable();
  // The host's updater: check, then download and install what it offers.
  Task<UpdaterRun> runUpdater(bool onSheet);

 private:
  void changed(AppGateState next);
  Task<void> refreshUntilAnswered();

  EventLoop& loop_;
  ApiClient& api_;
  KeyValueStorage& local_;
  HostCall updater_;
  Publish publish_;
  AppGateState state_;
  bool refreshing_ = false;
  SequenceChecker sequence_;
};

}  // namespace lumbara
