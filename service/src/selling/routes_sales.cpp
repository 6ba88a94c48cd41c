// What happens to a sale after it reached the service and needs the whole store's view: its promise
// date and memo changed, a hand-over undone, the sale canceled (money refunded or kept, goods back on
// the shelf or not), money refunded later on a canceled sale, and a canceled sale deleted. Devices
// see each change on their next pull of sales (and of stock after a cancel).
#include <httplib.h>

#include <map>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/number_format.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "contract/policies.hpp"
#include "contract/sale_money.hpp"
#include "contract/tables.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"
#include "selling/sale_push.hpp"
#include "selling/sale_records.hpp"
#include "stock/stock_ledger.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

// Upper limits counted in characters of the trimmed text. REASON_MAX also bounds the note of a
// later refund. The Indonesian messages spell the same numbers out, so changing a limit means
// changing those texts too.
constexpr std::size_t REASON_MAX = 200;
constexpr std::size_t MEMO_MAX = 500;

// A missing field, a null and an empty string all count as not set; any other value counts as set,
// even false or 0. The state checks on canceledAt, pickedUpDate and promiseDate rest on this.
bool isSet(const Json& row, std::string_view field) {
  const Json& value = row.value(field, Json());
  return !value.is_null() && !(value.is_string() && value.get<std::string>().empty());
}

// Starting point of the handlers here, using the id captured by the route pattern. It returns a
// copy of the sale, so a handler may change it freely and bail out halfway: nothing reaches the
// sale's row until saveSale.
Result<Json> liveSale(Context& c) {
  ASSIGN_OR_RETURN(auto sale, lockedSale(c.db, c.caller->tenantId, c.param(1)));
  if (!live(sale)) return notFound("Nota tidak ditemukan.");
  return *sale;
}

// For changes that make sense only before cancellation. A second cancel stops here with a
// conflict, so neither money nor stock is given back twice. Refunding and deleting a canceled sale
// start from liveSale instead, because they need canceledAt to be set.
Result<Json> openSale(Context& c) {
  ASSIGN_OR_RETURN(Json sale, liveSale(c));
  if (isSet(sale, "canceledAt")) return conflict("Nota ini sudah dibatalkan.");
  return sale;
}

// Each change to a sale in this file is stored through here, so updatedAt is renewed every time.
// editSaleLines compares that value to detect an editor working from an older copy; a write that
// skipped the stamp would go unnoticed there.
Result<void> saveSale(Context& c, Json& sale) {
  sale["updatedAt"] = nowIso();
  return storeSale(c.db, c.caller->tenantId, sale);
}

// Canceling and refunding are for the owner and for the cashier who wrote the sale.
Result<void> ownerOrOwnCashier(Context& c, const Json& sale) {
  // A sale without a cashierId matches no account, which leaves it to the owner alone.
  if (c.caller->owner() || textField(sale, "cashierId") == c.caller->accountId) return {};
  return forbidden("Hanya pemilik toko atau kasir nota ini yang boleh membatalkannya.");
}

// The length is checked after trimming, so blanks alone don't pass as a reason, and a missing one
// is treated as empty. `problem` is the message for a wrong length only; plainText reports its own
// error.
Result<std::string> reasonIn(const Json& body, std::size_t least, std::string_view problem) {
  std::string reason = trimmedText(textField(body, "reason").value_or(""));
  if (characters(reason) < least || characters(reason) > REASON_MAX) return invalid(std::string(problem));
  RETURN_IF_ERROR(plainText(reason, "Alasan"));
  return reason;
}

// Leaving the field out means CASH, while an unlisted text is refused rather than replaced by the
// default.
Result<std::string> methodIn(const Json& body, std::string_view field) {
  std::string method = textField(body, field).value_or("CASH");
  static const std::set<std::string> methods = {"CASH", "TRANSFER", "QRIS", "EDC", "LAINNYA"};
  if (!methods.contains(method)) return invalid("Cara pembayaran tidak dikenal.");
  return method;
}

