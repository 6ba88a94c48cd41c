// A sale after it reached the service: returns with their refund, promise date and memo, a hand-over
// undone, cancel with the money kept or given back and the goods back on the shelf, a later refund
// sent twice, and the delete of a canceled sale.
#include <gtest/gtest.h>

#include "base/money.hpp"
#include "ledger_fixture.hpp"
#include "shop_client.hpp"

using namespace lumbara;
using lumbara::testing::Ledger;
using lumbara::testing::ServiceProcess;
using lumbara::testing::Shop;

namespace {

// Builds the events a device would push, sends them to a service started for each test, and
// follows with direct calls on the stored sales. The ids inside an event derive from the sale's
// id, so a return can name the line it takes from without reading the sale first. Results are read
// back by pulling, and stock is the sum of the pulled movements. The tests start from a layer of
// 10 units and keep a running balance, so a step added or moved in the middle shifts the figures
// after it.
Json saleEvent(const std::string& id, const std::string& itemId, int qty, Rupiah paid, bool handedOver) {
  Json payments = Json::array();
  // With nothing paid the list stays empty; no payment of zero is sent.
  if (paid > 0)
    payments.push_back({{"id", id + "-p"},
                        {"kind", "PAYMENT"},
                        {"method", "CASH"},
                        {"amount", paid},
                        {"payDate", "2026-12-15"},
                        {"occurredAt", "2026-12-15T03:00:00.000Z"}});
  // The total is qty x 10000 less the discount of 3000, so 3 units come to 27000 and 2 units to
  // 17000. handedOver sets either pickedUpDate or promiseDate and leaves the other null.
  return {
      {"id", id},
      {"kind", "sale.create"},
      {"sale",
       {{"id", id},
        {"nota", "N-" + id},
        {"items",
         Json::array(
             {{{"id", id + "-1"}, {"itemId", itemId}, {"qty", qty}, {"price", 10000}, {"modifiers", Json::array()}}})},
        {"payments", payments},
        {"discount", 3000},
        {"orderDate", "2026-12-15"},
        {"promiseDate", handedOver ? Json() : Json("2026-12-20")},
        {"pickedUpDate", handedOver ? Json("2026-12-15") : Json()},
        {"occurredAt", "2026-12-15T03:00:00.000Z"}}}};
}

// The line amount of 9000 per unit is the price after the discount for a sale of 3 units: 27000 /
// 3. The return points at the line id that saleEvent gives, and a null refund means goods come
// back without money.
Json returnEvent(const std::string& id, const std::string& saleId, int qty, Json refund) {
  return {{"id", id},
          {"kind", "sale.return.create"},
          {"retur",
           {{"id", id},
            {"saleId", saleId},
            {"returnDate", "2026-12-16"},
            {"reason", "Salah beli"},
            {"lines", Json::array({{{"id", id + "-1"},
                                    {"saleItemId", saleId + "-1"},
                                    {"qty", qty},
                                    {"kondisi", "LAYAK"},
                                    {"amount", 9000 * qty}}})},
            {"refund", std::move(refund)},
            {"occurredAt", "2026-12-16T03:00:00.000Z"}}}};
}

// Pulls the sales anew on each call, so a Json kept from an earlier call does not show later
// changes. Gives a null Json when the id is not found.
Json pulledSale(Shop& shop, const std::string& id) {
  for (auto& row : shop.rows("sales"))
    if (row["id"] == id) return row;
  return Json();
}

// Adds up the signed deltas of the item's movements, so a layer of 10 and a sale of 3 give 7.
double stockOf(Shop& shop, const std::string& itemId) {
  double stock = 0;
  for (const auto& row : shop.rows("stockMovements"))
    if (row["itemId"] == itemId) stock += row["delta"].get<double>();
  return stock;
}

}  // namespace

