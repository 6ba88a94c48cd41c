/*
 * Builds the program's services in order of dependence, connects them and registers the commands
 * that reach them. create() makes the data folder, the event loop and the command table, then runs
 * build() on the loop and waits for its result. Listeners turn changes in the services into named
 * events, which emit() passes to the callback from the options. The destructor discards a viewing
 * window, shuts the loop down and then frees the services. The accessors dereference what build()
 * made, so they need a core that create() returned.
 */
#include "app/core.hpp"

#include "app/app_commands.hpp"
#include "base/base_commands.hpp"
#include "base/diagnostics.hpp"
#include "base/private_files.hpp"
#include "base/sequence_checker.hpp"
#include "catalog/catalog_commands.hpp"
#include "contract/contract_commands.hpp"
#include "customers/customer_commands.hpp"
#include "device/device_commands.hpp"
#include "device/device_status.hpp"
#include "device/device_storage.hpp"
#include "device/token_store.hpp"
#include "net/api_client.hpp"
#include "net/net_commands.hpp"
#include "printing/printing_commands.hpp"
#include "promo/promo_commands.hpp"
#include "reports/reports_commands.hpp"
#include "selling/cart_commands.hpp"
#include "selling/nota.hpp"
#include "selling/sale_commands.hpp"
#include "selling/selling_commands.hpp"
#include "session/session_commands.hpp"
#include "shell/shell_commands.hpp"
#include "shop/toko_settings_commands.hpp"
#include "stock/stock_commands.hpp"
#include "store/replica_store.hpp"
#include "store/replica_watch.hpp"
#include "store/store_commands.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/pull.hpp"
#include "sync/sync_commands.hpp"
#include "sync/sync_engine.hpp"
#include "team/team_commands.hpp"

