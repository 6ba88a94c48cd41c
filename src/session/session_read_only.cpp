// The session's side of read-only views: opening one from a link code, resolving its token,
// ending it, and deleting what views leave behind.
#include "base/clock.hpp"
#include "base/diagnostics.hpp"
#include "base/text.hpp"
#include "contract/service_contract.hpp"
#include "contract/token_claims.hpp"
#include "session/session.hpp"

namespace lumbara {

namespace {

constexpr std::string_view EPOCH = "1970-01-01T00:00:00.000Z";

// Builds both requests a view makes, the code exchange and the /me check. The general 401 handling
// is skipped because the callers below turn a refusal into an error or an ended view themselves.
ApiOptions viewRequest(std::string method, std::string token) {
  ApiOptions options;
  options.method = std::move(method);
  options.token = std::move(token);  // "" sends none
  options.sendDeviceId = false;      // a view is nobody's device
  options.skipGlobalUnauthorized = true;
  return options;
}

}  // namespace

std::optional<ReadOnlyView> SessionManager::impersonation() const {
  CHECK_SEQUENCE(sequence_);
  if (!readOnly()) return std::nullopt;
  return loadStoredView(sessionStorage_);
}

// Trades a link code for a token and the view's details. Calls made at the same time with the same
// trimmed code wait on one SharedOutcome in viewExchanges_, so the service sees one POST; a
// failure is shared the same way.
Task<Result<ViewExchange>> SessionManager::exchangeViewCode(std::string code) {
  code = trimmedText(code);
  if (code.empty())
    co_return fail(ErrorCategory::Unauthorized, "Tautan lihat-saja tidak lengkap.", Json{{"status", 401}});
  if (auto running = viewExchanges_.find(code); running != viewExchanges_.end()) {
    // The copied pointer keeps the outcome alive, because the first caller erases the map entry
    // before the waiters have resumed.
    auto shared = running->second;
    Result<ViewExchange> same = co_await shared->wait();
    co_return same;
  }
  auto outcome = std::make_shared<SharedOutcome<Result<ViewExchange>>>(loop_);
  // Registered before the first co_await; otherwise a second call could slip in while the request
  // is out and send the code again.
  viewExchanges_.emplace(code, outcome);
  ApiOptions options = viewRequest("POST", "");
  options.body = Json::object();
  (*options.body)["code"] = code;
  ApiResult answer = co_await api_.apiResult(std::string(contract::AUTH_VIEW_EXCHANGE), std::move(options));
  Result<ViewExchange> exchanged = answer.ok ? readViewExchange(answer.data) : std::unexpected(toError(*answer.error));
  // Only openings under way share the answer; a later opening asks the service again (which refuses
  // a used code, and a code that never reached it may still work).
  viewExchanges_.erase(code);
  outcome->set(exchanged);
  co_return exchanged;
}

Task<Result<SessionState>> SessionManager::startImpersonation(std::string code) {
  CHECK_SEQUENCE(sequence_);
  Result<ViewExchange> exchanged = co_await exchangeViewCode(std::move(code));
  if (!exchanged) co_return std::unexpected(exchanged.error());
  const ViewExchange& opened = *exchanged;
  // Reopening with the token already held skips the teardown and just refreshes. For a new token
  // the order matters: running resolutions are outdated first, then sync and the expiry timer stop
  // before the replica is closed and the token replaced.
  if (viewTokens_.get() != opened.token) {
    ++sequenceNumber_;  // resolutions under way no longer decide
    if (hooks_.stopSync) hooks_.stopSync();
    if (viewExpiry_) loop_.cancelTimer(*viewExpiry_);
    viewExpiry_.reset();
    // An earlier view is deleted only when its session id differs; the same session under a new
    // token keeps its copy.
    if (auto earlier = loadStoredView(sessionStorage_); earlier && earlier->sessionId != opened.view.sessionId) {
      unregisterViewLook(local_, earlier->sessionId);
      deleteViewDatabase(*earlier, "could not delete the impersonation replica");
    }
    replicas_.closeReplica();
    viewTokens_.set(opened.token);
    storeView(sessionStorage_, opened.view);
    registerViewLook(local_, opened.view);
    if (hooks_.attachOutboxDrain) hooks_.attachOutboxDrain(false);
  }
  SessionState resolved = co_await refresh();
  co_return resolved;
}

// Builds the view in layers: the token names the session, the stored record fills in who opened it
// and the expiry, and non-empty values from /me override both. Then it opens the view's replica,
// starts sync and commits the state.
Task<SessionState> SessionManager::resolveReadOnly(std::int64_t sequence, std::string token) {
  std::optional<ReadOnlyView> fromToken = viewFromToken(token);
  if (!fromToken) {
    endImpersonation(std::string(view_end::REFUSED));
    co_return state_;
  }
  ReadOnlyView view = *fromToken;
  if (auto stored = loadStoredView(sessionStorage_); stored && stored->sessionId == view.sessionId) {
    view.by = stored->by;
    if (!stored->expiresAt.empty()) view.expiresAt = stored->expiresAt;
  }
  if (hooks_.attachOutboxDrain) hooks_.attachOutboxDrain(false);

  ApiResult me = co_await api_.apiResult(std::string(contract::ME), viewRequest("GET", token));
  // Another resolution or an ending may have run during the wait. sequenceNumber_ has then moved
  // on, and this answer must not touch storage or replicas.
  if (sequence != sequenceNumber_) co_return state_;
  // Only a 401 or 403 ends the view. A 503 or no connection falls through: a view already showing
  // stays as it is, and one still opening becomes offline.
  if (!me.ok && (me.status == 401 || me.status == 403)) {
    endImpersonation(std::string(view_end::EXPIRED));
    co_return state_;
  }
  auto decoded = me.ok ? fromJson<wire::Me>(me.data) : Result<wire::Me>(fail(ErrorCategory::Unavailable, "no answer"));
  if (!decoded) {
    if (me.ok) diag::warn("[session]", "unreadable /me answer in a read-only view");
    if (state_.authenticated() && state_.impersonating) co_return state_;
    co_return commit(sequence, offlineSessionState("no-session"));
  }
  const wire::Me& answer = *decoded;
  if (!answer.tenantId.empty()) view.tenantId = answer.tenantId;
  if (answer.impersonation && !answer.impersonation->by.empty()) view.by = answer.impersonation->by;
  if (answer.impersonation && !answer.impersonation->expiresAt.empty())
    view.expiresAt = answer.impersonation->expiresAt;
  storeView(sessionStorage_, view);
  registerViewLook(local_, view);

  auto opened = replicas_.openReplica(view.tenantId, viewNamespace(view.sessionId));
  if (!opened) {
    diag::warn("[session]", "could not open the impersonation replica");
    co_return commit(sequence, offlineSessionState("no-replica"));
  }
  auto current = tokens_.get();
  // If the current token is gone or is no longer read-only, the copy just opened is deleted, and
  // sync does not start for it under another token.
  if (!current || !isReadOnlyToken(*current)) {
    deleteViewDatabase(view, "could not delete the impersonation replica");
    co_return state_;
  }
  if (hooks_.startSync) hooks_.startSync(view.tenantId);
  armViewExpiry(view);

  SessionState state = sessionFromMe(answer);
  state.impersonating = true;
  state.emailVerified = true;
  state.tourSeenAt = answer.tourSeenAt.value_or(std::string(EPOCH));  // no tour for a visitor
  state.onboarding = Json();
  state.migrasi = Json();
  state.session->tenantId = view.tenantId;
  co_return commit(sequence, std::move(state));
}

// Cancels the old timer first, since each successful resolution arms it again. An unreadable
// expiry leaves no timer, so the view then lasts until it is refused or ended.
void SessionManager::armViewExpiry(const ReadOnlyView& view) {
  if (viewExpiry_) loop_.cancelTimer(*viewExpiry_);
  viewExpiry_.reset();
  auto expires = parseInstant(view.expiresAt);
  if (!expires) return;
  // An instant already past would give a negative wait; five seconds late becomes 0 ms.
  auto wait = std::max(std::chrono::milliseconds(0), *expires - nowInstant());
  // The callback holds its own copy of alive_, so it can tell that the manager is gone before it
  // touches a member.
  viewExpiry_ = loop_.postDelayed(wait, [this, alive = alive_] {
    if (!*alive) return;
    viewExpiry_.reset();
    endImpersonation(std::string(view_end::EXPIRED));
  });
}

void SessionManager::deleteViewDatabase(const ReadOnlyView& view, std::string_view failureWarning) {
  auto removed = replicas_.resetReplica(view.tenantId, viewNamespace(view.sessionId), true);
  if (!removed) diag::warn("[session]", "{}: {}", failureWarning, removed.error().message);
}

// Outdates running resolutions, stops sync, drops tokens and records, deletes the copy, and only
// then publishes the loading state and tells the hook. endingView_ makes a nested call, for
// example from a hook, return at once.
void SessionManager::endImpersonation(const std::string& reason) {
  CHECK_SEQUENCE(sequence_);
  if (endingView_) return;
  endingView_ = true;
  std::int64_t sequence = ++sequenceNumber_;
  latest_.reset();
  if (viewExpiry_) loop_.cancelTimer(*viewExpiry_);
  viewExpiry_.reset();
  if (hooks_.stopSync) hooks_.stopSync();
  std::optional<ReadOnlyView> view = loadStoredView(sessionStorage_);
  // Must run before the tokens are cleared: without a stored record, the token is the last place
  // that names the replica to delete.
  if (auto token = viewTokens_.get(); !view && token) view = viewFromToken(*token);
  viewTokens_.clear();
  if (auto own = tokens_.get(); own && isReadOnlyToken(*own)) tokens_.clear();
  forgetStoredView(sessionStorage_);
  if (view) {
    unregisterViewLook(local_, view->sessionId);
    deleteViewDatabase(*view, "could not delete the impersonation replica");
  }
  // Feature switches are never stored from a view's answers, so the device's own stay as they were.
  if (hooks_.attachOutboxDrain) hooks_.attachOutboxDrain(true);
  SessionState loading;
  commit(sequence, std::move(loading));
  if (hooks_.viewEnded) hooks_.viewEnded(reason);
  endingView_ = false;
  // The window's own session, if it has one, comes back behind the closing page.
  loop_.spawn(refresh(), [](SessionState) {});
}

// Returns how many abandoned views were deleted. ownId is passed so that viewsToSweep can spare
// the view this window shows.
int SessionManager::sweepImpersonationReplicas() {
  CHECK_SEQUENCE(sequence_);
  auto own = loadStoredView(sessionStorage_);
  std::optional<std::string> ownId = own ? std::optional<std::string>(own->sessionId) : std::nullopt;
  int deleted = 0;
  for (const auto& sessionId : viewsToSweep(loadViewLooks(local_), replicas_.listNamespaces(), ownId, nowInstant())) {
    auto removed = replicas_.resetReplica("", viewNamespace(sessionId), true);
    if (!removed) {
      diag::warn("[session]", "could not sweep a look the tab left behind: {}", removed.error().message);
      continue;
    }
    unregisterViewLook(local_, sessionId);
    ++deleted;
  }
  return deleted;
}

// Removes the view's traces without a state change, viewEnded or a refresh, unlike
// endImpersonation. Does nothing in a window with no stored view.
void SessionManager::discardWindow() {
  CHECK_SEQUENCE(sequence_);
  auto view = loadStoredView(sessionStorage_);
  if (!view) return;
  if (viewExpiry_) loop_.cancelTimer(*viewExpiry_);
  viewExpiry_.reset();
  if (hooks_.stopSync) hooks_.stopSync();
  unregisterViewLook(local_, view->sessionId);
  deleteViewDatabase(*view, "could not delete the impersonation replica");
  forgetStoredView(sessionStorage_);
  viewTokens_.clear();
}

}  // namespace lumbara
