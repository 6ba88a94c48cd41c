/*
 * Builds an item's stock history for display and checks the entries of the stock correction
 * dialog. For the history, loadStockTrail takes the item's movements, newest first, collects the
 * line ids they mention, looks up the sales and purchases that own those lines, and only then
 * fills one output row per movement. stockTrailTitle later works from such a finished row without
 * touching the store. The dialog check is separate: it needs no transaction and returns both a
 * preview and the first problem found.
 */
#include "stock/stock_trail.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/json.hpp"
#include "base/number_format.hpp"
#include "base/quantity.hpp"
#include "base/text.hpp"
#include "base/typed_number.hpp"
#include "contract/tables.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace {

// Suppliers and users share one cache, so the table name is part of the key. A failed lookup is
// stored as well, which spares repeated reads for a record that isn't there.
std::optional<std::string> nameOf(ReplicaTx& tx, std::string_view table, const std::optional<std::string>& id,
                                  std::map<std::string, std::optional<std::string>>& cache) {
  if (!id) return std::nullopt;
  std::string key = std::string(table) + "/" + *id;
  if (auto known = cache.find(key); known != cache.end()) return known->second;
  std::optional<std::string> name;
  if (auto row = tx.get(table, *id)) name = textField(*row, "name");
  cache.emplace(key, name);
  return name;
}

}  // namespace

std::optional<std::string> movementLabel(std::string_view type) {
  // The transparent comparator lets `find` take the string_view without building a string first.
  static const std::map<std::string, std::string, std::less<>> labels = {
      {"PENJUALAN", "Penjualan"}, {"PEMBELIAN", "Pembelian"}, {"KOREKSI", "Koreksi Stok"},        {"OPNAME", "Opname"},
      {"BATAL", "Pembatalan"},    {"RUSAK", "Barang Rusak"},  {"RETUR_BELI", "Retur ke supplier"}};
  auto found = labels.find(type);
  if (found == labels.end()) return std::nullopt;
  return found->second;
}

std::vector<Json> loadItemMovements(ReplicaTx& tx, const std::string& itemId) {
  if (itemId.empty()) return {};
  // Both bounds fix the same item and only `occurredAt` varies, so the range covers one item's
  // rows in time order. loadStockTrail relies on that order.
  return tx.between(tables::STOCK_MOVEMENTS, {"itemId", "occurredAt"}, Json::array({itemId, ""}),
                    Json::array({itemId, "\xF4\x8F\xBF\xBF"}));
}

