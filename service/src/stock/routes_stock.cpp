// Stock corrections, write-offs and the cost of a layer: the ledger's manual writes. Goods coming in
// are a layer at the cost entered; goods going out consume the oldest layers, as every writer does.
#include <httplib.h>

#include <cmath>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/policies.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"
#include "stock/stock_ledger.hpp"

namespace lumbara::service {

namespace {

// Whole quantities go out as JSON integers and others as fractions: in thousandths, 2000 gives 2
// and 1500 gives 1.5.
Json milliJson(std::int64_t milli) {
  if (milli % QTY_SCALE == 0) return milli / QTY_SCALE;
  return static_cast<double>(milli) / static_cast<double>(QTY_SCALE);
}

// The item must hold stock of its own: not a service, not a composite.
Result<void> stockedItem(Context& c, const std::string& itemId) {
  // `gone` holds the deletion time, so any value there means a deleted item, which is answered
  // like one that never existed.
  ASSIGN_OR_RETURN(auto item, c.db.exec("SELECT row->>'kind' AS kind, row->>'deletedAt' AS gone FROM replicated_rows "
                                        "WHERE tenant_id = $1 AND table_name = 'items' AND id = $2",
                                        {c.caller->tenantId, itemId}));
  if (item.empty() || item.at(0, "gone")) return notFound("Barang tidak ditemukan.");
  if (item.text(0, "kind") == "JASA") return invalid("Jasa tidak punya stok.");
  // One live recipe line is enough to make the item a composite; deleted lines do not count, so an
  // item whose recipe was emptied can be corrected again.
  ASSIGN_OR_RETURN(auto recipe, c.db.exec("SELECT 1 FROM replicated_rows WHERE tenant_id = $1 AND table_name = "
                                          "'recipeLines' AND row->>'itemId' = $2 AND row->>'deletedAt' IS NULL LIMIT 1",
                                          {c.caller->tenantId, itemId}));
  if (!recipe.empty()) return invalid("Barang berkomposisi tidak punya stok sendiri; koreksi stok bahannya.");
  return {};
}

struct Reasons {
  std::string reason;
  std::optional<std::string> note;
};

// Shared by adjust and writeOff. The reason is required; a blank note counts as no note, and
// takeOut then passes an empty parameter for it.
Result<Reasons> reasonsIn(const Json& body) {
  Reasons out;
  out.reason = trimmedText(textField(body, "reason").value_or(""));
  if (out.reason.empty()) return invalid("Alasan wajib diisi.");
  if (characters(out.reason) > 120) return invalid("Alasan maksimal 120 karakter.");
  RETURN_IF_ERROR(plainText(out.reason, "Alasan"));
  if (auto note = textField(body, "note"); note && !trimmedText(*note).empty()) {
    out.note = trimmedText(*note);
    if (characters(*out.note) > 300) return invalid("Catatan maksimal 300 karakter.");
  }
  return out;
}

Result<Json> stockAnswer(Context& c, const std::string& itemId) {
  // The stock is the sum of the item's movements, in and out; an item with none gives 0. The cast
  // is there because PostgreSQL sums bigint values as numeric.
  ASSIGN_OR_RETURN(auto sum, c.db.exec("SELECT coalesce(sum(delta_milli), 0)::bigint AS milli FROM stock_movements "
                                       "WHERE tenant_id = $1 AND item_id = $2",
                                       {c.caller->tenantId, itemId}));
  return Json{{"stock", milliJson(sum.integer(0, "milli"))}};
}

// `milli` is the positive amount to remove, in thousandths, so adjust flips the sign of its
// negative delta first. `type` tells a correction (KOREKSI) from a write-off (RUSAK) in the
// ledger.
Result<void> takeOut(Context& c, const std::string& itemId, std::int64_t milli, const char* type, const Reasons& why) {
  RETURN_IF_ERROR(c.db.exec("SELECT consume_layers($1, $2, $3, $4, NULL, now(), NULL, $5, $6, $7)",
                            {c.caller->tenantId, itemId, std::to_string(milli), type, c.caller->accountId, why.reason,
                             why.note ? pg::Param(*why.note) : pg::Param()}));
  return {};
}

Reply adjust(Context& c) {
  std::string itemId = c.param(1);
  RETURN_IF_ERROR(stockedItem(c, itemId));
  // A missing or non-numeric delta gives nothing and gets the same answer as 0.
  auto delta = wireMilli(c.body.value("delta", Json()));
  if (!delta || *delta == 0) return invalid("Perubahan tidak boleh 0.");
  ASSIGN_OR_RETURN(Reasons why, reasonsIn(c.body));
  if (*delta > 0) {
    // Only incoming goods need a cost, since they open a layer of their own. It must be a whole
    // number of zero or more: 1500.0 passes and 1500.5 does not. The is_number test comes first
    // because get<double> throws on text.
    const Json& cost = c.body.value("unitCost", Json());
    if (!cost.is_number() || !std::isfinite(cost.get<double>()) || cost.get<double>() < 0 ||
        std::floor(cost.get<double>()) != cost.get<double>())
      return invalid("Isi harga modal per satuan dasar untuk stok yang masuk.");
    RETURN_IF_ERROR(recordLayer(c.db, c.caller->tenantId,
                                IncomingLayer{.id = newId(),
                                              .itemId = itemId,
                                              .deltaMilli = *delta,
                                              .unitCost = cost.get<std::int64_t>(),
                                              .reason = why.reason,
                                              .note = why.note,
                                              .userId = c.caller->accountId,
                                              .occurredAt = nowIso()}));
  } else {
    // A delta of -2.5 is -2500 thousandths here, so 2500 are taken out.
    RETURN_IF_ERROR(takeOut(c, itemId, -*delta, "KOREKSI", why));
  }
  // Read on the same connection after the movement is written, so the answer includes it.
  ASSIGN_OR_RETURN(Json answer, stockAnswer(c, itemId));
  return Reply{201, answer};
}

Reply writeOff(Context& c) {
  std::string itemId = c.param(1);
  RETURN_IF_ERROR(stockedItem(c, itemId));
  auto qty = wireMilli(c.body.value("qty", Json()));
  // Unlike a correction, a write-off has one direction: the body gives the amount lost as a
  // positive number, and a negative one is refused.
  if (!qty || *qty <= 0) return invalid("Jumlah barang rusak minimal 1.");
  ASSIGN_OR_RETURN(Reasons why, reasonsIn(c.body));
  RETURN_IF_ERROR(takeOut(c, itemId, *qty, "RUSAK", why));
  ASSIGN_OR_RETURN(Json answer, stockAnswer(c, itemId));
  return Reply{201, answer};
}

// A layer's cost may change only while no goods have left it: what left carried the old cost.
Reply layerCost(Context& c) {
  const Json& cost = c.body.value("unitCost", Json());
  if (!cost.is_number() || !std::isfinite(cost.get<double>()) || cost.get<double>() < 0)
    return invalid("Isi harga modal per satuan dasar.");
  // Locks the movement's row until the transaction ends, so a second cost change to it waits.
  ASSIGN_OR_RETURN(auto layer, c.db.exec("SELECT item_id, delta_milli, remaining_milli FROM stock_movements "
                                         "WHERE tenant_id = $1 AND id = $2 FOR UPDATE",
                                         {c.caller->tenantId, c.param(1)}));
  if (layer.empty()) return notFound("Pergerakan stok tidak ditemukan.");
  if (layer.integer(0, "delta_milli") <= 0) return invalid("Hanya stok masuk yang punya harga modal.");
  // Looks for a movement that names this layer in layer_id instead of comparing quantities: goods
  // given back enter as a new row, while the row that took them out stays and keeps this cost
  // fixed.
  ASSIGN_OR_RETURN(auto used, c.db.exec("SELECT 1 FROM stock_movements WHERE tenant_id = $1 AND layer_id = $2 LIMIT 1",
                                        {c.caller->tenantId, c.param(1)}));
  if (!used.empty()) return conflict("Harga modal tidak bisa diubah: stok ini sudah terpakai.");
  // A fraction is rounded to the nearest whole number, halves away from zero: 1250.5 becomes 1251.
  RETURN_IF_ERROR(c.db.exec("UPDATE stock_movements SET unit_cost = $3 WHERE tenant_id = $1 AND id = $2",
                            {c.caller->tenantId, c.param(1), std::to_string(std::llround(cost.get<double>()))}));
  return noContent();
}

}  // namespace

void addStockRoutes(Router& router) {
  // Hex digits and dashes, captured as c.param(1): the item's id on the first two routes, the
  // movement's id on the third.
  const std::string id = "/([0-9a-fA-F-]{1,64})";
  router.add("POST", "/stock" + id + "/adjustments", needs(policy::ITEM_STOCK_ADJUSTMENT_CREATE), adjust);
  router.add("POST", "/stock" + id + "/writeoffs", needs(policy::ITEM_STOCK_WRITEOFF_CREATE), writeOff);
  router.add("PATCH", "/stock/movements" + id + "/cost", needs(policy::ITEM_STOCK_ADJUSTMENT_CREATE), layerCost);
}

}  // namespace lumbara::service
