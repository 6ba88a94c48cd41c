// The service's push over HTTP: each event applied once whatever the network does, per store, in
// any order, with a result for every event.
#include <gtest/gtest.h>

#include <httplib.h>

#include <thread>

#include "base/json.hpp"
#include "cash/cash_push.hpp"
#include "contract/event_kinds.hpp"
#include "contract/policies.hpp"
#include "customers/customer_outbox_kind.hpp"
#include "customers/customer_push.hpp"
#include "device/credential.hpp"
#include "device/device_fixture.hpp"
#include "ledger_fixture.hpp"
#include "selling/sale_push.hpp"
#include "service_process.hpp"
#include "shop_client.hpp"
#include "sync/outbox.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/push_handlers.hpp"

using namespace lumbara;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// Sends batches of events to the service and checks the status each one gets, then reads the
// stored rows back to see what took effect. The small builders make events with ids chosen by the
// test, and repeating an id stands for a device sending again after a lost answer. The status and
// the stored rows are checked separately because a repeated event is also answered as accepted.
// Most tests go over HTTP; the last two call the dispatch directly on the service's database, so
// that they can choose the account's permissions and register handlers in the test process.
Json sale(const std::string& id, bool handedOver = false) {
  return {{"id", id},
          {"kind", "sale.create"},
          {"sale",
           {{"id", id},
            {"nota", "N-" + id},
            {"cashierId", nullptr},
            {"items",
             Json::array({{{"id", id + "-l1"}, {"itemId", nullptr}, {"name", "Jasa"}, {"qty", 1}, {"price", 5000}}})},
            {"payments", Json::array()},
            {"orderDate", "2026-12-15"},
            {"pickedUpDate", handedOver ? Json("2026-12-15") : Json()},
            {"occurredAt", "2026-12-15T03:00:00.000Z"}}}};
}
// Event and payment share one id. The 5000 equals the single line of a `sale`, so one payment
// covers it in full. The sale is named only by its id, which lets a test send the payment before
// the sale exists.
Json payment(const std::string& id, const std::string& saleId) {
  return {{"id", id},
          {"kind", "sale.payment.create"},
          {"payment", {{"id", id}, {"saleId", saleId}, {"kind", "PAYMENT"}, {"method", "CASH"}, {"amount", 5000}}}};
}
// The pickup itself carries no id, only the sale's. Two pickups of one sale are therefore two
// different events, told apart by the outer id alone.
Json pickup(const std::string& id, const std::string& saleId) {
  return {{"id", id}, {"kind", "sale.pickup"}, {"pickup", {{"saleId", saleId}, {"pickedUpDate", "2026-12-16"}}}};
}

// Keeps the order of the results, which follows the order of the pushed events, so a test can
// compare position by position.
std::vector<std::string> statuses(const Json& results) {
  std::vector<std::string> out;
  for (const auto& result : results) out.push_back(result["status"]);
  return out;
}

}  // namespace

TEST(SyncPush, EachEventOnceInAnyOrderWithAResultForEveryEvent) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");

  // A payment ahead of its sale waits for it; a bad event is refused while the rest go on.
  Json early =
      shop.push({payment("p1", "s1"),
                 {{"id", "z1"}, {"kind", "sale.teleport"}, {"x", Json::object()}},
                 {{"id", "c1"}, {"kind", "customer.create"}, {"customer", {{"id", "c1"}, {"name", "Bu Sari"}}}}});
  // The payment gets `retry` because its sale may still arrive, while the unknown kind is
  // `rejected`. Neither stops the customer behind them.
  EXPECT_EQ(statuses(early), (std::vector<std::string>{"retry", "rejected", "accepted"}));
  EXPECT_EQ(early[0]["reason"], "sale_not_found");
  EXPECT_EQ(early[1]["reason"], "unknown_kind");

  // `p1` was not used up by the earlier `retry`: the same id is applied now that its sale stands
  // before it in the batch.
  Json later = shop.push({sale("s1"), payment("p1", "s1"), pickup("k1", "s1")});
  EXPECT_EQ(statuses(later), (std::vector<std::string>{"accepted", "accepted", "accepted"}));
  // A push whose answer was lost comes again: accepted, applied once.
  Json again = shop.push({sale("s1"), payment("p1", "s1"), pickup("k1", "s1"), pickup("k2", "s1")});
  // Two different repeats: `s1`, `p1` and `k1` come back under ids already applied, while `k2` is
  // a new event for a sale that was already handed over. Both are accepted, so the device can
  // clear them from its outbox.
  EXPECT_EQ(statuses(again), (std::vector<std::string>{"accepted", "accepted", "accepted", "accepted"}));

  auto sales = shop.rows("sales");
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["payments"].size(), 1u);
  EXPECT_EQ(sales[0]["status"], "DIAMBIL");
  EXPECT_EQ(sales[0]["pickedUpDate"], "2026-12-16") << "the second hand-over changed nothing";
  // The pushed payment names no user, so this value was filled in by the service.
  EXPECT_EQ(sales[0]["payments"][0]["userId"].is_string(), true) << "who took the money";
  EXPECT_EQ(shop.rows("customers").size(), 1u);
}

