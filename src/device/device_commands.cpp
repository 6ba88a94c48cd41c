/*
 * Registers the device commands: two work from their arguments alone, and the rest are registered
 * for the loop, against the status store or the open replica. The handlers hold references to both
 * stores, which must therefore outlive the table's use of them. Commands that change state are
 * marked ProgramOnly, with the exception of refreshDeviceToken, whose answer is first reduced to a
 * report without the token.
 */
#include "device/device_commands.hpp"

#include "device/credential.hpp"

namespace lumbara {

namespace {
// What the page learns of a refresh: everything but the new token.
struct RefreshReport {
  RefreshKind kind = RefreshKind::Failed;
  std::optional<wire::Role> role;
  std::optional<std::string> reason;
  std::optional<std::string> message;
  std::optional<ApiError> error;
  static constexpr std::string_view kRecordName = "RefreshReport";
  static constexpr auto fields() {
    return std::tuple{field("kind", &RefreshReport::kind), field("role", &RefreshReport::role),
                      field("reason", &RefreshReport::reason), field("message", &RefreshReport::message),
                      field("error", &RefreshReport::error)};
  }
};

Task<RefreshReport> refreshAndReport(DeviceStatusStore& status) {
  RefreshOutcome outcome = co_await status.refreshDeviceToken();
  // The values are given in the order RefreshReport declares its fields. A field added to the
  // outcome does not reach the page until it is added here too.
  co_return RefreshReport{outcome.kind, outcome.role, outcome.reason, outcome.message, outcome.error};
}
}  // namespace

void registerDeviceCommands(CommandTable& table, DeviceStatusStore& status, ReplicaStore& store) {
  table.pure("graceStatus", {"lastMeAt", "now"},
             [](std::optional<std::string> lastMeAt, std::string now) -> Result<GraceStatus> {
               // An unreadable `now` is refused as Invalid, while an unreadable lastMeAt is
               // accepted and gives the default GraceStatus.
               auto instant = parseInstant(now);
               if (!instant)
                 return fail(ErrorCategory::Invalid, fmt::format("`now`: \"{}\" is not an ISO-8601 instant", now));
               return graceStatus(lastMeAt, *instant);
             });
  table.pure("classifyRefusal", {"message"}, [](std::string message) { return classifyRefusal(message); });

  table.onLoop("getDeviceStatus", {}, [&status] { return status.get(); });
  table.onLoop("currentDeviceId", {}, [&status] { return status.currentDeviceId(); });
  table.onLoop(
      "clearDeviceBlock", {}, [&status] { status.clearDeviceBlock(); }, Caller::ProgramOnly);
  table.onLoop(
      "noteDeviceRefused", {"error"}, [&status](ApiError error) { return status.noteDeviceRefused(error); },
      Caller::ProgramOnly);
  table.onLoop(
      "hydrateDevice", {},
      [&status, &store]() -> Result<DeviceStatus> {
        // The handle is held for the whole handler, so the replica passed on stays open to use.
        // Without one the command fails and the status is left as it was.
        ReplicaHandle replica = store.getOpenReplica();
        if (!replica) return fail(ErrorCategory::Unavailable, std::string(NO_OPEN_REPLICA));
        status.hydrateDevice(*replica);
        return status.get();
      },
      Caller::ProgramOnly);
  table.onLoop(
      "noteServerContact", {},
      [&status, &store] {
        // With no open replica this passes null, and only the status in memory is stamped. The
        // temporary handle lasts until the call returns.
        status.noteServerContact(store.getOpenReplica().get());
        return status.get();
      },
      Caller::ProgramOnly);
  // No replica is passed along, so the refresh uses the one open when it begins.
  table.onLoop("refreshDeviceToken", {}, [&status] { return refreshAndReport(status); });

  table.onLoop("getDeviceId", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getDeviceId(tx); }); });
  table.onLoop("getDeviceSlot", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getDeviceSlot(tx); }); });
  table.onLoop("getLastMeAt", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getLastMeAt(tx); }); });
  // Without `at` the current time is stored. Only the replica is written; the status in memory
  // keeps its lastMeAt until it is next hydrated or stamped.
  table.onLoop(
      "touchLastMeAt", {"at?"},
      [&store](std::optional<std::string> at) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { touchLastMeAt(tx, at); });
      },
      Caller::ProgramOnly);
  table.onLoop("getPersistGranted", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getPersistGranted(tx); }); });
  table.onLoop(
      "setPersistGranted", {"granted"},
      [&store](bool granted) {
        return writeOpenReplica(store, [&](ReplicaTx& tx) { setPersistGranted(tx, granted); });
      },
      Caller::ProgramOnly);
}

}  // namespace lumbara
