#pragma once
// The signed-in session of this program: resolved online from GET /me, or from the cached session
// in the store's replica while the service cannot be reached (for at most seven days). Every
// resolution takes a sequence number; only the latest one publishes its state. Belongs to the core
// loop.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/event_loop.hpp"
#include "base/listeners.hpp"
#include "base/sequence_checker.hpp"
#include "base/subscription.hpp"
#include "base/task.hpp"
#include "contract/wire.hpp"
#include "device/device_status.hpp"
#include "device/device_storage.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"
#include "session/read_only_view.hpp"
#include "session/session_state.hpp"
#include "store/replica_store.hpp"

namespace lumbara {

inline constexpr auto VERIFICATION_REREAD_INTERVAL = std::chrono::milliseconds(5000);

// What the session drives but does not own.
struct SessionHooks {
  std::function<void(const std::string& tenantId)> startSync;
  std::function<void()> stopSync;
  // A newly minted device credential was stored (same transaction): the receipt counter restarts.
  std::function<void(ReplicaTx&)> credentialMinted;
  // A read-only view detaches the outbox drain from sync while it lasts.
  std::function<void(bool attached)> attachOutboxDrain;
  // A read-only view ended (reason `keluar`, `berakhir` or `ditolak`): the window shows the closing page.
  std::function<void(const std::string& reason)> viewEnded;
};

// The session an answer of GET /me describes.
SessionState sessionFromMe(const wire::Me& me);

class SessionManager {
 public:
  SessionManager(EventLoop& loop, ApiClient& api, TokenStore& tokens, DeviceStatusStore& device, ReplicaStore& replicas,
                 KeyValueStorage& local, KeyValueStorage& sessionStorage, SessionHooks hooks);
  ~SessionManager();

  // The API client's 401 handler and the /me observer (feature switches).
  void install();

  EventLoop& loop() { return loop_; }
  ReplicaStore& replicas() { return replicas_; }
  DeviceStatusStore& device() { return device_; }
  // A support view: the token may read but never write.
  bool readOnly() const { return isImpersonating(tokens_); }
  SessionState state() const;
  Subscription subscribe(std::function<void(const SessionState&)> listener);

  Task<SessionState> refresh();
  // The seven days without the service count from the last contact, however the session was
  // resolved: a session known from the service whose last contact is that old is resolved again.
  // Reached, it stays; unreachable, it becomes the device's copy, which the shell then locks.
  // Called on the shell's tick and on resume.
  void recheckOfflineLimit();
  // Waits for the latest resolution, including any started while waiting.
  Task<SessionState> reloadSession();

  Task<Result<void>> signIn(std::string email, std::string password);
  // The registration fields of the sign-up form; the device's name is added.
  Task<Result<void>> signUp(Json fields);
  Task<void> signOut();
  void terminate();
  Task<void> markTourSeen();
  void applyOnboarding(const std::string& tenantId, Json value);
  void applyMigrasi(const std::string& tenantId, Json value);
  void markEmailVerified();

  // The window came to the front or became visible: an unverified address is read again, at most
  // once per interval, with one trailing read for a request inside it; views other windows left
  // behind are swept.
  void noteWindowAttention();

  // Read-only views. Opening exchanges a one-time link code (concurrent openings share one exchange)
  // and resolves the view; errors carry the status the page words them by (0: no network).
  Task<Result<SessionState>> startImpersonation(std::string code);
  // One ending at a time; the window is told to show the closing page.
  void endImpersonation(const std::string& reason);
  std::optional<ReadOnlyView> impersonation() const;
  // Deletes the views and view databases nobody uses any more; answers how many were deleted.
  int sweepImpersonationReplicas();
  // The window is going away: its own view and the view's database go with it.
  void discardWindow();

 private:
  Task<SessionState> resolve(std::int64_t sequence);
  Task<SessionState> resolveOnline(std::int64_t sequence, wire::Me me);
  Task<SessionState> resolveReadOnly(std::int64_t sequence, std::string token);
  Task<Result<ViewExchange>> exchangeViewCode(std::string code);
  void armViewExpiry(const ReadOnlyView& view);
  void deleteViewDatabase(const ReadOnlyView& view, std::string_view failureWarning);
  SessionState resolveOffline(std::int64_t sequence, const std::optional<std::string>& tenantId);
  SessionState commit(std::int64_t sequence, SessionState state);
  Task<void> recoverFromUnauthorized();
  Task<Result<void>> finishSignIn(const ApiResult& answer, std::string email);
  void clearCachedSession(const std::optional<std::string>& tenantId);
  void rereadVerification();
  void publish();

  EventLoop& loop_;
  ApiClient& api_;
  TokenStore& tokens_;
  DeviceStatusStore& device_;
  ReplicaStore& replicas_;
  KeyValueStorage& local_;
  KeyValueStorage& sessionStorage_;
  ImpersonationTokenStore viewTokens_;
  SessionHooks hooks_;
  SequenceChecker sequence_;

  SessionState state_;
  std::int64_t sequenceNumber_ = 0;
  std::shared_ptr<SharedOutcome<SessionState>> latest_;
  Listeners<SessionState> listeners_;
  // A sign-in's device answer, adopted by the next online resolution.
  std::optional<std::optional<wire::DeviceAnswer>> pendingDevice_;
  std::string pendingEmail_;
  bool recovering_ = false;
  bool recheckingLimit_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastReread_;
  std::optional<EventLoop::TimerId> trailingReread_;
  Subscription meObserver_;
  std::map<std::string, std::shared_ptr<SharedOutcome<Result<ViewExchange>>>, std::less<>> viewExchanges_;
  std::optional<EventLoop::TimerId> viewExpiry_;
  bool endingView_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumbara
