#pragma once
// The window's cart, owned by the core loop: every change is made here, the new view is published
// to the page, and the draft is written 150 ms after the last change so a restart loses nothing.
// A running cart is re-evaluated every minute so a promotion that ends stops applying.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/event_loop.hpp"
#include "base/sequence_checker.hpp"
#include "catalog/catalog_cache.hpp"
#include "selling/open_bills.hpp"
#include "selling/payment_panel.hpp"
#include "session/session.hpp"
#include "store/replica_store.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

inline constexpr std::chrono::milliseconds KASIR_DRAFT_DELAY{150};
inline constexpr std::chrono::seconds PROMO_CLOCK_TICK{60};

// What a restore or a reopened bill left out, as the screen reports it.
struct CartNotices {
  std::vector<std::string> notices;
  static constexpr std::string_view kRecordName = "CartNotices";
  static constexpr auto fields() { return std::tuple{field("notices", &CartNotices::notices)}; }
};

struct ScanOutcome {
  bool hit = false;
  std::optional<AddOutcome> added;
  static constexpr std::string_view kRecordName = "ScanOutcome";
  static constexpr auto fields() {
    return std::tuple{field("hit", &ScanOutcome::hit), field("added", &ScanOutcome::added)};
  }
};

// What the page shows in the payment view: the panel and whether the discount needs the password
// (and for how much: the manual discount with the rounding).
struct PaymentView {
  PaymentPanel panel;
  bool needsDiscountPassword = false;
  Rupiah approvalAmount = 0;
  static constexpr std::string_view kRecordName = "PaymentView";
  static constexpr auto fields() {
    return std::tuple{field("panel", &PaymentView::panel),
                      field("needsDiscountPassword", &PaymentView::needsDiscountPassword),
                      field("approvalAmount", &PaymentView::approvalAmount)};
  }
};

struct CheckoutDone {
  std::string saleId, nota, message;
  std::optional<Rupiah> change;
  bool cashPaid = false;
  static constexpr std::string_view kRecordName = "CheckoutDone";
  static constexpr auto fields() {
    return std::tuple{field("saleId", &CheckoutDone::saleId), field("nota", &CheckoutDone::nota),
                      field("message", &CheckoutDone::message), field("change", &CheckoutDone::change),
                      field("cashPaid", &CheckoutDone::cashPaid)};
  }
};

class CartSession {
 public:
  using Publish = std::function<void(const CartView&)>;
  CartSession(EventLoop& loop, CatalogCache& catalog, ReplicaStore& store, SessionManager& session, SyncEngine& sync,
              Publish publish);
  ~CartSession();

  CartView view();
  Result<AddOutcome> add(const std::string& itemId, const std::string& unitId,
                         const std::optional<std::vector<std::string>>& optionIds);
  Result<ScanOutcome> scan(const std::string& text);
  Result<CartView> setQty(const std::string& key, double qty);
  Result<CartView> setUnit(const std::string& key, const std::string& unitId);
  Result<CartView> setPrice(const std::string& key, double price);
  Result<CartView> setOptions(const std::string& key, const std::vector<std::string>& optionIds);
  Result<CartView> setMemo(const std::string& key, const std::optional<std::string>& memo);
  // An existing customer by id (its name and category read from the device), a new one by name
  // and phone, or null for a walk-in sale.
  Result<CartView> setCustomer(const std::optional<CartCustomer>& customer);
  Result<CartView> setAgent(const std::optional<std::string>& agentCustomerId);
  Result<CartView> setDiscount(const CartDiscount& discount);
  Result<CartView> choosePromo(const std::string& promoId);
  Result<CartView> removePromo(const std::string& promoId);
  CartView clear();

  // Once, into an empty cart: the stored draft rebuilt against today's catalog.
  Result<CartNotices> restoreDraft();
  Result<std::vector<OpenBillRow>> openBillRows();
  // "Bill \"{label}\" disimpan." (or "diperbarui."); the cart is cleared.
  Result<std::string> saveBill(const std::string& label);
  Result<CartNotices> openBill(const std::string& id);
  Result<std::string> deleteBill(const std::string& id);

  Result<PaymentView> paymentView(const PaymentInput& input);
  // Saves the cart as a sale. A discount given under the shop's password needs `approvedSaleId`, the
  // id the service approved it for.
  Result<CheckoutDone> checkout(const PaymentInput& input, const std::optional<std::string>& approvedSaleId);

  const CartState& state() const { return cart_; }

 private:
  CartInputs inputs(const CatalogSnapshot* snapshot);
  Result<std::shared_ptr<const CatalogSnapshot>> catalog();
  Result<const CatalogRow*> rowFor(const CatalogSnapshot& snapshot, const std::string& itemId);
  CartView changed();
  void scheduleDraftWrite();
  void writeDraft();
  void tick();
  void followStore(const SessionState& state);
  std::optional<CartCustomer> reloadCustomer(const CartCustomer& stored);

  EventLoop& loop_;
  CatalogCache& catalog_;
  ReplicaStore& store_;
  SessionManager& session_;
  SyncEngine& sync_;
  Publish publish_;
  CartState cart_;
  bool restored_ = false;
  std::optional<EventLoop::TimerId> draftTimer_;
  std::optional<EventLoop::TimerId> tickTimer_;
  // The store the cart belongs to: another store's items never reach this one's sale or draft.
  std::optional<std::string> tenant_;
  Subscription sessionSubscription_;
  SequenceChecker sequence_;
};

}  // namespace lumbara