// A missing field counts as 0, so a caller that needs a positive amount must check for it, as
// refundCanceledSale does. 5000 passes; 5000.5, "5000" and -1 are refused.
Result<Rupiah> wholeAmount(const Json& body, std::string_view field) {
  const Json& value = body.value(field, Json(0));
  if (!value.is_number_integer() || value.get<Rupiah>() < 0) return invalid("Jumlah uang harus bilangan bulat rupiah.");
  return value.get<Rupiah>();
}

// Callers pass the amount as a positive number and it is stored negated: a refund of 20000 becomes
// a payment of -20000. For CASH the account is dropped, even if the request named one.
Json refundPayment(Context& c, std::string id, Rupiah amount, const std::string& method, const Json& accountId,
                   std::string payDate, Json note) {
  return Json{{"id", std::move(id)},
              {"kind", "REFUND"},
              {"amount", -amount},
              {"method", method},
              {"accountId", method == "CASH" ? Json() : accountId},
              {"payDate", std::move(payDate)},
              {"note", std::move(note)},
              {"userId", c.caller->accountId},
              {"occurredAt", nowIso()}};
}

// Only fields present in the body change; an explicit null clears one. Both are checked before the
// single save, so a bad memo also keeps a new promise date from being stored. Clearing the promise
// date closes the sale to editSaleLines, which requires one.
Reply updateSale(Context& c) {
  ASSIGN_OR_RETURN(Json sale, openSale(c));
  if (c.body.contains("promiseDate")) {
    const Json& promise = c.body["promiseDate"];
    if (!promise.is_null() && (!promise.is_string() || !isIsoDate(promise.get<std::string>())))
      return invalid("Tanggal janji ambil tidak valid.");
    // ISO dates sort correctly as text, so "2024-03-09" is before "2024-03-10". The order date
    // itself is allowed, and a sale without an order date accepts any valid date.
    if (promise.is_string() && promise.get<std::string>() < textField(sale, "orderDate").value_or(""))
      return invalid("Tanggal janji ambil tidak boleh sebelum tanggal nota.");
    sale["promiseDate"] = promise;
  }
  if (c.body.contains("memo")) {
    const Json& memo = c.body["memo"];
    if (!memo.is_null() && !memo.is_string()) return invalid("Catatan harus berupa teks.");
    std::string text = memo.is_string() ? trimmedText(memo.get<std::string>()) : std::string();
    if (characters(text) > MEMO_MAX) return invalid("Catatan maksimal 500 karakter.");
    // A memo of nothing but blanks is stored as null, the same as clearing it.
    sale["memo"] = text.empty() ? Json() : Json(text);
  }
  RETURN_IF_ERROR(saveSale(c, sale));
  return noContent();
}

Reply undoPickup(Context& c) {
  ASSIGN_OR_RETURN(Json sale, openSale(c));
  if (!isSet(sale, "pickedUpDate")) return conflict("Barang nota ini belum diserahkan.");
  if (!sale.value("returns", Json::array()).empty())
    return conflict("Nota ini sudah punya retur — pengambilannya tidak bisa diurungkan.");
  // The stock goes back before the pickup fields are cleared; if it fails, the handler returns
  // with the sale's row still marked as picked up.
  RETURN_IF_ERROR(restoreSaleStock(c.db, {c.caller->tenantId, newId()}, sale, nowIso()));
  sale["pickedUpDate"] = nullptr;
  sale["status"] = "PESANAN";
  RETURN_IF_ERROR(saveSale(c, sale));
  return noContent();
}

Reply cancelSale(Context& c) {
  ASSIGN_OR_RETURN(Json sale, openSale(c));
  RETURN_IF_ERROR(ownerOrOwnCashier(c, sale));
  ASSIGN_OR_RETURN(std::string reason, reasonIn(c.body, 1, "Alasan pembatalan wajib diisi (maks 200 karakter)."));
  // Taken before the refund is added to the payments, because both the limit below and the choice
  // of refundMethod need the amount received up to now.
  Rupiah paid = salePaidAmount(sale);
  ASSIGN_OR_RETURN(Rupiah refund, wholeAmount(c.body, "refundAmount"));
  // A negative paid amount counts as 0, so no refund is possible then. With 50000 paid, a refund
  // of 50000 passes and 60000 is refused.
  if (refund > std::max<Rupiah>(paid, 0))
    return invalid(fmt::format("Melebihi uang yang sudah diterima ({})", formatIDR(std::max<Rupiah>(paid, 0))));
  // Goods go back on the shelf unless the request says false.
  const Json& restore = c.body.value("restoreStock", Json(true));
  if (!restore.is_boolean()) return invalid("`restoreStock` harus true atau false.");

  std::string now = nowIso();
  if (refund > 0) {
    // The method is read only when money goes back, so a cancel without a refund ignores whatever
    // method was sent.
    ASSIGN_OR_RETURN(std::string method, methodIn(c.body, "refundMethod"));
    // A sale may have no payments array yet; the refund needs one to be appended to.
    if (!sale["payments"].is_array()) sale["payments"] = Json::array();
    sale["payments"].push_back(refundPayment(c, newId(), refund, method, c.body.value("refundAccountId", Json()),
                                             todayISO(), "Pengembalian pembatalan"));
    sale["refundMethod"] = method;
  } else {
    // Money kept by the shop: the down payment is forfeited.
    sale["refundMethod"] = paid > 0 ? Json("HANGUS") : Json();
  }
  if (restore.get<bool>()) RETURN_IF_ERROR(restoreSaleStock(c.db, {c.caller->tenantId, newId()}, sale, now));
  sale["canceledAt"] = now;
  sale["canceledReason"] = reason;
  sale["canceledById"] = c.caller->accountId;
  RETURN_IF_ERROR(saveSale(c, sale));
  return noContent();
}

Reply refundCanceledSale(Context& c) {
  ASSIGN_OR_RETURN(Json sale, liveSale(c));
  if (!isSet(sale, "canceledAt")) return conflict("Hanya nota batal yang uangnya dikembalikan lewat sini.");
  RETURN_IF_ERROR(ownerOrOwnCashier(c, sale));
  std::string id = textField(c.body, "id").value_or("");
  if (id.empty() || id.size() > 64) return invalid("Pengembalian tanpa id.");
  // This has to come before the amount checks. After a full refund, a repeated submit would
  // otherwise be measured against money already handed back and fail, though the first one
  // succeeded.
  for (const auto& payment : sale.value("payments", Json::array()))
    if (textField(payment, "id") == id) return noContent();  // the same submit again: recorded once
  ASSIGN_OR_RETURN(Rupiah amount, wholeAmount(c.body, "amount"));
  Rupiah held = std::max<Rupiah>(salePaidAmount(sale), 0);
  // A missing amount was read as 0 and ends here.
  if (amount < 1) return invalid("Isi jumlah yang dikembalikan.");
  if (amount > held) return invalid(fmt::format("Melebihi uang yang masih di toko ({})", formatIDR(held)));
  ASSIGN_OR_RETURN(std::string method, methodIn(c.body, "method"));
  std::string date = textField(c.body, "date").value_or(todayISO());
  if (!isIsoDate(date)) return invalid("Tanggal pengembalian tidak valid.");
  std::string note = trimmedText(textField(c.body, "note").value_or(""));
  if (characters(note) > REASON_MAX) return invalid("Catatan maksimal 200 karakter.");
  sale["payments"].push_back(refundPayment(c, id, amount, method, c.body.value("accountId", Json()), date,
                                           note.empty() ? Json() : Json(note)));
  // Only a forfeited or empty method is replaced. If the cancel already refunded in CASH and this
  // refund goes by TRANSFER, the sale keeps CASH, and the payment entry itself records TRANSFER.
  if (sale.value("refundMethod", Json()) == "HANGUS" || sale.value("refundMethod", Json()).is_null())
    sale["refundMethod"] = method;
  RETURN_IF_ERROR(saveSale(c, sale));
  return noContent();
}