TEST(SyncPush, MoneyThatDoesNotAddUpIsRefusedAndTheRestGoesOn) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  // The payment travels inside the sale here, not as an event of its own. `amount` is a `Json` so
  // that a fraction such as 2500.5 can be sent as it is.
  auto withPayment = [](const std::string& id, Json amount, const std::string& kind = "PAYMENT") {
    Json event = sale(id);
    event["sale"]["payments"] =
        Json::array({{{"id", id + "-p"}, {"kind", kind}, {"method", "CASH"}, {"amount", amount}}});
    return event;
  };
  // Takes the amount as a positive number and sends it negative, the sign a refund must have. It
  // always refers to `s1`, which has to come earlier in the batch.
  auto refund = [](const std::string& id, std::int64_t amount) {
    Json event = payment(id, "s1");
    event["payment"]["kind"] = "REFUND";
    event["payment"]["amount"] = -amount;
    return event;
  };
  // `s1` pays 5000. `s2` has a fraction, `s3` a negative payment and `s4` an unknown kind. `r1`
  // asks 6000 back from 5000 and is refused; because it leaves no trace, the full 5000 is still
  // there for `r2`, which may take exactly that much.
  Json results = shop.push({withPayment("s1", 5000), withPayment("s2", 2500.5), withPayment("s3", -100),
                            withPayment("s4", 100, "TIP"), refund("r1", 6000), refund("r2", 5000)});
  EXPECT_EQ(statuses(results),
            (std::vector<std::string>{"accepted", "rejected", "rejected", "rejected", "rejected", "accepted"}));
  EXPECT_EQ(results[1]["message"], "Jumlah pembayaran harus rupiah bulat");
  EXPECT_EQ(results[2]["message"], "Jenis atau tanda jumlah pembayaran tidak sah");
  EXPECT_EQ(results[4]["message"], "Pengembalian uang melebihi yang sudah dibayar");
  auto sales = shop.rows("sales");
  // A bad payment refuses the sale that carries it, so `s2`, `s3` and `s4` are not stored even
  // without their payments.
  ASSERT_EQ(sales.size(), 1u);
  EXPECT_EQ(sales[0]["payments"].size(), 2u) << "the payment and the refund it covers";
}

