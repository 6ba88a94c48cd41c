#pragma once
// An item's stock history ("buku stok") as the item page shows it, and the checks of the correction
// and write-off dialog.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

class ReplicaTx;

// "Penjualan", "Pembelian", "Koreksi Stok", "Opname", "Pembatalan", "Barang Rusak", "Retur ke supplier".
std::optional<std::string> movementLabel(std::string_view type);

struct StockTrailRow {
  Json movement;
  std::string id, type;
  double delta = 0;
  std::optional<Rupiah> unitCost;
  std::optional<std::string> layerId;
  bool estimated = false;
  std::optional<std::string> supplierName, note, reason;
  std::string occurredAt;
  std::optional<std::string> userName, saleId, nota;
  static constexpr std::string_view kRecordName = "StockTrailRow";
  static constexpr auto fields() {
    return std::tuple{field("movement", &StockTrailRow::movement),
                      field("id", &StockTrailRow::id),
                      field("type", &StockTrailRow::type),
                      field("delta", &StockTrailRow::delta),
                      field("unitCost", &StockTrailRow::unitCost),
                      field("layerId", &StockTrailRow::layerId),
                      field("estimated", &StockTrailRow::estimated),
                      field("supplierName", &StockTrailRow::supplierName),
                      field("note", &StockTrailRow::note),
                      field("reason", &StockTrailRow::reason),
                      field("occurredAt", &StockTrailRow::occurredAt),
                      field("userName", &StockTrailRow::userName),
                      field("saleId", &StockTrailRow::saleId),
                      field("nota", &StockTrailRow::nota)};
  }
};

// All of an item's movements in time order; none without an id.
std::vector<Json> loadItemMovements(ReplicaTx& tx, const std::string& itemId);
// The newest `limit` movements first, each joined to its supplier, user and sale.
std::vector<StockTrailRow> loadStockTrail(ReplicaTx& tx, const std::string& itemId, std::int64_t limit = 200);
// The first line of a history row: "Penjualan · TSC-1-0007", "Pembelian · CV Makmur", the reason, …
std::string stockTrailTitle(const StockTrailRow& row);

// The correction ("KOREKSI") and write-off ("RUSAK") dialog: what the entries would do, and the first
// problem, if any, with the field to focus.
struct StockFormState {
  std::string quantityLabel;  // "Jumlah yang rusak / hilang", "Jumlah stok masuk", "Perubahan (+ / −)"
  double change = 0;
  double resultingStock = 0;  // "Stok menjadi: {…}"
  bool costEnabled = false;   // the unit cost field, only while goods come in
  std::string costHint;
  std::optional<Rupiah> lossValue;          // a write-off's value at cost, for those who may see it
  std::optional<std::string> error, focus;  // focus: "quantity", "reason" or "unitCost"
  static constexpr std::string_view kRecordName = "StockFormState";
  static constexpr auto fields() {
    return std::tuple{field("quantityLabel", &StockFormState::quantityLabel),
                      field("change", &StockFormState::change),
                      field("resultingStock", &StockFormState::resultingStock),
                      field("costEnabled", &StockFormState::costEnabled),
                      field("costHint", &StockFormState::costHint),
                      field("lossValue", &StockFormState::lossValue),
                      field("error", &StockFormState::error),
                      field("focus", &StockFormState::focus)};
  }
};
StockFormState checkStockForm(const std::string& mode, const std::string& quantity, const std::string& reason,
                              const std::string& unitCost, double stock, std::optional<Rupiah> costPrice);

}  // namespace lumbara