std::vector<StockTrailRow> loadStockTrail(ReplicaTx& tx, const std::string& itemId, std::int64_t limit) {
  std::vector<Json> rows = loadItemMovements(tx, itemId);
  // Reversing has to come before the cut, or the oldest rows would be kept instead of the newest.
  // A negative limit means no cut, and 0 gives an empty trail.
  std::reverse(rows.begin(), rows.end());
  if (limit >= 0 && rows.size() > static_cast<std::size_t>(limit)) rows.resize(static_cast<std::size_t>(limit));

  // Sale lines and purchase lines named by these rows, found in one pass each.
  std::set<std::string> saleLines, purchaseLines, returnLines;
  for (const auto& row : rows) {
    if (auto id = textField(row, "saleItemId")) saleLines.insert(*id);
    if (auto id = textField(row, "purchaseLineId")) purchaseLines.insert(*id);
    if (auto id = textField(row, "purchaseReturnLineId")) returnLines.insert(*id);
  }
  std::map<std::string, Json> saleOfLine, purchaseOfLine, purchaseOfReturnLine;
  // Lines are nested inside their sale or purchase, so this scans each record once and files a
  // copy of the whole record under every wanted line id.
  auto index = [](const std::vector<Json>& records, const char* lines, const std::set<std::string>& wanted,
                  std::map<std::string, Json>& into) {
    for (const auto& record : records) {
      const Json& list = record.value(lines, Json());
      if (!list.is_array()) continue;
      for (const auto& line : list)
        if (auto id = textField(line, "id"); id && wanted.contains(*id)) into[*id] = record;
    }
  };
  // Whole tables are read only if some row refers to them, so a trail of plain corrections skips
  // these scans.
  if (!saleLines.empty()) index(tx.all(tables::SALES), "items", saleLines, saleOfLine);
  std::vector<Json> purchases;
  // Returns need the purchases too, because a purchase return leads to its supplier only through
  // the purchase it names.
  if (!purchaseLines.empty() || !returnLines.empty()) purchases = tx.all(tables::PURCHASES);
  index(purchases, "lines", purchaseLines, purchaseOfLine);
  if (!returnLines.empty()) {
    std::map<std::string, Json> returnOfLine;
    index(tx.all(tables::PURCHASE_RETURNS), "lines", returnLines, returnOfLine);
    // Second hop for returns: from the return line to its return record, then by `purchaseId` to
    // the purchase.
    for (const auto& [line, retur] : returnOfLine)
      for (const auto& purchase : purchases)
        if (textField(purchase, "id") == textField(retur, "purchaseId")) purchaseOfReturnLine[line] = purchase;
  }

  std::map<std::string, std::optional<std::string>> names;
  std::vector<StockTrailRow> trail;
  for (const auto& row : rows) {
    StockTrailRow out;
    out.movement = row;
    out.id = textField(row, "id").value_or("");
    out.type = textField(row, "type").value_or("");
    const Json& delta = row.value("delta", Json());
    out.delta = delta.is_number() ? qtyRound(delta.get<double>()) : 0;
    const Json& cost = row.value("unitCost", Json());
    if (cost.is_number()) out.unitCost = static_cast<Rupiah>(std::llround(cost.get<double>()));
    out.layerId = textField(row, "layerId");
    // Goods that went out without naming a layer have no known cost source, the same condition
    // that makes lineCostOf call a sale estimated.
    out.estimated = out.delta < 0 && !out.layerId;
    out.note = textField(row, "note");
    out.reason = textField(row, "reason");
    out.occurredAt = textField(row, "occurredAt").value_or("");
    // Points into the maps built above. They gain no entries during this loop, since `[]` is used
    // only after `contains`, so the pointer stays valid.
    const Json* purchase = nullptr;
    if (auto line = textField(row, "purchaseLineId"); line && purchaseOfLine.contains(*line))
      purchase = &purchaseOfLine[*line];
    else if (auto back = textField(row, "purchaseReturnLineId"); back && purchaseOfReturnLine.contains(*back))
      purchase = &purchaseOfReturnLine[*back];
    if (purchase) out.supplierName = nameOf(tx, tables::SUPPLIERS, textField(*purchase, "supplierId"), names);
    const Json* sale = nullptr;
    if (auto line = textField(row, "saleItemId"); line && saleOfLine.contains(*line)) sale = &saleOfLine[*line];
    if (sale) {
      out.saleId = textField(*sale, "id");
      out.nota = textField(*sale, "nota");
    }
    // The user named on the movement comes first, then the sale's cashier, then the user on the
    // purchase. Each fallback is tried only if no name has been found so far.
    out.userName = nameOf(tx, tables::USERS, textField(row, "userId"), names);
    if (!out.userName && sale) out.userName = nameOf(tx, tables::USERS, textField(*sale, "cashierId"), names);
    if (!out.userName && purchase) out.userName = nameOf(tx, tables::USERS, textField(*purchase, "userId"), names);
    trail.push_back(std::move(out));
  }
  return trail;
}

// The order of the tests matters, as the first match wins. A purchase without a supplier or a sale
// without a nota falls through to the reason, the note, the type's label and at last the raw type.
std::string stockTrailTitle(const StockTrailRow& row) {
  auto with = [](const char* label, const std::optional<std::string>& detail) {
    return detail && !detail->empty() ? fmt::format("{} · {}", label, *detail) : std::string(label);
  };
  // Must precede the general purchase test, or a reversed purchase with a known supplier would be
  // titled as a normal one.
  if (row.type == "PEMBELIAN" && row.delta < 0) return with("Batal posting", row.supplierName);
  if (row.type == "PEMBELIAN" && row.supplierName) return with("Pembelian", row.supplierName);
  if (row.type == "RETUR_BELI") return with("Retur ke supplier", row.supplierName);
  if (row.type == "PENJUALAN" && row.nota) return with("Penjualan", row.nota);
  // A cancellation that belongs to a sale return is told apart only by this field, which is read
  // from the raw movement because the trail row has no member for it.
  if (row.type == "BATAL" && textField(row.movement, "saleReturnLineId")) return with("Retur", row.nota);
  if (row.reason && !row.reason->empty()) return *row.reason;
  if (row.note && !row.note->empty()) return *row.note;
  if (auto label = movementLabel(row.type)) return *label;
  return row.type;
}