// The lines of an order before pickup: each kept line keeps its id and its options' frozen
// surcharges; a price other than before (or, on a new line, than the unit's price) needs the price
// permission, more discount than before the discount permission. The sale must be as the editor saw
// it, and its new total may not fall below what was paid.
Reply editSaleLines(Context& c) {
  ASSIGN_OR_RETURN(Json sale, openSale(c));
  if (!isSet(sale, "promiseDate") || isSet(sale, "pickedUpDate"))
    return conflict("Hanya pesanan yang belum diambil yang isinya bisa diubah.");
  if (c.body.value("updatedAt", Json()) != sale.value("updatedAt", Json()))
    return conflict("Nota ini sudah diubah di perangkat lain — muat ulang lalu coba lagi.");
  const Json& items = c.body.value("items", Json());
  if (!items.is_array() || items.empty()) return invalid("Nota harus berisi minimal satu barang.");
  // The stored lines by id, to tell kept lines from new ones. The request carries the complete
  // list: a stored line it leaves out is gone after the save.
  std::map<std::string, Json> before;
  for (const auto& line : sale.value("items", Json::array()))
    if (auto id = textField(line, "id")) before[*id] = line;

  Json lines = Json::array();
  bool repriced = false;
  for (const auto& item : items) {
    if (!item.is_object()) return invalid("Baris nota tidak terbaca.");
    std::string itemId = textField(item, "itemId").value_or("");
    if (itemId.empty()) return invalid("Setiap baris harus berisi barang katalog.");
    auto qty = wireMilli(item.value("qty", Json()));
    if (!qty || *qty <= 0) return invalid("Jumlah barang harus lebih dari 0");
    const Json& price = item.value("price", Json());
    const Json& discount = item.value("discount", Json(0));
    if (!price.is_number_integer() || price.get<Rupiah>() < 0 || !discount.is_number_integer() ||
        discount.get<Rupiah>() < 0)
      return invalid("Harga dan diskon baris harus rupiah bulat.");
    std::string id = textField(item, "id").value_or("");
    auto old = before.find(id);
    bool kept = old != before.end();
    // An id the sale doesn't have is not taken over; the line counts as new and gets a fresh id.
    if (!kept) id = newId();
    Json modifiers = Json::array();
    for (const auto& modifier : item.value("modifiers", Json::array())) {
      std::string optionId = textField(modifier, "optionId").value_or("");
      if (optionId.empty()) return invalid("Pilihan tanpa id.");
      // An option already on the kept line is copied as stored, and the surcharge sent for it is
      // ignored: if 2000 is stored and the request says 3000, it stays 2000. Only an option new to
      // the line takes its priceDelta from the request.
      Json frozen;
      if (kept)
        for (const auto& had : old->second.value("modifiers", Json::array()))
          if (textField(had, "optionId") == optionId) frozen = had;
      if (frozen.is_null()) {
        const Json& delta = modifier.value("priceDelta", Json());
        if (!delta.is_number_integer() || delta.get<Rupiah>() < 0) return invalid("Harga pilihan tidak valid.");
        frozen = {{"id", newId()}, {"optionId", optionId}, {"priceDelta", delta}};
      }
      modifiers.push_back(std::move(frozen));
    }
    if (kept) {
      repriced = repriced || old->second.value("price", Json()) != price;
    } else {
      ASSIGN_OR_RETURN(auto unit, rowOf(c, tables::ITEM_UNITS, textField(item, "unitId").value_or("")));
      // An unknown unit has no price to compare with, so it counts as repriced. The flag stays
      // true once set, and one such line makes the whole edit need the permission checked after
      // the loop.
      repriced = repriced || !unit || unit->value("sellPrice", Json()) != price;
    }
    Json line = {{"id", id},
                 {"itemId", itemId},
                 {"name", nullptr},
                 {"unitId", item.value("unitId", Json())},
                 {"qty", static_cast<double>(*qty) / static_cast<double>(QTY_SCALE)},
                 {"price", price},
                 {"discount", discount},
                 {"memo", item.value("memo", Json())}};
    if (!modifiers.empty()) line["modifiers"] = std::move(modifiers);
    lines.push_back(std::move(line));
  }
  if (repriced && !c.caller->can(policy::SALE_LINE_UPDATE_PRICE))
    return forbidden("Mengubah harga perlu izin Ubah Harga Barang di Kasir.");

  const Json& discountValue = c.body.value("discount", Json(0));
  if (!discountValue.is_number_integer() || discountValue.get<Rupiah>() < 0)
    return invalid("Diskon nota harus rupiah bulat.");
  Rupiah discount = discountValue.get<Rupiah>();
  ASSIGN_OR_RETURN(auto promos, liveRowsWhere(c, tables::SALE_PROMOS, "saleId", textField(sale, "id").value_or("")));
  // Promos attached to the sale set a floor for its discount. With promos of 5000 and 3000, a
  // discount of 7000 is refused and 8000 is accepted.
  Rupiah promoTotal = 0;
  for (const auto& promo : promos)
    if (promo.value("amount", Json()).is_number_integer()) promoTotal += promo["amount"].get<Rupiah>();
  // The changes go into a copy, because the old discount and the payments are still read from
  // `sale` below. The new lines must be in place before the subtotal and total are computed.
  Json edited = sale;
  edited["items"] = std::move(lines);
  edited["discount"] = discount;
  if (discount < promoTotal)
    return invalid(
        fmt::format("Diskon nota tidak boleh kurang dari promo yang terpasang ({}).", formatIDR(promoTotal)));
  if (discount > saleSubtotalOf(edited)) return invalid("Diskon nota melebihi subtotal.");
  Rupiah previousDiscount = rupiahField(sale, "discount");
  // Keeping or lowering the discount needs no extra permission; from 10000, only a value above
  // 10000 does.
  if (discount > previousDiscount && !c.caller->can(policy::SALE_LIST_CREATE_DISCOUNT))
    return forbidden("Menambah diskon butuh izin Beri Diskon di Kasir.");
  Rupiah total = saleTotal(edited);
  Rupiah paid = salePaidAmount(sale);
  // With 100000 paid, a new total of 100000 passes and 80000 is refused.
  if (total < paid)
    return invalid(
        fmt::format("Total baru ({}) lebih kecil dari yang sudah dibayar ({}). Kembalikan uangnya dulu lewat "
                    "Batalkan nota.",
                    formatIDR(total), formatIDR(paid)));
  RETURN_IF_ERROR(saveSale(c, edited));
  return noContent();
}

