#pragma once
// The promotion editor: its draft, the checks it shows (all at once), the record it saves, the
// draft it reads back from a stored promotion, and the plain sentence that sums a promotion up.
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/records.hpp"
#include "promo/promo_model.hpp"

namespace lumbara {

namespace bundle_mode {
inline constexpr std::string_view HARGA_PAKET = "HARGA_PAKET";          // "Harga paket"
inline constexpr std::string_view DISKON_PERSEN = "DISKON_PERSEN";      // "Diskon persen"
inline constexpr std::string_view POTONGAN_RUPIAH = "POTONGAN_RUPIAH";  // "Potongan rupiah"
inline constexpr std::string_view GRATIS = "GRATIS";                    // "Gratis barang"
}  // namespace bundle_mode

// A scope row or bundle slot: "ITEMS" ("Barang tertentu") or "KATEGORI" ("Kategori & merek").
struct PromoRuleDraft {
  std::string scope = "ITEMS";
  std::vector<std::string> itemIds;
  std::optional<std::string> categoryId, brandId;
  std::optional<double> minQty;
  bool isFree = false;
  static constexpr std::string_view kRecordName = "PromoRuleDraft";
  static constexpr auto fields() {
    return std::tuple{fieldOr("scope", &PromoRuleDraft::scope),         fieldOr("itemIds", &PromoRuleDraft::itemIds),
                      field("categoryId", &PromoRuleDraft::categoryId), field("brandId", &PromoRuleDraft::brandId),
                      field("minQty", &PromoRuleDraft::minQty),         fieldOr("isFree", &PromoRuleDraft::isFree)};
  }
};

// Numbers as typed (null while empty). `benefit` is "PERSEN" or "RUPIAH" for the two discounts.
struct PromoDraft {
  std::string name;
  std::string description;
  std::string type = std::string(promo_type::BASKET_DISCOUNT);
  std::string benefit = "PERSEN";
  std::optional<double> discountPercent, discountAmount;
  std::string bundleMode = std::string(bundle_mode::HARGA_PAKET);
  std::optional<double> bundlePrice, minTotal;
  std::string startDay, endDay;
  bool isActive = true;
  bool memberOnly = false;
  std::optional<std::string> customerCategoryId;
  std::vector<PromoRuleDraft> rules;
  static constexpr std::string_view kRecordName = "PromoDraft";
  static constexpr auto fields() {
    return std::tuple{fieldOr("name", &PromoDraft::name),
                      fieldOr("description", &PromoDraft::description),
                      fieldOr("type", &PromoDraft::type),
                      fieldOr("benefit", &PromoDraft::benefit),
                      field("discountPercent", &PromoDraft::discountPercent),
                      field("discountAmount", &PromoDraft::discountAmount),
                      fieldOr("bundleMode", &PromoDraft::bundleMode),
                      field("bundlePrice", &PromoDraft::bundlePrice),
                      field("minTotal", &PromoDraft::minTotal),
                      fieldOr("startDay", &PromoDraft::startDay),
                      fieldOr("endDay", &PromoDraft::endDay),
                      fieldOr("isActive", &PromoDraft::isActive),
                      fieldOr("memberOnly", &PromoDraft::memberOnly),
                      field("customerCategoryId", &PromoDraft::customerCategoryId),
                      fieldOr("rules", &PromoDraft::rules)};
  }
};

struct PromoRulePayload {
  std::int64_t minQty = 1;
  bool isFree = false;
  std::optional<std::string> categoryId, brandId;
  std::vector<std::string> itemIds;
  static constexpr std::string_view kRecordName = "PromoRulePayload";
  static constexpr auto fields() {
    return std::tuple{field("minQty", &PromoRulePayload::minQty), field("isFree", &PromoRulePayload::isFree),
                      field("categoryId", &PromoRulePayload::categoryId), field("brandId", &PromoRulePayload::brandId),
                      field("itemIds", &PromoRulePayload::itemIds)};
  }
};

// What the service is sent on create and update.
struct PromoPayload {
  std::string name;
  std::optional<std::string> description;
  std::string type;
  std::optional<std::int64_t> discountPercent;
  std::optional<Rupiah> discountAmount, bundlePrice, minTotal;
  std::string startsAt, endsAt;
  bool isActive = true;
  bool memberOnly = false;
  std::optional<std::string> customerCategoryId;
  std::vector<PromoRulePayload> rules;
  static constexpr std::string_view kRecordName = "PromoPayload";
  static constexpr auto fields() {
    return std::tuple{field("name", &PromoPayload::name),
                      field("description", &PromoPayload::description),
                      field("type", &PromoPayload::type),
                      field("discountPercent", &PromoPayload::discountPercent),
                      field("discountAmount", &PromoPayload::discountAmount),
                      field("bundlePrice", &PromoPayload::bundlePrice),
                      field("minTotal", &PromoPayload::minTotal),
                      field("startsAt", &PromoPayload::startsAt),
                      field("endsAt", &PromoPayload::endsAt),
                      field("isActive", &PromoPayload::isActive),
                      field("memberOnly", &PromoPayload::memberOnly),
                      field("customerCategoryId", &PromoPayload::customerCategoryId),
                      field("rules", &PromoPayload::rules)};
  }
};

// Every problem of the draft joined with ". ", or nullopt when it may be saved.
std::optional<std::string> validatePromo(const PromoDraft& draft);
// Only for a draft that passed validatePromo.
PromoPayload buildPromo(const PromoDraft& draft);
// The editor filled from a stored promotion; a bundle's mode by precedence free items, package
// price, percent, amount.
PromoDraft promoDraftOf(const Promo& promo);
// The editor for a copy: "{name} (Salinan)", at most 80 characters.
PromoDraft duplicatePromoDraft(const Promo& promo);

struct NamedRef {
  std::string id, name;
  static constexpr std::string_view kRecordName = "NamedRef";
  static constexpr auto fields() { return std::tuple{fieldOr("id", &NamedRef::id), fieldOr("name", &NamedRef::name)}; }
};

// The sentence shown on the cart and the promotion page, e.g. "Beli 2 minuman, diskon 10%."
std::string plainSummary(const Promo& promo, const std::vector<NamedRef>& categories,
                         const std::vector<NamedRef>& brands, const std::vector<NamedRef>& customerCategories);

}  // namespace lumbara
