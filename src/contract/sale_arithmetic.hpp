#pragma once
// The arithmetic of a stored sale that the device and the service share, so both arrive at the same
// rupiah: line totals, PPN inside prices or on top, and a sale's frozen tax terms.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

// A rate in whole percent and a mode: "INKLUSIF" (prices include PPN) or "EKSKLUSIF" (added on top).
struct PpnTerms {
  std::int64_t rate = 0;
  std::string mode = "INKLUSIF";
  static constexpr std::string_view kRecordName = "PpnTerms";
  static constexpr auto fields() {
    return std::tuple{fieldOr("rate", &PpnTerms::rate), fieldOr("mode", &PpnTerms::mode)};
  }
};
inline const PpnTerms PPN_NONE{};

Rupiah ppnGross(Rupiah amount, const PpnTerms& terms);
Rupiah ppnAmount(Rupiah amount, const PpnTerms& terms);
// A stored sale's own frozen terms.
PpnTerms salePpnTermsOf(const Json& sale);

struct PriceDelta {
  Rupiah priceDelta = 0;
  static constexpr std::string_view kRecordName = "PriceDelta";
  static constexpr auto fields() { return std::tuple{fieldOr("priceDelta", &PriceDelta::priceDelta)}; }
};

// The money fields of a stored sale line.
struct SaleLineMoney {
  double qty = 0;
  Rupiah price = 0, discount = 0;
  std::vector<PriceDelta> modifiers;
  std::optional<std::string> unitId;
  static constexpr std::string_view kRecordName = "SaleLineMoney";
  static constexpr auto fields() {
    return std::tuple{fieldOr("qty", &SaleLineMoney::qty), fieldOr("price", &SaleLineMoney::price),
                      fieldOr("discount", &SaleLineMoney::discount), fieldOr("modifiers", &SaleLineMoney::modifiers),
                      field("unitId", &SaleLineMoney::unitId)};
  }
};
Rupiah lineTotal(const SaleLineMoney& line);
Rupiah saleSubtotal(const std::vector<SaleLineMoney>& lines);
// Base units of a line: its quantity × its unit's pack size (1 when the unit is unknown).
double saleItemBaseQty(const SaleLineMoney& line, std::optional<std::int64_t> packSize);

}  // namespace lumbara