// The row stays as the record of who deleted it, when and why; devices remove the sale.
Reply deleteCanceledSale(Context& c) {
  ASSIGN_OR_RETURN(Json sale, liveSale(c));
  if (!isSet(sale, "canceledAt")) return conflict("Hanya nota batal yang bisa dihapus.");
  ASSIGN_OR_RETURN(std::string reason, reasonIn(c.body, 3, "Alasan penghapusan 3–200 karakter."));
  // Deleting only marks the row; payments and stock are left as the cancel and later refunds set
  // them.
  sale["deletedAt"] = nowIso();
  sale["deletedReason"] = reason;
  sale["deletedById"] = c.caller->accountId;
  RETURN_IF_ERROR(saveSale(c, sale));
  return noContent();
}

}  // namespace

void addSaleRoutes(Router& router) {
  registerSalePushHandlers();

  // The single capture group is what liveSale reads as param(1); another group placed before it
  // would shift the id.
  const std::string id = "/([0-9a-fA-F-]{1,64})";
  router.add("PATCH", "/sales" + id, needs(policy::SALE_LIST_UPDATE), updateSale);
  router.add("DELETE", "/sales" + id + "/pickup", needs(policy::SALE_PICKUP_CREATE), undoPickup);
  router.add("POST", "/sales" + id + "/cancel", needs(policy::SALE_LIST_UPDATE_CANCEL_SALE), cancelSale);
  // Refunding shares the cancel permission, and both handlers then narrow it further through
  // ownerOrOwnCashier.
  router.add("POST", "/sales" + id + "/refunds", needs(policy::SALE_LIST_UPDATE_CANCEL_SALE), refundCanceledSale);
  router.add("POST", "/sales" + id + "/delete", needs(policy::SALE_LIST_DELETE), deleteCanceledSale);
  router.add("PUT", "/sales" + id + "/lines", needs(policy::SALE_LIST_UPDATE_LINES), editSaleLines);
}

}  // namespace lumbara::service
