#pragma once
// Which promotions a cart gets and which it could get: the cart's units are claimed promotion by
// promotion in the order the cashier chose them, item and bundle promotions before the one basket
// promotion, and a customer's category promotions are added on their own unless the cashier took
// them off for that customer.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/clock.hpp"
#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "promo/promo_model.hpp"

namespace lumbara {

// "NONAKTIF", "TERJADWAL", "BERAKHIR" or "AKTIF" at an instant.
std::string promoStatus(const Promo& promo, Instant now);
std::string_view promoStatusLabel(std::string_view status);
std::string_view promoTypeLabel(std::string_view type);

// One cart line as the promotions see it: harga is the unit price with options.
struct PromoEntry {
  std::string itemId, name;
  std::optional<std::string> categoryId, brandId;
  Rupiah harga = 0;
  double qty = 0;
  static constexpr std::string_view kRecordName = "PromoEntry";
  static constexpr auto fields() {
    return std::tuple{field("itemId", &PromoEntry::itemId),         fieldOr("name", &PromoEntry::name),
                      field("categoryId", &PromoEntry::categoryId), field("brandId", &PromoEntry::brandId),
                      field("harga", &PromoEntry::harga),           field("qty", &PromoEntry::qty)};
  }
};

struct PromoContext {
  bool hasCustomer = false;
  std::optional<std::string> customerCategoryId;
  Instant now{};
};
// The context as the page sends it: `now` an ISO instant or milliseconds since the epoch (absent: now).
PromoContext promoContextFrom(const Json& context);

struct AppliedPromo {
  std::string promoId, name, type;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "AppliedPromo";
  static constexpr auto fields() {
    return std::tuple{field("promoId", &AppliedPromo::promoId), field("name", &AppliedPromo::name),
                      field("type", &AppliedPromo::type), field("amount", &AppliedPromo::amount)};
  }
};

struct OfferedPromo {
  std::string promoId;
  Rupiah amount = 0;
  bool blocked = false;
  static constexpr std::string_view kRecordName = "OfferedPromo";
  static constexpr auto fields() {
    return std::tuple{field("promoId", &OfferedPromo::promoId), field("amount", &OfferedPromo::amount),
                      field("blocked", &OfferedPromo::blocked)};
  }
};

struct PromoEvaluation {
  std::vector<AppliedPromo> applied;
  std::vector<OfferedPromo> offered;
  std::vector<std::string> chosenIds;
  static constexpr std::string_view kRecordName = "PromoEvaluation";
  static constexpr auto fields() {
    return std::tuple{field("applied", &PromoEvaluation::applied), field("offered", &PromoEvaluation::offered),
                      field("chosenIds", &PromoEvaluation::chosenIds)};
  }
};

PromoEvaluation evaluateWithKategori(const std::vector<Promo>& promotions, const std::vector<PromoEntry>& entries,
                                     const std::vector<std::string>& chosenIds,
                                     const std::vector<std::string>& declinedIds, const PromoContext& context);
Rupiah promoTotal(const std::vector<AppliedPromo>& applied);

}  // namespace lumbara
