/*
 * Binds the session's operations to named commands in a CommandTable. Many handlers simply forward
 * their arguments and hand back the value or Task they get; others add a step of their own, such
 * as wording a failure, checking that someone is signed in, or taking the role and user from the
 * current session. The session manager, replica store and key-value storage are captured by
 * reference, so they must outlive the table's handlers. The account-link and store-switch objects
 * are shared pointers, which the handlers keep alive themselves.
 */
#include "session/session_commands.hpp"

#include "base/clock.hpp"
#include "base/version.hpp"
#include "session/auth_forms.hpp"
#include "session/feature_flags.hpp"
#include "session/permissions.hpp"
#include "session/policy_snapshot.hpp"
#include "sync/outbox.hpp"
#include "sync/outbox_sheet.hpp"

namespace lumbara {

namespace {
// Awaits the attempt and passes a success through unchanged. A failure is rebuilt with the same
// category and detail, so callers can still branch on them, and only its message is replaced by
// what `text` returns. The attempt is taken by value so that this coroutine owns it while it is
// suspended.
Task<Result<void>> mapFailure(Task<Result<void>> attempt, std::string (*text)(const Error&)) {
  Result<void> done = co_await std::move(attempt);
  if (!done) co_return fail(done.error().category, text(done.error()), done.error().detail);
  co_return done;
}
// Wraps a failure found before any request in a Task, so a handler can return it where it would
// otherwise return a running attempt.
Task<Result<void>> failNow(std::string message) { co_return fail(ErrorCategory::Invalid, std::move(message)); }

// The view page's opening: the session's opening, with a failure worded by its status.
Task<ViewOpening> openViewLink(SessionManager& session, std::string code) {
  // Waits for both the code exchange and the resolution of the view, so the checks below see the
  // resulting state.
  Result<SessionState> started = co_await session.startImpersonation(std::move(code));
  ViewOpening opening;
  // A resolution without an error is not enough: the state must also be signed in and be a view.
  // An offline state, for example, leaves `opened` false and goes on to the wording below.
  opening.opened = started && started->authenticated() && started->impersonating;
  if (opening.opened) co_return opening;
  std::optional<int> status;
  if (!started) {
    // `find` is called only when the detail is an object; otherwise `found` is just a placeholder
    // that the next line never compares.
    const Json& detail = started.error().detail;
    auto found = detail.is_object() ? detail.find("status") : detail.end();
    // An integer status is kept as it is, including 0 for no network. A detail that is no object,
    // lacks the field or holds a non-integer counts as 500: {"status": 410} gives 410, {"status":
    // "410"} gives 500.
    status = detail.is_object() && found != detail.end() && found->is_number_integer() ? found->get<int>() : 500;
  } else if (started->status == session_status::OFFLINE) {
    // An offline state comes without an error, so it is given the same number that a failed
    // exchange carries for no network.
    status = 0;
  }
  // A view that ended while opening is worded by the closing page the window is sent to.
  if (status) opening.text = viewPageText(std::nullopt, status);
  // Read after the await, so it tells whether a view exists now, not when the opening began.
  opening.stillViewing = session.impersonation().has_value();
  co_return opening;
}
}  // namespace

// Each handler passes the store on at call time instead of holding a replica, since the open
// replica can change between calls.
void registerSessionCommands(CommandTable& table, ReplicaStore& store) {
  table.onLoop("getPolicySnapshot", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getPolicySnapshot(tx); }); });
  table.onLoop(
      "setPolicySnapshot", {"snapshot"},
      [&store](PolicySnapshot snapshot) {
        // The transaction borrows `snapshot` from this handler, so it must run before the handler
        // returns.
        return writeOpenReplica(store, [&](ReplicaTx& tx) { setPolicySnapshot(tx, snapshot); });
      },
      Caller::ProgramOnly);
  table.onLoop(
      "clearPolicySnapshot", {},
      [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearPolicySnapshot(tx); }); },
      Caller::ProgramOnly);
}