TEST(SyncPush, ADiscountNeedsTheRightOrAnApprovalForThatSale) {
  ServiceProcess service;
  Shop shop(service, "diskon@contoh.id");
  std::string kasir = shop.signedInMember("citra@diskon.id", "KASIR");
  // The password must be set before the approval below can be asked for with it. That approval
  // covers sale `s3` and the amount 1500.
  ASSERT_EQ(shop.call("PUT", "/settings/discount-password", {{"password", "rahasia"}}).status, 204);
  ASSERT_EQ(shop.call("POST", "/sales/discount-approval", {{"saleId", "s3"}, {"amount", 1500}, {"password", "rahasia"}})
                .status,
            200);

  // `discount` is the whole reduction and `promo` the part of it that a promotion explains.
  // Promotions sit beside the sale in the event, not inside it, and are left out when there are
  // none.
  auto discounted = [](const std::string& id, std::int64_t discount, std::int64_t promo = 0) {
    Json event = sale(id);
    event["sale"]["discount"] = discount;
    if (promo > 0) event["promos"] = Json::array({{{"id", id + "-pr"}, {"promoId", "pr1"}, {"amount", promo}}});
    return event;
  };
  struct Case {
    Json event;
    const char* status;
    const char* why;
  };
  // What needs approval is the discount minus the promotion. That leaves 999 for `s1` and 3000 -
  // 2500 = 500 for `s2`, both small enough to pass as rounding. `s3` and `s4` have 1500 each, but
  // only `s3` was approved. `s5` keeps 3000 - 1000 = 2000 and is refused.
  std::vector<Case> cases = {
      {discounted("s1", 999), "accepted", "rounding needs no approval"},
      {discounted("s2", 3000, 2500), "accepted", "a promotion is no manual discount"},
      {discounted("s3", 1500), "accepted", "approved for this sale and amount"},
      {discounted("s4", 1500), "rejected", "an approval is for its own sale"},
      {discounted("s5", 3000, 1000), "rejected", "2,000 beyond the promotion, unapproved"},
  };
  Json events = Json::array();
  for (const auto& c : cases) events.push_back(c.event);
  // Pushed with the cashier's token; without the second argument the push would run as the owner,
  // who may give discounts.
  Json results = shop.push(events, kasir);
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(results[i]["status"], cases[i].status) << cases[i].why;
  EXPECT_EQ(results[3]["reason"], "discount_not_approved");
  EXPECT_EQ(results[4]["message"],
            "Diskon Rp 2.000 pada nota ini belum disetujui: perlu izin Beri Diskon di Kasir atau kata sandi diskon.");

  // The owner may give discounts: the refused sale goes through when sent again under the owner.
  EXPECT_EQ(shop.push(Json::array({discounted("s5", 3000, 1000)}))[0]["status"], "accepted");
  // `s1`, `s2`, `s3` and the resent `s5`; `s4` stays out. The refusal of `s5` did not use up its
  // id, or the second push would have passed as a repeat and stored nothing.
  EXPECT_EQ(shop.rows("sales").size(), 4u);
}

TEST(SyncPush, TheSameEventOnTwoConnectionsAndInTwoStores) {
  ServiceProcess service;
  Shop first(service, "ani@contoh.id"), second(service, "budi@contoh.id");
  ASSERT_EQ(statuses(first.push(Json::array({sale("s1")}))), std::vector<std::string>{"accepted"});
  // Sized before the threads start, so each one writes to its own element without a lock. The
  // results are read only after all have been joined.
  std::vector<Json> answers(8);
  std::vector<std::thread> racers;
  for (int i = 0; i < 8; ++i)
    racers.emplace_back([&, i] {
      // A client of its own gives each thread its own connection, so the eight requests can really
      // overlap in the service.
      httplib::Client http("127.0.0.1", service.port());
      auto answer =
          http.Post("/sync/push", {{"Authorization", "Bearer " + first.token}},
                    Json{{"pending", 0}, {"events", Json::array({payment("p1", "s1")})}}.dump(), "application/json");
      // A failed request leaves null, which does not equal `accepted` and so fails the check
      // below.
      answers[i] = answer && answer->status == 200 ? Json::parse(answer->body)["results"][0]["status"] : Json();
    });
  for (auto& racer : racers) racer.join();
  // The requests that lose the race must hear `accepted` as well; a device told otherwise would
  // keep or drop a payment that is in fact stored.
  for (const auto& answer : answers) EXPECT_EQ(answer, "accepted");
  EXPECT_EQ(first.rows("sales")[0]["payments"].size(), 1u) << "applied once";

  // Another store's event with the same id is its own record.
  EXPECT_EQ(statuses(second.push(Json::array({sale("s1")}))), std::vector<std::string>{"accepted"});
  // If event ids were shared between stores, this `s1` would count as a repeat: still accepted,
  // but with no row here.
  EXPECT_EQ(second.rows("sales").size(), 1u);
}

