/*
 * Registers the commands through which the pages reach the shell, the update gate and the tour.
 * The handlers keep no state: each reads the session, the gates, the open replica or local storage
 * when called, and hands the values to the functions that decide what to show. The objects are
 * captured by reference, so they must outlive the table.
 */
#include "shell/shell_commands.hpp"

#include <cstdlib>

#include "base/version.hpp"
#include "shell/product_tour.hpp"
#include "shell/shell_view.hpp"
#include "sync/outbox.hpp"

namespace lumbara {

void registerShellCommands(CommandTable& table, AppGates& gates, SessionManager& session, KeyValueStorage& local) {
  table.onLoop("getShellView", {}, [&session, &local] {
    // Must run before session.state() is read below, so that the view reflects the limit as just
    // rechecked.
    session.recheckOfflineLimit();
    // Stays 0 when no replica is open or the count cannot be read, so the view is still returned.
    std::int64_t outstanding = 0;
    if (auto replica = session.replicas().getOpenReplica())
      if (auto counted = replica->read([](ReplicaTx& tx) { return outstandingCount(tx); })) outstanding = *counted;
    std::optional<std::int64_t> dismissed;
    if (auto text = local.getItem(GRACE_NOTICE_DISMISSED_KEY)) {
      char* end = nullptr;
      long long days = std::strtoll(text->c_str(), &end, 10);
      // Accepts the stored text only if all of it is a number: "5" counts as a dismissal at five
      // days, while "5x" or an empty text counts as none and lets the warning show.
      if (end && *end == '\0' && !text->empty()) dismissed = days;
    }
    return shellViewFor(session.state(), session.device().get().grace(), outstanding, dismissed);
  });
  // Stores the number of days offline, not a flag, so the warning returns once the count grows
  // past it.
  table.onLoop("dismissGraceNotice", {}, [&session, &local] {
    (void)local.setItem(GRACE_NOTICE_DISMISSED_KEY, std::to_string(session.device().get().grace().daysOffline));
  });

  table.pure("parseAppConfig", {"answer"}, [](Json answer) { return parseAppConfig(answer); });
  table.pure("blockingGate", {"state"}, [](AppGateState state) { return blockingGate(state); });
  table.onLoop("getAppGateState", {}, [&gates] { return gates.state(); });
  table.onLoop(
      "applyAppGate", {"answer"},
      [&gates](AppConfigAnswer answer) {
        gates.apply(answer);
        return gates.state();
      },
      Caller::ProgramOnly);
  table.onLoop("refreshAppConfig", {}, [&gates] { return gates.refreshAppConfig(); });
  table.onLoop("appGateView", {}, [&gates, &session] {
    std::int64_t outstanding = 0;
    if (auto replica = session.replicas().getOpenReplica())
      if (auto counted = replica->read([](ReplicaTx& tx) { return outstandingCount(tx); })) outstanding = *counted;
    return appGateViewOf(gates.state(), CLIENT_VERSION, outstanding);
  });
  table.onLoop("productTourView", {"path"}, [&gates, &session](std::string path) {
    SessionState state = session.state();
    // Only `view` is used from this result, and neither the outstanding count nor the dismissal
    // affects it, so 0 and nullopt will do.
    ShellView shell = shellViewFor(state, session.device().get().grace(), 0, std::nullopt);
    bool updateRequired = blockingGate(gates.state()).has_value();
    return productTourViewFor(state, shell.view, updateRequired, path);
  });
  table.onLoop("dismissAppUpdate", {}, [&gates] { gates.dismissAvailable(); });
  table.onLoop("runAppUpdate", {"onSheet"}, [&gates](bool onSheet) { return gates.runUpdater(onSheet); });
  table.event<AppGateState>("app-gates");
}

}  // namespace lumbara