namespace lumbara {

// Members are destroyed in reverse order of declaration, so a service must stand below the ones it
// refers to. The subscriptions stand below their sources for the same reason: uploadSubscription
// goes before uploads, and saleSavedSubscription before both the printer and saleSaved. Keep this
// in mind when moving or adding a member.
struct Core::Services {
  std::unique_ptr<LocalStorage> local;
  SessionStorage session;
  std::unique_ptr<TokenStore> tokens;
  std::unique_ptr<ReplicaStore> replicas;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<PictureCache> pictures;
  UploadProgressListeners uploads;
  Subscription uploadSubscription;
  std::unique_ptr<DeviceStatusStore> deviceStatus;
  std::unique_ptr<ReplicaWatch> replicaWatch;
  std::unique_ptr<Puller> puller;
  std::unique_ptr<OutboxDrainer> drainer;
  std::unique_ptr<SyncEngine> sync;
  std::unique_ptr<SessionManager> sessionManager;
  std::unique_ptr<CatalogCache> catalog;
  std::unique_ptr<CartSession> cart;
  SaleSavedListeners saleSaved;
  std::unique_ptr<PrintRouter> printer;
  std::unique_ptr<LabelPrinters> labels;
  std::unique_ptr<TokoLogoService> logo;
  std::unique_ptr<AppGates> appGates;
  Subscription appGateSubscription;
  // True from the moment a revoked session starts signing out until that sign-out has finished.
  bool endingRevokedSession = false;
  Subscription saleSavedSubscription;
  Subscription syncStateSubscription, sessionSubscription;
};

Core::Core(CoreOptions options) : options_(std::move(options)) {}

Result<std::unique_ptr<Core>> Core::create(CoreOptions options) {
  std::unique_ptr<Core> core(new Core(std::move(options)));
  try {
    // This helper reports trouble by throwing, which is turned here into a Storage failure like
    // the other results of create(). The half-made core is then destroyed without a loop, a case
    // its destructor checks for.
    ensurePrivateDir(core->options_.dataDir);
  } catch (const std::exception& e) {
    return fail(ErrorCategory::Storage, fmt::format("Folder data tidak dapat dibuat ({})", e.what()));
  }
  core->loop_ = std::make_unique<EventLoop>(core->options_.workerThreads);
  core->commands_ = std::make_unique<CommandTable>(*core->loop_);
  // Loop-bound services are built on the loop, so their sequence is the loop's from the start.
  Result<void> built = core->loop_->invoke([&core] { return core->build(); }).get();
  if (!built) return std::unexpected(std::move(built).error());
  return core;
}

Result<void> Core::build() {
  // The services live on the heap and stay put until the destructor resets them, so the handlers
  // below may keep pointers and references into s.
  auto& s = *(services_ = std::make_unique<Services>());
  // If the local storage does not open, build() ends here with services_ set but no session
  // manager, which is why the destructor tests for both.
  ASSIGN_OR_RETURN(s.local, LocalStorage::open(options_.dataDir));
  s.tokens = std::make_unique<TokenStore>(*s.local, s.session);
  s.replicas = std::make_unique<ReplicaStore>(options_.dataDir);
  s.api = std::make_unique<ApiClient>(*loop_, options_.apiBase);
  // The provider asks the token store whenever it is called and holds no token itself, so signing
  // in or out needs no new wiring.
  s.api->setTokenProvider([tokens = s.tokens.get()] { return tokens->get(); });
  s.pictures = std::make_unique<PictureCache>(*s.api);
  s.deviceStatus = std::make_unique<DeviceStatusStore>(*loop_, *s.api, *s.tokens, *s.replicas);
  s.deviceStatus->installAsDeviceIdProvider();
  s.puller = std::make_unique<Puller>(*s.api, [tokens = s.tokens.get()] { return tokens->get(); });
  s.drainer = std::make_unique<OutboxDrainer>(*s.api, *s.deviceStatus, options_.dataDir);
  s.sync = std::make_unique<SyncEngine>(*loop_, *s.replicas, *s.tokens, *s.deviceStatus, *s.puller, *s.drainer,
                                        options_.dataDir);
  s.syncStateSubscription =
      s.sync->subscribe([this](const SyncEngineState& state) { emit("sync-state", toJson(state)); });
  SessionHooks hooks;
  // The same hooks go to the session manager and, further down, to the store switcher, so both
  // start and stop sync in the same way. The hook returns nothing, so a sync that cannot start is
  // only logged.
  hooks.startSync = [sync = s.sync.get()](const std::string& tenantId) {
    if (auto started = sync->startSync(tenantId); !started)
      diag::warn("[session]", "could not start sync: {}", started.error().message);
  };
  hooks.stopSync = [sync = s.sync.get()] { sync->stopSync(); };
  // The counter is reset through the transaction it is handed, so it belongs to the same unit of
  // work as the caller's other changes.
  hooks.credentialMinted = [](ReplicaTx& tx) { resetNotaCounter(tx); };
  hooks.attachOutboxDrain = [sync = s.sync.get()](bool attached) { sync->setDrainAttached(attached); };
  hooks.viewEnded = [this](const std::string& reason) { emit("impersonation-ended", toJson(ViewEnded{reason})); };
  s.sessionManager = std::make_unique<SessionManager>(*loop_, *s.api, *s.tokens, *s.deviceStatus, *s.replicas, *s.local,
                                                      s.session, hooks);
  s.sessionManager->install();
  // Views a closed window left behind go before anything opens.
  s.sessionManager->sweepImpersonationReplicas();
  s.appGates = std::make_unique<AppGates>(*loop_, *s.api, *s.local, options_.updaterHost,
                                          [this](const AppGateState& state) { emit("app-gates", toJson(state)); });
  s.appGateSubscription = s.puller->onAppGate([gates = s.appGates.get()](const Json& gate) {
    // A gate that does not parse is skipped, and the gates stay as they were.
    if (auto parsed = parseAppConfig(gate)) gates->apply(*parsed);
  });
  // A 426 raises the update sheet; a session the service ended signs out, once.
  s.api->setApiGateHandler([this, &s](const GateSignal& signal) {
    // Several requests may report the same ended session. The first sets the flag, shows the toast
    // and starts the sign-out; a second one finds the flag set and does nothing. A signal that
    // arrives when nobody is signed in fails the status test and is ignored too.
    if (signal.kind == "update-required") {
      s.appGates->applySignal(signal);
    } else if (signal.kind == "session-revoked" && !s.endingRevokedSession &&
               s.sessionManager->state().status == session_status::AUTHENTICATED) {
      s.endingRevokedSession = true;
      emit("toast", toJson(CoreToast{"session-revoked", "Sesi akun ini diakhiri. Silakan masuk lagi."}));
      // Clearing the flag only when the sign-out is done lets a later session be ended in the same
      // way.
      loop_->spawn(s.sessionManager->signOut(), [&s] { s.endingRevokedSession = false; });
    }
  });
  s.appGates->startRefreshing();
  s.sessionSubscription =
      s.sessionManager->subscribe([this](const SessionState& state) { emit("session", toJson(state)); });
  s.replicaWatch = std::make_unique<ReplicaWatch>(
      *s.replicas, [this](const ReplicaChange& change) { emit("replica-changed", toJson(change)); });

  // The registrations take references to the services, so each service must exist before the line
  // that passes it on. That is why the catalog, cart, printer, labels and logo are made in
  // between.
  CommandTable& table = *commands_;
  registerBaseCommands(table);
  registerContractCommands(table);
  registerNetCommands(table, *s.api, *s.pictures);
  registerStoreCommands(table, *s.replicas);
  registerDeviceCommands(table, *s.deviceStatus, *s.replicas);
  registerSyncCommands(table, *s.replicas, *s.puller, *s.drainer);
  registerSyncEngineCommands(table, *s.sync);
  registerSessionCommands(table, *s.replicas);
  registerSessionManagerCommands(table, *s.sessionManager, *s.local);
  registerDeviceAdminCommands(table, *s.api);
  registerUserAdminCommands(table, *s.api, *s.sync);
  registerRoleAdminCommands(table, *s.api, *s.sessionManager);
  registerAiConnectionCommands(table, *s.api, *s.sessionManager);
  registerAccountLinkCommands(table, std::make_shared<AccountLinks>(*s.api, *s.sessionManager));
  // The switcher has no place in Services; the shared pointer handed over here is what keeps it
  // alive.
  registerStoreSwitchCommands(
      table, std::make_shared<StoreSwitcher>(*s.api, *s.tokens, *s.replicas, *s.local, *s.sessionManager, hooks));
  registerSellingCommands(table, *s.replicas);
  registerTokoSettingsCommands(table, *s.replicas, *s.api, *s.sync, *s.sessionManager);
  // The cart, the sale commands, both kinds of printing and the reports all take this cache by
  // reference, so it has to come before them.
  s.catalog = std::make_unique<CatalogCache>(*s.replicas);
  registerCatalogCommands(table, *s.catalog, *s.replicas, *s.api, *s.sync, *s.sessionManager, s.uploads);
  registerStockCommands(table, *s.replicas, *s.api, *s.sync);
  s.cart = std::make_unique<CartSession>(*loop_, *s.catalog, *s.replicas, *s.sessionManager, *s.sync,
                                         [this](const CartView& view) { emit("cart", toJson(view)); });
  registerCartCommands(table, *s.cart, *s.replicas, *s.api, *s.sync, s.saleSaved);
  registerSaleCommands(table, *loop_, *s.replicas, *s.sessionManager, *s.api, *s.sync, *s.catalog, s.saleSaved);
  registerPromoCommands(table, *s.replicas, *s.api, *s.sync, *s.sessionManager);
  registerCustomerCommands(table, *s.replicas, *s.sessionManager, *s.api, *s.sync);
  registerPrintingCommands(table, *s.replicas, *s.sessionManager);
  s.printer =
      std::make_unique<PrintRouter>(*loop_, *s.replicas, *s.local, *s.sessionManager, *s.catalog, options_.printerHost,
                                    [this](std::string_view event, const Json& payload) { emit(event, payload); });
  // The cart and sale commands were given the same listener list above, so a sale announced
  // through it by either reaches the printer.
  s.saleSavedSubscription =
      s.saleSaved.add([printer = s.printer.get()](const SaleSaved& saved) { printer->onSaleSaved(saved); });
  registerPrintRoutingCommands(table, *s.printer);
  s.labels = std::make_unique<LabelPrinters>(*s.printer, *s.replicas, *s.local, *s.sessionManager, *s.catalog);
  registerLabelPrintingCommands(table, *s.labels);
  s.logo = std::make_unique<TokoLogoService>(*s.replicas, *s.api, *s.sync, *s.sessionManager, s.uploads);
  registerTokoLogoCommands(table, *s.logo);
  registerReportCommands(table, *s.catalog, *s.replicas, *s.sessionManager,
                         options_.exportDir.empty() ? options_.dataDir / "ekspor" : options_.exportDir);
  registerAppCommands(table, *this);
  registerShellCommands(table, *s.appGates, *s.sessionManager, *s.local);
  // These names must match the strings passed to emit(), since the compiler does not tie the two
  // together.
  table.event<CoreToast>("toast");
  table.event<ReplicaChange>("replica-changed");
  table.event<SyncEngineState>("sync-state");
  table.event<ViewEnded>("impersonation-ended");
  table.event<UploadProgress>("upload-progress");
  // The catalog commands and the logo service share this one list, so progress from either goes
  // out under the same event name.
  s.uploadSubscription = s.uploads.add([this](const UploadProgress& step) { emit("upload-progress", toJson(step)); });
  // The first resolution starts with the program, as the page's boot would start it.
  loop_->spawn(s.sessionManager->refresh(), [](SessionState) {});
  return {};
}

// The order is fixed: discarding the window runs on the loop, so it has to finish before the
// shutdown. The null checks cover a core whose create() stopped early, with no loop, no services
// or no session manager yet.
Core::~Core() {
  // A read-only view ends with its window: nothing of the viewed store stays on the device.
  if (loop_ && services_ && services_->sessionManager)
    loop_->invoke([this] { services_->sessionManager->discardWindow(); }).get();
  // Tasks still waiting are dropped before the services they use go away.
  if (loop_) loop_->shutdown();
  // The services were built on the loop but are freed on the thread that destroys the core, so
  // this guard stays in scope until reset() is done.
  ScopedSequenceTeardown teardown;
  services_.reset();
}

void Core::emit(std::string_view event, const Json& payload) const {
  // Without a callback in the options, events are dropped.
  if (options_.events) options_.events(event, payload);
}

// This reference and those below carry no ownership and end with the core.
ReplicaStore& Core::replicas() { return *services_->replicas; }
ApiClient& Core::api() { return *services_->api; }
DeviceStatusStore& Core::deviceStatus() { return *services_->deviceStatus; }
TokenStore& Core::tokens() { return *services_->tokens; }
LocalStorage& Core::localStorage() { return *services_->local; }
SessionStorage& Core::sessionStorage() { return services_->session; }

}  // namespace lumbara