TEST(SaleRoutes, ReturnsCarryTheirRefundAndNeverTakeBackMoreThanWasSold) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string rice = ledger.item("beras");
  ledger.layer("L1", rice, 10, 1000, "2026-01-01");
  ASSERT_EQ(shop.push(Json::array({saleEvent("s1", rice, 3, 20000, true)}))[0]["status"], "accepted");

  // The return lowers the total from 27000 to 18000 while 20000 was paid, so 2000 is exactly the
  // excess.
  Json refund = {{"id", "rf1"}, {"method", "CASH"}, {"accountId", nullptr}, {"amount", 2000}};
  ASSERT_EQ(shop.push(Json::array({returnEvent("r1", "s1", 1, refund)}))[0]["status"], "accepted");
  Json sale = pulledSale(shop, "s1");
  ASSERT_EQ(sale["payments"].size(), 2u);
  EXPECT_EQ(sale["payments"][1]["kind"], "REFUND");
  EXPECT_EQ(sale["payments"][1]["amount"], -2000);
  EXPECT_EQ(sale["payments"][1]["returnId"], "r1");
  EXPECT_EQ(sale["payments"][1]["payDate"], "2026-12-16");
  EXPECT_FALSE(sale["returns"][0].contains("refund")) << "the refund lives among the payments";
  // 10 in the layer, 3 sold, 1 returned.
  EXPECT_EQ(stockOf(shop, rice), 8);

  // Another device returning the same goods again, or giving back more than was paid, is refused.
  Json again = shop.push(Json::array({returnEvent("r2", "s1", 3, nullptr)}))[0];
  // One of the 3 units is already back, so at most 2 can still be returned.
  EXPECT_EQ(again["status"], "rejected");
  EXPECT_EQ(again["message"], "Jumlah retur melebihi yang terjual");
  Json greedy = refund;
  // One more than the 18000 the shop still holds: 20000 paid less the 2000 refunded with r1.
  greedy["amount"] = 18001;
  EXPECT_EQ(shop.push(Json::array({returnEvent("r3", "s1", 1, greedy)}))[0]["status"], "rejected");
  EXPECT_EQ(pulledSale(shop, "s1")["returns"].size(), 1u);
}

TEST(SaleRoutes, AnOrderIsChangedCanceledRefundedAndDeleted) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string rice = ledger.item("beras");
  ledger.layer("L1", rice, 10, 1000, "2026-01-01");
  ASSERT_EQ(shop.push(Json::array({saleEvent("0a02", rice, 3, 50000, false), saleEvent("0a03", rice, 2, 0, true),
                                   saleEvent("0a04", rice, 2, 17000, true)}))[0]["status"],
            "accepted");
  // 10 less 2 for 0a03 and 2 for 0a04; the order 0a02 draws nothing while it waits for pickup.
  EXPECT_EQ(stockOf(shop, rice), 6);

  EXPECT_EQ(shop.call("PATCH", "/sales/0a02", {{"promiseDate", "2026-12-21"}, {"memo", "  "}}).status, 204);
  EXPECT_EQ(shop.call("PATCH", "/sales/0a02", {{"promiseDate", "kemarin"}}).status, 400);
  EXPECT_EQ(pulledSale(shop, "0a02")["promiseDate"], "2026-12-21");
  // A memo of blanks is stored as null.
  EXPECT_TRUE(pulledSale(shop, "0a02")["memo"].is_null());

  // The order's contents change before pickup, never below what was paid, and never over a newer edit.
  Json order = pulledSale(shop, "0a02");
  Json lines = {{"updatedAt", order["updatedAt"]},
                {"discount", 3000},
                {"items", Json::array({{{"id", "0a02-1"}, {"itemId", rice}, {"qty", 5}, {"price", 10000}}})}};
  auto below = shop.call("PUT", "/sales/0a02/lines", lines);
  // 5 x 10000 - 3000 = 47000, below the 50000 paid; with 6 units the total is 57000 and the edit
  // passes. The same updatedAt still works then, as the refused edit changed nothing.
  EXPECT_EQ(below.status, 400);
  EXPECT_EQ(below.body["error"],
            "Total baru (Rp 47.000) lebih kecil dari yang sudah dibayar (Rp 50.000). Kembalikan "
            "uangnya dulu lewat Batalkan nota.");
  lines["items"][0]["qty"] = 6;
  ASSERT_EQ(shop.call("PUT", "/sales/0a02/lines", lines).status, 204);
  EXPECT_EQ(pulledSale(shop, "0a02")["items"][0]["qty"], 6);
  // The accepted edit moved updatedAt on, so the same body is now based on an older state and gets
  // a conflict instead of overwriting it.
  EXPECT_EQ(shop.call("PUT", "/sales/0a02/lines", lines).status, 409) << "edited meanwhile";

  // Undoing a hand-over puts its goods back; the order can be handed over again later.
  EXPECT_EQ(shop.call("DELETE", "/sales/0a03/pickup").status, 204);
  EXPECT_EQ(stockOf(shop, rice), 8);
  EXPECT_TRUE(pulledSale(shop, "0a03")["pickedUpDate"].is_null());
  // Nothing is handed over any more, so a second undo is a conflict and cannot put the 2 units
  // back twice.
  EXPECT_EQ(shop.call("DELETE", "/sales/0a03/pickup").status, 409);

  // The down payment kept: still paid, nothing owed, nothing refunded.
  auto noReason = shop.call("POST", "/sales/0a02/cancel", {{"reason", " "}});
  EXPECT_EQ(noReason.status, 400);
  ASSERT_EQ(shop.call("POST", "/sales/0a02/cancel", {{"reason", "Batal pesan"}, {"refundAmount", 0}}).status, 204);
  Json kept = pulledSale(shop, "0a02");
  // A refundAmount of 0 keeps the money: the payment stays alone in the list and refundMethod
  // records the choice.
  EXPECT_EQ(kept["refundMethod"], "HANGUS");
  EXPECT_EQ(kept["payments"].size(), 1u);
  EXPECT_EQ(shop.call("POST", "/sales/0a02/cancel", {{"reason", "Lagi"}}).status, 409);

  // Refunded later, the same submit twice, never beyond what the shop still holds.
  Json later = {
      {"id", "rf-1"}, {"amount", 20000}, {"method", "TRANSFER"}, {"accountId", "bca"}, {"date", "2026-12-16"}};
  Json tooMuch = later;
  // A separate id keeps this refused attempt apart from rf-1, which is sent afterwards.
  tooMuch["id"] = "rf-2";
  tooMuch["amount"] = 50001;
  auto refused = shop.call("POST", "/sales/0a02/refunds", tooMuch);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body["error"], "Melebihi uang yang masih di toko (Rp 50.000)");
  EXPECT_EQ(shop.call("POST", "/sales/0a02/refunds", later).status, 204);
  // A repeat with the same id answers 204 again but adds nothing: the sale below has two payments,
  // the original and one refund.
  EXPECT_EQ(shop.call("POST", "/sales/0a02/refunds", later).status, 204);
  Json refunded = pulledSale(shop, "0a02");
  ASSERT_EQ(refunded["payments"].size(), 2u);
  EXPECT_EQ(refunded["payments"][1]["amount"], -20000);
  // The later refund replaces the HANGUS set by the cancel.
  EXPECT_EQ(refunded["refundMethod"], "TRANSFER");

  // Money back and goods back on the shelf at once.
  EXPECT_EQ(shop.call("POST", "/sales/0a04/cancel", {{"reason", "Salah"}, {"refundAmount", 17001}}).status, 400);
  ASSERT_EQ(shop.call("POST", "/sales/0a04/cancel",
                      {{"reason", "Salah"}, {"refundAmount", 17000}, {"refundMethod", "CASH"}, {"restoreStock", true}})
                .status,
            204);
  // restoreStock brings back the 2 units of 0a04: 8 + 2 = 10.
  EXPECT_EQ(stockOf(shop, rice), 10);
  EXPECT_EQ(pulledSale(shop, "0a04")["payments"][1]["amount"], -17000);

  EXPECT_EQ(shop.call("POST", "/sales/0a03/delete", {{"reason", "Salah input"}}).status, 409) << "only canceled sales";
  // A reason of two letters is too short, although 0a02 is canceled and could otherwise be
  // deleted.
  EXPECT_EQ(shop.call("POST", "/sales/0a02/delete", {{"reason", "ab"}}).status, 400);
  ASSERT_EQ(shop.call("POST", "/sales/0a02/delete", {{"reason", "Salah input"}}).status, 204);
  EXPECT_TRUE(pulledSale(shop, "0a02")["deletedAt"].is_string());
  EXPECT_EQ(stockOf(shop, rice), 10) << "a delete moves no stock";
}