// The handlers hold references to `session` and `local` and read the session state anew on each
// call, so no command answers from a state captured at registration.
void registerSessionManagerCommands(CommandTable& table, SessionManager& session, KeyValueStorage& local) {
  table.onLoop("getSessionState", {}, [&session] { return session.state(); });
  table.onLoop("refresh", {}, [&session] { return session.refresh(); });
  // Starts the same resolution as "refresh" but answers at once. The resulting state is dropped
  // here because the session publishes it to its listeners.
  table.onLoop("notifySessionChanged", {},
               [&session] { session.loop().spawn(session.refresh(), [](SessionState) {}); });
  table.onLoop("reloadSession", {}, [&session] { return session.reloadSession(); });
  table.onLoop("useSession", {}, [&session]() -> Result<SessionInfo> {
    SessionState state = session.state();
    if (!state.authenticated())
      return fail(ErrorCategory::Invalid, "useSession() used outside the authenticated shell");
    // The dereference relies on the check above; keep the two together.
    return *state.session;
  });
  // SessionManager::signIn takes its strings by value, so the returned Task does not depend on
  // this handler's parameters.
  table.onLoop("signIn", {"email", "password"},
               [&session](std::string email, std::string password) { return session.signIn(email, password); });
  table.onLoop("signUp", {"fields"}, [&session](Json fields) { return session.signUp(fields); });
  table.onLoop("signOut", {}, [&session] { return session.signOut(); });
  table.onLoop("terminate", {}, [&session] { session.terminate(); });
  table.onLoop("markTourSeen", {}, [&session] { return session.markTourSeen(); });
  table.onLoop(
      "applyOnboarding", {"tenantId", "value"},
      [&session](std::string tenantId, Json value) { session.applyOnboarding(tenantId, value); }, Caller::ProgramOnly);
  table.onLoop(
      "applyMigrasi", {"tenantId", "value"},
      [&session](std::string tenantId, Json value) { session.applyMigrasi(tenantId, value); }, Caller::ProgramOnly);
  table.onLoop("markEmailVerified", {}, [&session] { session.markEmailVerified(); });
  table.onLoop("noteWindowAttention", {}, [&session] { session.noteWindowAttention(); });
  table.onLoop("startImpersonation", {"code"},
               [&session](std::string code) { return session.startImpersonation(code); });
  table.onLoop("endImpersonation", {"reason"}, [&session](std::string reason) { session.endImpersonation(reason); });
  // Unlike "startImpersonation", which returns the session's raw result, this answers a
  // ViewOpening whose failure text is ready to show.
  table.onLoop("openImpersonationLink", {"code"},
               [&session](std::string code) { return openViewLink(session, std::move(code)); });
  table.onLoop("getImpersonation", {}, [&session] { return session.impersonation(); });
  table.onLoop("sweepImpersonationReplicas", {}, [&session] { return session.sweepImpersonationReplicas(); });
  table.onLoop("viewBannerText", {"view"}, [](ReadOnlyView view) { return viewBannerText(view); });
  // A trailing "?" in an argument name goes with a std::optional parameter.
  table.onLoop("viewPageText", {"ended?", "failedStatus?"},
               [](std::optional<std::string> ended, std::optional<int> failedStatus) {
                 return viewPageText(ended, failedStatus);
               });
  // The permission checks judge the state the caller passes in, not the session manager's current
  // one.
  table.onLoop("can", {"state", "gate"}, [](SessionState state, PolicyGateSpec gate) { return can(state, gate); });
  table.onLoop("canModule", {"state", "prefix"},
               [](SessionState state, std::string prefix) { return canModule(state, prefix); });
  table.onLoop("canSeeCost", {"state"}, [](SessionState state) { return canSeeCost(state); });
  table.onLoop("getFeatureFlags", {}, [&local] { return featureFlags(local); });
  // The sheet "Antrean sinkron" for the signed-in user; discarding acts as that user.
  table.onLoop("loadOutboxSheet", {"recordId?"},
               [&session](std::optional<std::string> recordId) -> Result<OutboxSheet> {
                 auto replica = session.replicas().getOpenReplica();
                 // No store is open, for instance before the first sign-in, so there is no queue
                 // to read.
                 if (!replica) return fail(ErrorCategory::Unavailable, "Penyimpanan lokal belum terbuka");
                 SessionState state = session.state();
                 // The role is read only once the state is known to be authenticated; anyone else
                 // counts as not the owner.
                 bool owner = state.authenticated() && state.session->role == ROLE_OWNER;
                 return replica->read([&](ReplicaTx& tx) { return loadOutboxSheet(tx, recordId, owner, nowIso()); });
               });
  table.onLoop("discardFromQueue", {"recordId"}, [&session](std::string recordId) -> Result<Json> {
    auto replica = session.replicas().getOpenReplica();
    if (!replica) return fail(ErrorCategory::Unavailable, "Penyimpanan lokal belum terbuka");
    SessionState state = session.state();
    // Without a session the actor has an empty role and no user id. The identity comes from the
    // session, so a caller cannot name another user.
    OutboxActor actor{state.session ? state.session->role : std::string(),
                      state.session ? std::optional<std::string>(state.session->userId) : std::nullopt};
    return replica->write([&](ReplicaTx& tx) { return discardOutboxRecord(tx, recordId, actor); });
  });
  // The theme: terang (also for anything unknown), gelap or sistem.
  auto temaOf = [](std::optional<std::string> choice) {
    // An empty optional equals neither literal, so it falls through to "terang" and is never
    // dereferenced. "gelap" stays "gelap"; "biru" becomes "terang".
    return choice == "gelap" || choice == "sistem" ? *choice : std::string("terang");
  };
  // Normalised on reading as well, so an unknown stored value still yields one of the three
  // themes.
  table.onLoop("getTema", {}, [&local, temaOf] { return temaOf(local.getItem("lumbara.tema")); });
  table.onLoop("setTema", {"choice"}, [&local, temaOf](std::string choice) {
    // Normalised before storing, so the value handed to storage and the answer are the same.
    std::string tema = temaOf(choice);
    (void)local.setItem("lumbara.tema", tema);
    return tema;
  });
  // The sign-in and registration pages: their checks and the sentences their failures show.
  table.onLoop("submitSignIn", {"email", "password"}, [&session](std::string email, std::string password) {
    // Runs the same sign-in as "signIn"; only the failure message differs.
    return mapFailure(session.signIn(email, password), signInFailureText);
  });
  table.onLoop("registrationProblems", {"fields", "emailOnly"},
               [](Json fields, bool emailOnly) { return registrationProblems(fields, emailOnly); });
  table.onLoop("submitSignUp", {"fields"}, [&session](Json fields) -> Task<Result<void>> {
    auto problems = registrationProblems(fields, false);
    // Only the first problem is reported, and no request is made while one remains.
    if (!problems.empty()) return failNow(problems.front().message);
    return mapFailure(session.signUp(fields), signUpFailureText);
  });
  // Declares an event that carries a SessionState, not a command, so it has no arguments or
  // handler.
  table.event<SessionState>("session");
}

