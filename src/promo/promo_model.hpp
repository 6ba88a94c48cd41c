#pragma once
// Promotions as devices read them from the promos table. Decoding is lenient on everything but the
// id: a promotion with a field missing still reads and simply gives nothing where the field is needed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

namespace promo_type {
inline constexpr std::string_view BASKET_DISCOUNT = "BASKET_DISCOUNT";
inline constexpr std::string_view ITEM_DISCOUNT = "ITEM_DISCOUNT";
inline constexpr std::string_view BUNDLE = "BUNDLE";
}  // namespace promo_type

// A bundle slot or a discount scope. Item ids win over category and brand; neither matches everything.
struct PromoRule {
  std::string id;
  std::int64_t minQty = 1;
  bool isFree = false;
  std::optional<std::string> categoryId, brandId;
  std::vector<std::string> itemIds;
  static constexpr std::string_view kRecordName = "PromoRule";
  static constexpr auto fields() {
    return std::tuple{fieldOr("id", &PromoRule::id),         fieldOr("minQty", &PromoRule::minQty),
                      fieldOr("isFree", &PromoRule::isFree), field("categoryId", &PromoRule::categoryId),
                      field("brandId", &PromoRule::brandId), fieldOr("itemIds", &PromoRule::itemIds)};
  }
};

struct Promo {
  std::string id, name;
  std::optional<std::string> description;
  std::string type;
  std::optional<std::int64_t> discountPercent;
  std::optional<Rupiah> discountAmount, bundlePrice, minTotal;
  std::optional<std::string> startsAt, endsAt;
  bool isActive = false;
  bool memberOnly = false;
  std::optional<std::string> customerCategoryId;
  std::vector<PromoRule> rules;
  std::optional<std::string> deletedAt, updatedAt;
  static constexpr std::string_view kRecordName = "Promo";
  static constexpr auto fields() {
    return std::tuple{field("id", &Promo::id),
                      fieldOr("name", &Promo::name),
                      field("description", &Promo::description),
                      fieldOr("type", &Promo::type),
                      field("discountPercent", &Promo::discountPercent),
                      field("discountAmount", &Promo::discountAmount),
                      field("bundlePrice", &Promo::bundlePrice),
                      field("minTotal", &Promo::minTotal),
                      field("startsAt", &Promo::startsAt),
                      field("endsAt", &Promo::endsAt),
                      fieldOr("isActive", &Promo::isActive),
                      fieldOr("memberOnly", &Promo::memberOnly),
                      field("customerCategoryId", &Promo::customerCategoryId),
                      fieldOr("rules", &Promo::rules),
                      field("deletedAt", &Promo::deletedAt),
                      field("updatedAt", &Promo::updatedAt)};
  }
};

// A set text: absent, null and "" all mean "not set".
inline bool isSet(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace lumbara