TEST(SaleRoutes, NoReturnBeforeTheHandOverAndNoPaymentOnACanceledSale) {
  ServiceProcess service;
  Shop shop(service, "ani@contoh.id");
  Ledger ledger(service, shop.tenantId);
  std::string rice = ledger.item("beras");
  ledger.layer("L1", rice, 10, 1000, "2026-01-01");
  ASSERT_EQ(shop.push(Json::array({saleEvent("0b01", rice, 2, 0, false)}))[0]["status"], "accepted");

  Json early = shop.push(Json::array({returnEvent("r1", "0b01", 1, nullptr)}))[0];
  EXPECT_EQ(early["status"], "rejected");
  EXPECT_EQ(early["message"], "Barang nota ini belum diserahkan");

  // No refundAmount is needed here, as nothing was paid on this order.
  ASSERT_EQ(shop.call("POST", "/sales/0b01/cancel", {{"reason", "Batal pesan"}}).status, 204);
  // Stands for a device that took a payment before it learned of the cancel; the push must refuse
  // it and leave the payments empty.
  Json late = shop.push(Json::array({{{"id", "p1"},
                                      {"kind", "sale.payment.create"},
                                      {"payment",
                                       {{"id", "p1"},
                                        {"saleId", "0b01"},
                                        {"kind", "PAYMENT"},
                                        {"method", "CASH"},
                                        {"amount", 5000},
                                        {"payDate", "2026-12-16"},
                                        {"occurredAt", "2026-12-16T03:00:00.000Z"}}}}}))[0];
  EXPECT_EQ(late["status"], "rejected");
  EXPECT_EQ(late["message"], "Nota sudah dibatalkan");
  Json sale = pulledSale(shop, "0b01");
  EXPECT_TRUE(sale["returns"].empty()) << sale.dump();
  EXPECT_TRUE(sale["payments"].empty()) << sale.dump();
}