TEST(SyncPush, ADeviceDrainsItsOutboxAndPullsTheRecordBack) {
  registerCustomerOutboxKind();  // this test queues the event by hand
  ServiceProcess service;
  lumbara::testing::TestDevice device(service.url());
  auto registered = device.post("/auth/register",
                                {{"name", "Ani"},
                                 {"email", "ani@contoh.id"},
                                 {"password", "rahasia123"},
                                 {"tokoName", "Toko Ani"},
                                 {"phone", "0812"},
                                 {"device", {{"name", "PC"}}}},
                                "");
  ASSERT_TRUE(registered.ok);
  std::string tenant = registered.data["tenantId"];
  std::unique_ptr<OutboxDrainer> drainer;
  ReplicaHandle replica;
  device.on([&] {
    device.tokens->set(registered.data["token"].get<std::string>());
    replica = *device.replicas->openReplica(tenant);
    (void)replica->write([&](ReplicaTx& tx) {
      // The credential and the event are written in one transaction, before `hydrateDevice` is
      // given the replica and before the drainer exists. Keep this order when adding steps.
      setDeviceCredential(
          tx, DeviceCredential{registered.data["device"]["deviceId"], registered.data["device"]["secret"], 1, "PC"});
      (void)enqueueEvent(tx, Json{{"kind", "customer.create"}, {"customer", {{"id", "c-77"}, {"name", "Pak Budi"}}}});
    });
    device.status->hydrateDevice(*replica);
    drainer = std::make_unique<OutboxDrainer>(*device.api, *device.status, device.dir.path());
  });
  auto counters = device.run(drainer->drainOutbox(replica, DrainOptions(), CancellationToken()));
  ASSERT_TRUE(counters) << counters.error().message;
  EXPECT_EQ(counters->pushed, 1);
  // Pushed and remaining are checked together: the one queued event was sent and also left the
  // outbox.
  EXPECT_EQ(counters->remaining, 0);
  device.on([&] {
    drainer.reset();
    replica.reset();
  });
  Shop reader(service, "other@contoh.id");  // a store of its own sees nothing of it
  EXPECT_TRUE(reader.rows("customers").empty());
}

// The dispatch names no kind: a kind registered by its area (here, by this test) is applied once, a
// refusal takes its receipt back so that the corrected event applies later, and the other kinds of the
// push go on.
TEST(SyncPush, AKindRegisteredByItsAreaIsAppliedOnceWithoutTouchingTheDispatch) {
  ServiceProcess service;
  Shop shop(service, "catatan@contoh.id");
  lumbara::testing::Ledger ledger(service, shop.tenantId);
  // The dispatch is called without a request here, so the acting user has to be looked up to build
  // the scope by hand.
  auto owner = ledger.db->exec("SELECT owner_id::text AS id FROM tenants WHERE id = $1", {shop.tenantId});
  ASSERT_TRUE(owner && !owner->empty());
  service::PushScope scope{shop.tenantId, owner->text(0, "id"), std::nullopt, true};

  std::vector<std::string> applied;
  // Registered in the test's own process, which is where `applyPushedEvents` runs below; the
  // separate service process does not know this kind. The handler notes each id it applies, which
  // shows the runs that the statuses alone would hide.
  service::registerPushHandler(service::PushHandler{
      "note.create", "note", "", nullptr,
      [&](service::PushContext&, const std::string& id, const Json& event) -> Result<service::PushOutcome> {
        // A missing text is read as empty, so both are refused in the same way.
        if (event["note"].value("text", "").empty()) return service::rejected("invalid_event", "Catatan kosong");
        applied.push_back(id);
        return service::accepted();
      },
      nullptr});
  auto note = [](const std::string& id, const std::string& text) {
    return Json{{"id", id}, {"kind", "note.create"}, {"note", {{"id", id}, {"text", text}}}};
  };
  // Hides the function of the same name above: this one takes events, applies them directly and
  // then collects the statuses. An error of the whole batch is separate from the status of a
  // single event.
  auto statuses = [&](const Json& events) {
    auto results = service::applyPushedEvents(*ledger.db, scope, events);
    EXPECT_TRUE(results) << results.error().message;
    std::vector<std::string> out;
    for (const auto& result : *results) out.push_back(result["status"]);
    return out;
  };
  // The second `n1` is accepted without reaching the handler, `n2` is refused by the handler for
  // its empty text, and `n3` has a kind nobody registered.
  EXPECT_EQ(statuses(Json::array({note("n1", "Beli galon"),
                                  note("n1", "Beli galon"),
                                  note("n2", ""),
                                  {{"id", "n3"}, {"kind", "note.mystery"}, {"note", {{"id", "n3"}}}}})),
            (std::vector<std::string>{"accepted", "accepted", "rejected", "rejected"}));
  EXPECT_EQ(statuses(Json::array({note("n2", "Bayar listrik")})), (std::vector<std::string>{"accepted"}));
  // Three results were `accepted`, `n1` twice and `n2` once, but the handler did its work only
  // twice.
  EXPECT_EQ(applied, (std::vector<std::string>{"n1", "n2"})) << "each note once; the refused one after its fix";
}

