#pragma once
// Promotions on the device (the promos table) and their online writes, and how often each was used.
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "promo/promo_editor.hpp"
#include "store/replica.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// Live promotions (deleted ones left out), by name.
std::vector<Promo> loadPromos(ReplicaTx& tx);

// A promotion as lists show it: its status now, its labels and its sentence.
struct PromoCard {
  Promo promo;
  std::string status, statusLabel, typeLabel, summary;
  static constexpr std::string_view kRecordName = "PromoCard";
  static constexpr auto fields() {
    return std::tuple{field("promo", &PromoCard::promo), field("status", &PromoCard::status),
                      field("statusLabel", &PromoCard::statusLabel), field("typeLabel", &PromoCard::typeLabel),
                      field("summary", &PromoCard::summary)};
  }
};
std::vector<PromoCard> loadPromoCards(ReplicaTx& tx, Instant now);

struct PromoUsage {
  std::string promoId;
  std::int64_t pakai = 0;  // sales
  Rupiah nilai = 0;        // attributed amounts
  static constexpr std::string_view kRecordName = "PromoUsage";
  static constexpr auto fields() {
    return std::tuple{field("promoId", &PromoUsage::promoId), field("pakai", &PromoUsage::pakai),
                      field("nilai", &PromoUsage::nilai)};
  }
};
// Sales not canceled whose orderDate lies in [fromDay, toDay], per promotion, by promotion id.
std::vector<PromoUsage> loadPromoUsage(ReplicaTx& tx, const std::string& fromDay, const std::string& toDay);

// The promotion page: filtered by text (name and description), status and type; sorted "TERBARU"
// (start, newest first), "NAMA", "BERAKHIR" (days left, ended ones last) or "TERSERING" (sales in
// the period); ties by name. Usage counts sales in [fromDay, toDay].
// Further filters: categories and brands the rules touch, "MEMBER" (member-only or category-bound)
// or "SEMUA" (for everyone), active today, ending within 7 days, "USED"/"UNUSED" in the period, and
// a validity window overlapping [windowFrom, windowTo].
struct PromoListQuery {
  std::string text, status, type, sort = "TERBARU", fromDay, toDay;
  std::vector<std::string> categoryIds, brandIds;
  std::string audience, usage;
  bool activeToday = false, endingSoon = false;
  std::string windowFrom, windowTo;
  static constexpr std::string_view kRecordName = "PromoListQuery";
  static constexpr auto fields() {
    return std::tuple{fieldOr("text", &PromoListQuery::text),
                      fieldOr("status", &PromoListQuery::status),
                      fieldOr("type", &PromoListQuery::type),
                      fieldOr("sort", &PromoListQuery::sort),
                      fieldOr("fromDay", &PromoListQuery::fromDay),
                      fieldOr("toDay", &PromoListQuery::toDay),
                      fieldOr("categoryIds", &PromoListQuery::categoryIds),
                      fieldOr("brandIds", &PromoListQuery::brandIds),
                      fieldOr("audience", &PromoListQuery::audience),
                      fieldOr("usage", &PromoListQuery::usage),
                      fieldOr("activeToday", &PromoListQuery::activeToday),
                      fieldOr("endingSoon", &PromoListQuery::endingSoon),
                      fieldOr("windowFrom", &PromoListQuery::windowFrom),
                      fieldOr("windowTo", &PromoListQuery::windowTo)};
  }
};
struct PromoListRow {
  PromoCard card;
  std::optional<std::int64_t> daysLeft;
  std::int64_t pakai = 0;
  Rupiah nilai = 0;
  static constexpr std::string_view kRecordName = "PromoListRow";
  static constexpr auto fields() {
    return std::tuple{field("card", &PromoListRow::card), field("daysLeft", &PromoListRow::daysLeft),
                      field("pakai", &PromoListRow::pakai), field("nilai", &PromoListRow::nilai)};
  }
};
std::vector<PromoListRow> listPromos(ReplicaTx& tx, const PromoListQuery& query, Instant now);

inline constexpr std::string_view PROMO_SAVE_FAILED = "Promo gagal diubah";
inline constexpr std::string_view PROMO_DELETE_FAILED = "Promo gagal dihapus";

struct PromoCreated {
  std::string id;
  static constexpr std::string_view kRecordName = "PromoCreated";
  static constexpr auto fields() { return std::tuple{field("id", &PromoCreated::id)}; }
};

// Each write checks the draft first, then sends it and pulls promos.
Task<Result<PromoCreated>> createPromo(ApiClient& api, SyncEngine& sync, PromoDraft draft);
Task<Result<void>> updatePromo(ApiClient& api, SyncEngine& sync, std::string id, PromoDraft draft);
// Switching on or off sends the whole promotion with the new isActive.
Task<Result<void>> setPromoActive(ApiClient& api, SyncEngine& sync, Promo promo, bool isActive);
Task<Result<void>> deletePromo(ApiClient& api, SyncEngine& sync, std::string id);

}  // namespace lumbara
