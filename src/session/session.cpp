/*
 * Works out who is signed in and keeps that state for its listeners. A refresh takes a new
 * sequence number and runs `resolve`, which reads the token, asks the service and ends online, on
 * the device's copy, offline or anonymous; `commit` publishes the result unless a later resolution
 * has begun. Sign-in stores its token and device answer first and then refreshes, so the
 * credential can be adopted once the store's replica is open. Read-only views branch off in
 * resolving, signing out, terminating and recovering.
 */
#include "session/session.hpp"
#include "contract/service_contract.hpp"

#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "contract/token_claims.hpp"
#include "device/credential.hpp"
#include "session/device_adoption.hpp"
#include "session/feature_flags.hpp"
#include "session/policy_snapshot.hpp"
#include "sync/outbox.hpp"
#include "sync/pull.hpp"

namespace lumbara {

namespace {

SessionState stateOf(std::string_view status) {
  SessionState state;
  state.status = std::string(status);
  return state;
}

ApiOptions meRequest(const std::string& token) {
  ApiOptions options;
  options.token = token;  // explicit: a 401 here is the resolution's to handle
  return options;
}

// Only these two kinds count as a refusal. Other failures leave the token and the cached session
// in place.
bool refusedForGood(const ApiResult& answer) {
  return answer.error &&
         (answer.error->kind == ApiErrorKind::Unauthorized || answer.error->kind == ApiErrorKind::Forbidden);
}

}  // namespace

SessionManager::SessionManager(EventLoop& loop, ApiClient& api, TokenStore& tokens, DeviceStatusStore& device,
                               ReplicaStore& replicas, KeyValueStorage& local, KeyValueStorage& sessionStorage,
                               SessionHooks hooks)
    : loop_(loop),
      api_(api),
      tokens_(tokens),
      device_(device),
      replicas_(replicas),
      local_(local),
      sessionStorage_(sessionStorage),
      viewTokens_(sessionStorage),
      hooks_(std::move(hooks)) {}

// Callbacks that captured `alive_` share the flag, find it false and leave the destroyed object
// alone.
SessionManager::~SessionManager() {
  *alive_ = false;
  if (trailingReread_) loop_.cancelTimer(*trailingReread_);
  if (viewExpiry_) loop_.cancelTimer(*viewExpiry_);
}

void SessionManager::install() {
  CHECK_SEQUENCE(sequence_);
  api_.setUnauthorizedHandler([this, alive = alive_] {
    if (*alive) loop_.spawn(recoverFromUnauthorized());
  });
  meObserver_ = api_.onMeResponse([this](const Json& me) {
    // During a view the flags are not stored, so the viewed store's switches do not replace the
    // ones this device keeps.
    if (me.is_object() && me.contains("flags") && me["flags"].is_object() && !state_.impersonating)
      storeFeatureFlags(local_, me["flags"]);
  });
}

SessionState SessionManager::state() const {
  CHECK_SEQUENCE(sequence_);
  return state_;
}

Subscription SessionManager::subscribe(std::function<void(const SessionState&)> listener) {
  CHECK_SEQUENCE(sequence_);
  return listeners_.add(std::move(listener));
}

void SessionManager::publish() { listeners_.notify("[session]", "session listener threw", state_); }

// If resolution 4 is still waiting when 5 starts, 4 arrives here with an outdated number: it gets
// the current state back and no listener is called.
SessionState SessionManager::commit(std::int64_t sequence, SessionState state) {
  if (sequence != sequenceNumber_) return state_;  // a later resolution decides
  state_ = std::move(state);
  publish();
  return state_;
}

Task<SessionState> SessionManager::refresh() {
  CHECK_SEQUENCE(sequence_);
  // Number and outcome are set before the first wait, so older resolutions are outdated at once
  // and `reloadSession` finds this one.
  std::int64_t sequence = ++sequenceNumber_;
  auto outcome = std::make_shared<SharedOutcome<SessionState>>(loop_);
  latest_ = outcome;
  // The resolution runs as a task of its own and reports to a shared outcome, so several callers
  // can wait for the same run.
  loop_.spawn(resolve(sequence), [outcome](SessionState state) { outcome->set(std::move(state)); });
  SessionState resolved = co_await outcome->wait();
  co_return resolved;
}

// Starts no resolution. It waits for the latest one and, if another took its place meanwhile,
// waits for that too. After `terminate` has reset `latest_`, the loop ends with the current state.
Task<SessionState> SessionManager::reloadSession() {
  for (;;) {
    auto outcome = latest_;
    if (!outcome) co_return state_;
    SessionState resolved = co_await outcome->wait();
    if (outcome == latest_) co_return resolved;
  }
}

Task<SessionState> SessionManager::resolve(std::int64_t sequence) {
  std::optional<std::string> token = tokens_.get();
  if (!token) co_return commit(sequence, stateOf(session_status::ANONYMOUS));
  if (isReadOnlyToken(*token)) {
    SessionState viewed = co_await resolveReadOnly(sequence, *token);
    co_return viewed;
  }
  // A view whose token stopped reading as read-only is not accepted.
  if (viewTokens_.get() || loadStoredView(sessionStorage_)) {
    endImpersonation(std::string(view_end::REFUSED));
    co_return state_;
  }
  std::optional<std::string> tenantId = tenantIdFromToken(*token);

  ApiResult me = co_await api_.apiResult(std::string(contract::ME), meRequest(*token));
  // A 401 gets one renewal and one more try; a second 401 is left to the refusal check below.
  if (!me.ok && me.status == 401) {
    ReplicaHandle replica;
    // The replica is opened only where one exists; otherwise the renewal gets an empty handle.
    if (tenantId && replicas_.hasReplicaFor(*tenantId)) {
      auto opened = replicas_.openReplica(*tenantId);
      if (opened) replica = *opened;
    }
    RefreshOutcome renewed = co_await device_.refreshDeviceToken(replica);
    if (renewed.kind == RefreshKind::Refreshed && renewed.token) {
      token = renewed.token;
      me = co_await api_.apiResult(std::string(contract::ME), meRequest(*token));
    }
  }
  if (me.ok) {
    auto decoded = fromJson<wire::Me>(me.data);
    if (decoded) {
      SessionState online = co_await resolveOnline(sequence, std::move(*decoded));
      co_return online;
    }
    // An unreadable answer is not a refusal: it goes on to the fallbacks used when the service
    // cannot be reached.
    diag::warn("[session]", "unreadable /me answer: {}", decoded.error().message);
  }
  if (refusedForGood(me)) {
    // Checked before anything is cleared: a later sign-in may have stored its own token, which
    // this outdated refusal must not remove.
    if (sequence != sequenceNumber_) co_return state_;
    tokens_.clear();
    clearCachedSession(tenantId);
    if (hooks_.stopSync) hooks_.stopSync();
    co_return commit(sequence, stateOf(session_status::ANONYMOUS));
  }
  // The service cannot be reached: a running session stays, now known from the device's copy.
  if (state_.authenticated() && (!tenantId || state_.session->tenantId == *tenantId)) {
    SessionState kept = state_;
    if (kept.source == "server") {
      kept.source = "cache";
      // The snapshot holds neither of these two, so they are dropped when the session passes from
      // server to cache.
      kept.onboarding = Json();
      kept.migrasi = Json();
    }
    co_return commit(sequence, std::move(kept));
  }
  co_return resolveOffline(sequence, tenantId);
}

SessionState sessionFromMe(const wire::Me& me) {
  SessionState state = stateOf(session_status::AUTHENTICATED);
  state.source = "server";
  state.tourSeenAt = me.tourSeenAt;
  // Derived from whether a verification time is present; the time itself is not kept in the state.
  state.emailVerified = me.emailVerifiedAt.has_value();
  state.hasPassword = me.hasPassword;
  state.email = me.email;
  state.name = me.name;
  state.onboarding = me.onboarding;
  state.migrasi = me.migrasi;
  state.demo = me.demo;
  state.session = SessionInfo{me.userId, me.tenantId, me.roleId, me.tokoName, me.role};
  state.policies = me.policies;
  return state;
}

Task<SessionState> SessionManager::resolveOnline(std::int64_t sequence, wire::Me me) {
  SessionState state = sessionFromMe(me);
  // An outdated resolution must not touch the replica or use up the pending device answer, which
  // is left for the later one.
  if (sequence != sequenceNumber_) co_return state;

  auto opened = replicas_.openReplica(me.tenantId);
  if (!opened) {
    // The session still opens, without a cached copy or sync. The pending device answer stays for
    // a later resolution that can open the replica.
    diag::warn("[session]", "could not open the replica — running online-only");
    co_return commit(sequence, std::move(state));
  }
  Replica& replica = **opened;
  if (pendingDevice_) {
    auto answer = std::move(*pendingDevice_);
    // Reset before adoption, so the answer is used once and later refreshes do not apply it again.
    // Adoption comes before `hydrateDevice` and `startSync`, which therefore meet a replica that
    // has already taken it.
    pendingDevice_.reset();
    adoptDeviceAnswer(replica, local_, pendingEmail_, me.tenantId, answer, hooks_.credentialMinted);
  }
  // The empty last field makes `setPolicySnapshot` stamp the current time, so each online
  // resolution renews `capturedAt`.
  PolicySnapshot snapshot{me.userId,   me.tenantId, me.roleId,     me.role, me.name,     me.email,
                          me.tokoName, me.policies, me.tourSeenAt, me.demo, std::nullopt};
  auto cached = replica.write([&](ReplicaTx& tx) { setPolicySnapshot(tx, snapshot); });
  if (!cached) diag::warn("[session]", "could not cache the session");
  device_.noteServerContact(&replica);
  device_.hydrateDevice(replica);
  // Called before the commit, so sync has been asked to start by the time listeners hear of the
  // session.
  if (sequence == sequenceNumber_ && hooks_.startSync) hooks_.startSync(me.tenantId);
  co_return commit(sequence, std::move(state));
}

SessionState SessionManager::resolveOffline(std::int64_t sequence, const std::optional<std::string>& tenantId) {
  if (!tenantId || !replicas_.hasReplicaFor(*tenantId)) return commit(sequence, offlineSessionState("no-replica"));
  auto opened = replicas_.openReplica(*tenantId);
  if (!opened) return commit(sequence, offlineSessionState("no-replica"));
  Replica& replica = **opened;
  auto read = replica.read([](ReplicaTx& tx) { return getPolicySnapshot(tx); });
  if (!read) diag::warn("[session]", "could not read the cached session");
  // A snapshot for another store than the token's counts as no session.
  if (!read || !*read || (*read)->tenantId != *tenantId) return commit(sequence, offlineSessionState("no-session"));
  const PolicySnapshot& cached = **read;
  device_.hydrateDevice(replica);
  if (sequence == sequenceNumber_ && hooks_.startSync) hooks_.startSync(cached.tenantId);
  SessionState state = stateOf(session_status::AUTHENTICATED);
  state.source = "cache";
  state.capturedAt = cached.capturedAt;
  state.tourSeenAt = cached.tourSeenAt;
  // The snapshot records neither fact, so both are taken as true; `noteWindowAttention` then has
  // no verification to read again.
  state.emailVerified = true;
  state.hasPassword = true;
  state.name = cached.name;
  state.demo = cached.demo;
  state.session = SessionInfo{cached.userId, cached.tenantId, cached.roleId, cached.tokoName, cached.role};
  state.policies = cached.policies;
  return commit(sequence, std::move(state));
}

Task<Result<void>> SessionManager::signIn(std::string email, std::string password) {
  CHECK_SEQUENCE(sequence_);
  ApiOptions options;
  options.method = "POST";
  options.token = "";
  Json body = Json::object();
  body["email"] = email;
  body["password"] = password;
  // The same address goes on to `finishSignIn`, so adoption files the tenant hint under the one
  // used for this lookup.
  body["device"] = toJson(presentedDeviceFor(replicas_, local_, email));
  options.body = std::move(body);
  ApiResult answer = co_await api_.apiResult(std::string(contract::AUTH_LOGIN), std::move(options));
  Result<void> finished = co_await finishSignIn(answer, std::move(email));
  co_return finished;
}

Task<Result<void>> SessionManager::signUp(Json fields) {
  CHECK_SEQUENCE(sequence_);
  if (!fields.is_object()) co_return fail(ErrorCategory::Invalid, "Data pendaftaran tidak lengkap");
  // A missing or non-text address becomes empty, and adoption then records no hint.
  std::string email = fields.value("email", Json()).is_string() ? fields["email"].get<std::string>() : "";
  Json device = Json::object();
  // Only a name is sent: unlike sign-in, no stored credential is looked up. A `device` already in
  // the fields is replaced.
  device["name"] = deviceKindName().substr(0, 40);
  fields["device"] = std::move(device);
  ApiOptions options;
  options.method = "POST";
  options.token = "";
  options.body = std::move(fields);
  ApiResult answer = co_await api_.apiResult(std::string(contract::AUTH_REGISTER), std::move(options));
  Result<void> finished = co_await finishSignIn(answer, std::move(email));
  co_return finished;
}

Task<Result<void>> SessionManager::finishSignIn(const ApiResult& answer, std::string email) {
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  auto decoded = fromJson<wire::SignInAnswer>(answer.data);
  if (!decoded) co_return fail(ErrorCategory::Rejected, "Jawaban server tidak terbaca");
  // Token, device answer and address must be in place before the refresh: `resolve` reads the
  // first and `resolveOnline` the other two.
  tokens_.set(decoded->token);
  pendingDevice_ = decoded->device;
  pendingEmail_ = std::move(email);
  SessionState resolved = co_await refresh();
  if (resolved.authenticated()) co_return Result<void>();
  // Offline is reported as unavailable and the token stays, so a later refresh can still complete
  // the sign-in.
  if (resolved.status == session_status::OFFLINE)
    co_return fail(ErrorCategory::Unavailable, "Tidak dapat menghubungi server", Json{{"status", 0}});
  co_return fail(ErrorCategory::Unauthorized, "Sesi tidak dapat dimuat — silakan masuk lagi", Json{{"status", 401}});
}

Task<void> SessionManager::signOut() {
  CHECK_SEQUENCE(sequence_);
  // Leaving a view is ending it: the store's own session and data are not the view's to touch.
  if (readOnly() || loadStoredView(sessionStorage_)) {
    endImpersonation(std::string(view_end::BY_USER));
    co_return;
  }
  // Stopped before the outbox is counted and rows are discarded. `terminate` calls the hook again
  // because it also runs without a sign-out.
  if (hooks_.stopSync) hooks_.stopSync();
  if (auto tenantId = state_.tenantId(); tenantId && replicas_.hasReplicaFor(*tenantId)) {
    auto opened = replicas_.openReplica(*tenantId);
    if (opened) {
      // A count that cannot be read is treated like waiting records: nothing is discarded unless
      // zero was really read.
      auto waiting = (*opened)->read([](ReplicaTx& tx) { return outstandingCount(tx); });
      // Records not yet pushed keep everything: they are the shop's sales.
      if (waiting && *waiting == 0) {
        auto wiped = wipeReplicatedRows(**opened);
        if (!wiped) diag::warn("[sync]", "could not discard the replica on sign-out");
      }
    }
  }
  // Comes last because it replaces the state that supplied the tenant id above.
  terminate();
  co_return;
}

void SessionManager::terminate() {
  CHECK_SEQUENCE(sequence_);
  // A view is refused, whoever ends it: the window's own session, if any, comes back behind it.
  if (readOnly()) {
    endImpersonation(std::string(view_end::REFUSED));
    return;
  }
  // The new number outdates resolutions still in flight, so a late /me answer cannot bring the
  // session back.
  std::int64_t sequence = ++sequenceNumber_;
  latest_.reset();
  tokens_.clear();
  // A device answer left from an unfinished sign-in must not be adopted into the store of the next
  // account.
  pendingDevice_.reset();
  pendingEmail_.clear();
  if (trailingReread_) loop_.cancelTimer(*trailingReread_);
  trailingReread_.reset();
  if (hooks_.stopSync) hooks_.stopSync();
  // Needs the tenant id of the session that is ending, so it has to run before the commit replaces
  // the state.
  clearCachedSession(state_.tenantId());
  commit(sequence, stateOf(session_status::ANONYMOUS));
}

void SessionManager::clearCachedSession(const std::optional<std::string>& tenantId) {
  if (!tenantId || !replicas_.hasReplicaFor(*tenantId)) return;
  auto cleared = replicas_.withReplica<bool>(*tenantId, [](Replica& replica) -> Result<bool> {
    RETURN_IF_ERROR(replica.write([](ReplicaTx& tx) { clearPolicySnapshot(tx); }));
    return true;
  });
  if (!cleared) diag::warn("[session]", "could not clear the cached session: {}", cleared.error().message);
}

Task<void> SessionManager::recoverFromUnauthorized() {
  if (recovering_) co_return;  // one recovery at a time
  // A view's token is not renewed: refused means the view is over.
  if (readOnly()) {
    endImpersonation(std::string(view_end::EXPIRED));
    co_return;
  }
  // Set before the first wait, so further 401s that arrive during the renewal return at the top.
  recovering_ = true;
  RefreshOutcome renewed = co_await device_.refreshDeviceToken();
  // Refreshed leads to a new resolution, Dead and Unregistered end the session. Other outcomes
  // change nothing, so a renewal that merely failed signs nobody out.
  if (renewed.kind == RefreshKind::Refreshed) {
    SessionState resolved = co_await refresh();
    (void)resolved;
  } else if (renewed.kind == RefreshKind::Dead || renewed.kind == RefreshKind::Unregistered) {
    terminate();
  }
  // Cleared after the new resolution too, so a 401 during it starts no second recovery.
  recovering_ = false;
}

Task<void> SessionManager::markTourSeen() {
  CHECK_SEQUENCE(sequence_);
  if (!state_.authenticated()) co_return;
  std::string now = nowIso();
  // The state changes and is published before the request, so the tour counts as seen here even if
  // the service cannot record it.
  state_.tourSeenAt = now;
  // Only a replica that is already open is used, and only if it belongs to this session's store.
  if (auto replica = replicas_.getOpenReplica(); replica && replicas_.openReplicaTenantId() == state_.tenantId()) {
    (void)replica->write([&](ReplicaTx& tx) {
      if (auto snapshot = getPolicySnapshot(tx)) {
        snapshot->tourSeenAt = now;
        // The snapshot read back keeps its `capturedAt` if it has one, so marking the tour does
        // not make the cached session look newer.
        setPolicySnapshot(tx, *snapshot);
      }
    });
  }
  publish();
  ApiOptions options;
  options.method = "POST";
  options.body = Json::object();
  ApiResult recorded = co_await api_.apiResult(std::string(contract::ME_TOUR_SEEN), std::move(options));
  if (!recorded.ok) diag::warn("[session]", "could not record the tour on the account");
}

void SessionManager::recheckOfflineLimit() {
  CHECK_SEQUENCE(sequence_);
  if (recheckingLimit_ || !state_.authenticated() || state_.source != "server" || state_.impersonating) return;
  // Once locked, a refresh decides. If the service cannot be reached the source becomes "cache",
  // and the next call stops at the guard above.
  if (!device_.get().grace().locked) return;
  recheckingLimit_ = true;
  loop_.spawn(refresh(), [this, alive = alive_](SessionState) {
    if (*alive) recheckingLimit_ = false;
  });
}

void SessionManager::applyOnboarding(const std::string& tenantId, Json value) {
  CHECK_SEQUENCE(sequence_);
  // A value for "t1" that arrives after a switch to "t2" is dropped.
  if (!state_.authenticated() || state_.session->tenantId != tenantId) return;
  state_.onboarding = std::move(value);
  publish();
  // Listeners see the given value at once; the refresh then asks for the service's own.
  loop_.spawn(refresh(), [](SessionState) {});
}

void SessionManager::applyMigrasi(const std::string& tenantId, Json value) {
  CHECK_SEQUENCE(sequence_);
  // As with onboarding, a value for a store that is no longer current is ignored.
  if (!state_.authenticated() || state_.session->tenantId != tenantId) return;
  state_.migrasi = std::move(value);
  publish();
  loop_.spawn(refresh(), [](SessionState) {});
}

void SessionManager::markEmailVerified() {
  CHECK_SEQUENCE(sequence_);
  if (!state_.authenticated()) return;
  // Held in memory only: the next online resolution derives it again from /me. A trailing read
  // that is already waiting finds it set and asks nothing.
  state_.emailVerified = true;
  publish();
}

void SessionManager::noteWindowAttention() {
  CHECK_SEQUENCE(sequence_);
  // Placed before the early return, so left-over views are looked for even when nobody is signed
  // in.
  sweepImpersonationReplicas();
  if (!state_.authenticated() || state_.emailVerified) return;
  auto now = std::chrono::steady_clock::now();
  // The first attention and one after a full interval read at once; those in between share a
  // single delayed read.
  if (!lastReread_ || now - *lastReread_ >= VERIFICATION_REREAD_INTERVAL) {
    rereadVerification();
    return;
  }
  if (trailingReread_) return;  // one trailing read is already waiting
  // The rest of the interval: were it 30 s, attention 12 s after the last read would wait 18 s.
  auto wait =
      std::chrono::duration_cast<std::chrono::milliseconds>(VERIFICATION_REREAD_INTERVAL - (now - *lastReread_));
  trailingReread_ = loop_.postDelayed(wait, [this, alive = alive_] {
    if (!*alive) return;
    // Forgotten as soon as it fires, otherwise no later trailing read could be scheduled.
    trailingReread_.reset();
    // Asked again because the user may have signed out or verified the address during the wait.
    if (state_.authenticated() && !state_.emailVerified) rereadVerification();
  });
}

void SessionManager::rereadVerification() {
  // Taken when the read starts, so attention while it is under way already falls within the
  // interval.
  lastReread_ = std::chrono::steady_clock::now();
  loop_.spawn(refresh(), [](SessionState) {});
}

}  // namespace lumbara