// Every pushed kind records an action with a permission of its own, held by the account that pushes
// it; without it the event is refused, nothing of it is kept, and the rest of the push goes on.
TEST(SyncPush, EachKindNeedsThePermissionOfItsActionOnThePushingAccount) {
  ServiceProcess service;
  Shop shop(service, "izin@contoh.id");
  lumbara::testing::Ledger ledger(service, shop.tenantId);
  auto owner = ledger.db->exec("SELECT owner_id::text AS id FROM tenants WHERE id = $1", {shop.tenantId});
  ASSERT_TRUE(owner && !owner->empty());
  service::registerSalePushHandlers();  // as the service does when it adds their routes
  service::registerCustomerPushHandler();
  service::registerCashPushHandler();
  const std::pair<std::string_view, std::string_view> kinds[] = {
      {event_kinds::SALE_CREATE, policy::SALE_LIST_CREATE},
      {event_kinds::SALE_PAYMENT_CREATE, policy::SALE_PAYMENT_CREATE},
      {event_kinds::SALE_PICKUP, policy::SALE_PICKUP_CREATE},
      {event_kinds::SALE_RETURN_CREATE, policy::SALE_RETURN_CREATE},
      {event_kinds::CUSTOMER_CREATE, policy::MEMBER_LIST_CREATE},
      {event_kinds::CASH_ENTRY_CREATE, policy::KAS_LIST_CREATE},
  };
  for (const auto& [kind, needed] : kinds) {
    auto handler = service::pushHandler(kind);
    ASSERT_TRUE(handler) << kind;
    EXPECT_EQ(handler->policy, needed) << kind;
    const std::string id = "izin-" + std::string(kind);
    // Carries nothing but an id under the payload name the handler declares. That is enough to get
    // as far as the permission check without being a complete record.
    const Json event = {{"id", id}, {"kind", kind}, {handler->payload, {{"id", id}}}};
    // Built anew for each kind, so a permission added at the end of one round does not help the
    // next. It holds all policies except the needed one, which ties the refusal to that single
    // gap.
    service::PushScope scope{shop.tenantId, owner->text(0, "id"), std::nullopt, false};
    for (const auto& [constant, name] : policy::ALL)
      if (name != needed) scope.policies.emplace(name);

    auto refused = service::applyPushedEvents(*ledger.db, scope, Json::array({event}));
    ASSERT_TRUE(refused) << refused.error().message;
    EXPECT_EQ((*refused)[0]["status"], "rejected") << kind;
    EXPECT_EQ((*refused)[0]["reason"], "forbidden") << kind;
    EXPECT_NE((*refused)[0]["message"].get<std::string>().find("Peran Anda tidak punya izin"), std::string::npos);
    // A row left here would make the next push of the same id look like a repeat, and the event
    // would never be judged on its content.
    auto kept =
        ledger.db->exec("SELECT 1 FROM sync_events WHERE tenant_id = $1 AND event_id = $2", {shop.tenantId, id});
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->empty()) << kind << ": nothing of a refused event is kept";

    scope.policies.emplace(needed);
    auto judged = service::applyPushedEvents(*ledger.db, scope, Json::array({event}));
    ASSERT_TRUE(judged) << judged.error().message;
    // Only the reason is checked, since this bare event may still be refused for what it lacks.
    // The default covers a result that has no reason.
    EXPECT_NE((*judged)[0].value("reason", ""), "forbidden")
        << kind << ": with the permission it is judged on its content";
  }
}
