// The sale's and the customer's events as the service reads them.
#include "selling/sale_outbox_kinds.hpp"

#include <gtest/gtest.h>

#include "customers/customer_outbox_kind.hpp"
#include "sync/outbox.hpp"

using namespace lumbara;

// Both registrations come first because toWire and outboxLabel can only handle kinds that are
// registered. The customer's kind is included to show that it follows the same envelope as the
// sale's.
TEST(SaleOutboxKinds, EveryKindCarriesItsIdAndOnePayload) {
  registerSaleOutboxKinds();
  registerCustomerOutboxKind();
  // Leaves out modifiers, promos and ppnMode, which the payload must fill in, and has an
  // `updatedAt` that must not be sent.
  Json sale = {
      {"kind", "sale.create"},
      {"sale",
       {{"id", "s1"},
        {"nota", "TSC-1"},
        {"cashierId", "u1"},
        {"items", Json::array({{{"id", "l1"}, {"itemId", "i1"}, {"qty", 2}, {"price", 3500}, {"discount", 0}}})},
        {"payments", Json::array({{{"id", "p1"}, {"kind", "PAYMENT"}, {"amount", 7000}, {"userId", "u1"}}})},
        {"orderDate", "2026-12-15"},
        {"occurredAt", "2026-12-15T03:00:00.000Z"},
        {"updatedAt", "x"}}},
      {"priceOverrides", {"l1"}},
      {"backdated", true}};
  auto wire = toWire(sale);
  ASSERT_TRUE(wire);
  EXPECT_EQ((*wire)["id"], "s1");
  // "l1" is listed in the event's priceOverrides, which lies outside the sale itself; the
  // converter has to carry it onto the line.
  EXPECT_EQ((*wire)["sale"]["items"][0]["priceOverride"], true);
  EXPECT_EQ((*wire)["sale"]["items"][0]["modifiers"], Json::array());
  EXPECT_EQ((*wire)["sale"]["payments"][0]["userId"], "u1") << "who took the money";
  EXPECT_EQ((*wire)["sale"]["ppnMode"], "INKLUSIF");
  EXPECT_EQ((*wire)["sale"]["promos"], Json::array());
  EXPECT_EQ((*wire)["sale"]["backdated"], true);
  EXPECT_FALSE((*wire)["sale"].contains("updatedAt"));

  struct Case {
    Json event;
    std::string id, payload;
  };
  // The id comes from the record inside the event for all of these except the pickup, whose id is
  // the event's own.
  for (const auto& c : std::vector<Case>{
           {{{"kind", "sale.payment.create"}, {"saleId", "s1"}, {"payment", {{"id", "p2"}, {"amount", 5000}}}},
            "p2",
            "payment"},
           {{{"kind", "sale.pickup"}, {"id", "k1"}, {"saleId", "s1"}, {"pickedUpDate", "2026-12-16"}}, "k1", "pickup"},
           {{{"kind", "sale.return.create"},
             {"saleId", "s1"},
             {"retur", {{"id", "r1"}, {"lines", Json::array()}, {"occurredAt", "2026-12-16T01:00:00.000Z"}}},
             {"refund", {{"id", "f1"}, {"amount", -2000}, {"kind", "REFUND"}}}},
            "r1",
            "retur"},
           {{{"kind", "customer.create"}, {"customer", {{"id", "c1"}, {"name", "Bu c1"}}}}, "c1", "customer"},
       }) {
    auto converted = toWire(c.event);
    ASSERT_TRUE(converted) << c.id;
    EXPECT_EQ((*converted)["id"], c.id);
    // The events also have a saleId or refund at their top level. A count of 3 shows that these
    // don't remain beside the payload.
    EXPECT_EQ(converted->size(), 3u) << c.id << ": id, kind and the payload only";
    EXPECT_TRUE((*converted)[c.payload].is_object()) << c.id;
  }
  // Neither the return nor its refund is complete here: saleId has to come from the event and the
  // refund's instant from the return, and −2,000 must turn positive.
  auto retur = *toWire(Json{{"kind", "sale.return.create"},
                            {"saleId", "s1"},
                            {"retur", {{"id", "r1"}, {"occurredAt", "2026-12-16T01:00:00.000Z"}}},
                            {"refund", {{"id", "f1"}, {"amount", -2000}}}});
  EXPECT_EQ(retur["retur"]["saleId"], "s1");
  EXPECT_EQ(retur["retur"]["refund"]["amount"], 2000);
  EXPECT_EQ(retur["retur"]["refund"]["occurredAt"], "2026-12-16T01:00:00.000Z");
  // A kind nobody registered gives a failed result, not an empty payload.
  EXPECT_FALSE(toWire(Json{{"kind", "sale.mystery"}}));
  EXPECT_EQ(outboxLabel(sale), "Nota TSC-1");
  EXPECT_EQ(outboxLabel(Json{{"kind", "customer.create"}, {"customer", {{"id", "c1"}, {"name", "Bu c1"}}}}),
            "Pelanggan Bu c1");
}