// All preview fields are filled before the first check, so a refused form still shows its label,
// change and resulting stock. Any mode other than "RUSAK" is handled as a correction.
StockFormState checkStockForm(const std::string& mode, const std::string& quantity, const std::string& reason,
                              const std::string& unitCost, double stock, std::optional<Rupiah> costPrice) {
  StockFormState state;
  bool writeOff = mode == "RUSAK";
  std::string label = writeOff ? "Jumlah yang rusak / hilang" : stock == 0 ? "Jumlah stok masuk" : "Perubahan (+ / −)";
  state.quantityLabel = label;
  std::optional<double> entered = parseTypedNumber(quantity);
  double rounded = entered ? qtyRound(*entered) : 0;
  // A write-off is typed as a positive number and turned negative here: 3 with a stock of 10 gives
  // a change of -3 and a result of 7.
  state.change = writeOff ? -std::fabs(rounded) : rounded;
  state.resultingStock = qtyRound(stock + state.change);
  state.costEnabled = !writeOff && state.change > 0;
  state.costHint = state.costEnabled
                       ? "Stok yang masuk dicatat sebagai lapisan dengan harga modalnya sendiri; harga ini "
                         "yang dipakai HPP saat barangnya terjual."
                       : fmt::format("Bisa diisi setelah {} diisi angka positif (stok masuk).", label);
  // Without a `costPrice` the loss stays empty, so a caller can withhold the figure by not passing
  // the price.
  if (writeOff && costPrice && state.change != 0) state.lossValue = qtyTimesIDR(std::fabs(state.change), *costPrice);

  // Records the message and the field to focus, then returns a copy of the state. Each check
  // returns at once, so the order below decides which problem is shown first.
  auto refuse = [&](std::string message, const char* focus) {
    state.error = std::move(message);
    state.focus = focus;
    return state;
  };
  std::string why = trimmedText(reason);
  // The rounded value is tested, so an entry too small to survive rounding is refused like a zero.
  if (!entered || rounded == 0) {
    // Catches a number typed into the reason box while the quantity is missing or zero: "12"
    // triggers the hint, "12 pcs" doesn't.
    bool digitsOnly = !why.empty() && why.find_first_not_of("0123456789., ") == std::string::npos &&
                      why.find_first_of("0123456789") != std::string::npos;
    if (!writeOff && digitsOnly)
      return refuse(fmt::format("Angka jumlah ditulis di kotak {}, bukan di Alasan.",
                                stock == 0 ? "Jumlah stok masuk" : "Perubahan"),
                    "quantity");
    return refuse(writeOff ? "Jumlah barang rusak minimal 1." : fmt::format("{} tidak boleh 0.", label), "quantity");
  }
  // This has to look at `rounded`, because `change` has already been forced negative and no longer
  // shows the sign that was typed.
  if (writeOff && rounded < 0) return refuse("Isi jumlah yang hilang sebagai angka positif.", "quantity");
  if (why.empty()) return refuse("Alasan wajib diisi.", "reason");
  if (state.costEnabled) {
    std::optional<double> cost = parseTypedNumber(unitCost);
    // The cost must be a whole number of rupiah; 0 is accepted, an empty or fractional entry is
    // not.
    if (!cost || *cost < 0 || std::floor(*cost) != *cost)
      return refuse("Isi harga modal per satuan dasar untuk stok yang masuk.", "unitCost");
  }
  // This also stops a correction that improves a negative stock without clearing it: -5 with +3
  // gives -2 and is refused.
  if (state.resultingStock < 0)
    return refuse(
        fmt::format("Stok akan menjadi {}. Periksa angkanya — atau catat lewat opname kalau memang sudah minus.",
                    formatQty(state.resultingStock)),
        "quantity");
  return state;
}

}  // namespace lumbara