// Each handler copies the shared pointer, so `links` lives as long as any of these handlers does.
void registerAccountLinkCommands(CommandTable& table, std::shared_ptr<AccountLinks> links) {
  table.onLoop("verifyEmailLink", {"token?"},
               [links](std::optional<std::string> token) { return links->verifyEmailLink(token); });
  table.onLoop("resendVerification", {}, [links] { return links->resendVerification(); });
  table.onLoop("requestPasswordLink", {"email"},
               [links](std::string email) { return links->requestPasswordLink(email); });
  table.onLoop("setPasswordFromLink", {"token", "password", "repeat"},
               [links](std::string token, std::string password, std::string repeat) {
                 return links->setPasswordFromLink(token, password, repeat);
               });
}

// Ownership is shared as for the account links: the handlers keep the switcher alive after the
// caller drops its own pointer.
void registerStoreSwitchCommands(CommandTable& table, std::shared_ptr<StoreSwitcher> switcher) {
  table.onLoop("loadMyStores", {}, [switcher] { return switcher->loadMyStores(); });
  table.onLoop("switchStore", {"tenantId"},
               [switcher](std::string tenantId) { return switcher->switchStore(tenantId); });
  table.onLoop("addStore", {"name"}, [switcher](std::string name) { return switcher->addStore(name); });
  table.onLoop("openSampleStore", {}, [switcher]() { return switcher->openSampleStore(); });
  table.onLoop("sendPasswordLink", {}, [switcher] { return switcher->sendPasswordLink(); });
}

}  // namespace lumbara
