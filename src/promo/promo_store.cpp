/*
 * Reads promotions from the on-device replica for lists and sends changes to the service. The
 * reads build on one another: live promotions become cards with a status, labels and a sentence,
 * and the list joins those cards with usage counted from sales before it filters and sorts. The
 * writes do not touch the replica themselves. They send the change, and once the service accepts
 * it they pull the promos table, so later reads show what the service stored. A rejected draft
 * stops before anything is sent.
 */
#include "promo/promo_store.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/text_search.hpp"
#include "contract/tables.hpp"
#include "promo/promo_engine.hpp"
#include "sync/service_write.hpp"

namespace lumbara {

namespace {

std::vector<std::string> promoTables() { return {std::string(tables::PROMOS)}; }

// The local day of a stored instant ("" when unreadable).
std::string dayOf(const std::string& instant) {
  auto parsed = parseInstant(instant);
  return parsed ? businessDate(*parsed) : "";
}

// The service's own text when it gave one, else the page's fallback.
Error withFallback(Error error, std::string_view fallback) {
  if (error.message.empty()) error.message = std::string(fallback);
  return error;
}

}  // namespace

// Rows that do not decode are skipped, so one bad row cannot empty the list. An empty deletedAt
// counts as live, because isSet treats "" like null.
std::vector<Promo> loadPromos(ReplicaTx& tx) {
  std::vector<Promo> out;
  for (const Json& row : tx.all(tables::PROMOS)) {
    auto promo = fromJson<Promo>(row);
    if (promo && !isSet(promo->deletedAt)) out.push_back(std::move(*promo));
  }
  // The id breaks ties between equal names, so the order does not depend on how the table returns
  // its rows.
  std::ranges::sort(out,
                    [](const Promo& a, const Promo& b) { return std::tie(a.name, a.id) < std::tie(b.name, b.id); });
  return out;
}

std::vector<PromoCard> loadPromoCards(ReplicaTx& tx, Instant now) {
  // Reads a whole table as id and name pairs, once per call rather than once per promotion, for
  // plainSummary to look names up in.
  auto refs = [&](std::string_view table) {
    std::vector<NamedRef> out;
    for (const Json& row : tx.all(table))
      if (auto ref = fromJson<NamedRef>(row)) out.push_back(std::move(*ref));
    return out;
  };
  std::vector<NamedRef> categories = refs(tables::CATEGORIES), brands = refs(tables::BRANDS),
                        customerCategories = refs(tables::CUSTOMER_CATEGORIES);
  std::vector<PromoCard> cards;
  for (auto& promo : loadPromos(tx)) {
    PromoCard card;
    card.status = promoStatus(promo, now);
    card.statusLabel = promoStatusLabel(card.status);
    card.typeLabel = promoTypeLabel(promo.type);
    card.summary = plainSummary(promo, categories, brands, customerCategories);
    // The move comes last because the status, labels and summary above still read the promotion.
    card.promo = std::move(promo);
    cards.push_back(std::move(card));
  }
  return cards;
}

// Each card passes the cheap filters first. Usage and days left are then filled in, since the last
// two filters need them, and the survivors are sorted.
std::vector<PromoListRow> listPromos(ReplicaTx& tx, const PromoListQuery& query, Instant now) {
  std::map<std::string, PromoUsage> usage;
  // Without both days the map stays empty, and every row then shows zero use.
  if (!query.fromDay.empty() && !query.toDay.empty())
    for (auto& row : loadPromoUsage(tx, query.fromDay, query.toDay)) usage[row.promoId] = row;
  std::vector<std::string> tokens = queryTokens(query.text);
  std::vector<PromoListRow> rows;
  for (auto& card : loadPromoCards(tx, now)) {
    if (!query.status.empty() && card.status != query.status) continue;
    if (!query.type.empty() && card.promo.type != query.type) continue;
    if (!tokens.empty() &&
        !containsAllTokens(normalizeSearchText(card.promo.name + " " + card.promo.description.value_or("")), tokens))
      continue;
    const Promo& promo = card.promo;
    // An empty id list lets everything through; otherwise one rule with a listed value is enough.
    // Categories and brands are tested separately, so one rule may satisfy the category filter and
    // another the brand filter.
    auto touches = [&](const std::vector<std::string>& ids, auto member) {
      return ids.empty() || std::ranges::any_of(promo.rules, [&](const PromoRule& rule) {
               const auto& value = rule.*member;
               return value && std::ranges::find(ids, *value) != ids.end();
             });
    };
    if (!touches(query.categoryIds, &PromoRule::categoryId) || !touches(query.brandIds, &PromoRule::brandId)) continue;
    bool forMembers = promo.memberOnly || isSet(promo.customerCategoryId);
    if ((query.audience == "MEMBER" && !forMembers) || (query.audience == "SEMUA" && forMembers)) continue;
    if (query.activeToday && card.status != "AKTIF") continue;
    if (!query.windowFrom.empty() && !query.windowTo.empty()) {
      // Days are YYYY-MM-DD text, so comparing strings compares dates. A missing start becomes "",
      // which sorts before any day, and a missing end becomes a day far ahead, so open-ended
      // promotions overlap. A promotion running 1 to 31 January overlaps a window of 10 to 12
      // January.
      std::string starts = promo.startsAt ? dayOf(*promo.startsAt) : "";
      std::string ends = promo.endsAt ? dayOf(*promo.endsAt) : "9999-12-31";
      if (starts > query.windowTo || ends < query.windowFrom) continue;
    }
    PromoListRow row;
    // Floor, not truncation, keeps ended promotions negative: an end one hour ago gives -1, where
    // truncation would give 0 and look like today. An end 4 days and 12 hours ahead gives 4.
    // Without a readable end daysLeft stays unset.
    if (card.promo.endsAt)
      if (auto end = parseInstant(*card.promo.endsAt))
        row.daysLeft = static_cast<std::int64_t>(std::floor(static_cast<double>((*end - now).count()) / 86'400'000.0));
    if (auto it = usage.find(card.promo.id); it != usage.end()) {
      row.pakai = it->second.pakai;
      row.nilai = it->second.nilai;
    }
    if (query.endingSoon && !(card.status == "AKTIF" && row.daysLeft && *row.daysLeft >= 0 && *row.daysLeft <= 7))
      continue;
    if ((query.usage == "USED" && row.pakai == 0) || (query.usage == "UNUSED" && row.pakai > 0)) continue;
    // The local promo refers into this card, so nothing may read it after the move.
    row.card = std::move(card);
    rows.push_back(std::move(row));
  }
  // Sorting by name first and then stably by the chosen key leaves rows with equal keys in name
  // order.
  auto byName = [](const PromoListRow& a, const PromoListRow& b) { return a.card.promo.name < b.card.promo.name; };
  std::ranges::stable_sort(rows, byName);
  if (query.sort == "NAMA") return rows;
  std::ranges::stable_sort(rows, [&](const PromoListRow& a, const PromoListRow& b) {
    if (query.sort == "TERSERING") return a.pakai > b.pakai;
    if (query.sort == "BERAKHIR") {
      // Rows without an end are grouped with the ended ones and go last. With 4 days left against
      // none, only the second counts as ended, so the first sorts ahead.
      bool aEnded = !a.daysLeft || *a.daysLeft < 0, bEnded = !b.daysLeft || *b.daysLeft < 0;
      if (aEnded != bEnded) return bEnded;
      return a.daysLeft.value_or(0) < b.daysLeft.value_or(0);
    }
    // Any other sort value lands here: newest start first, compared as stored text, with a missing
    // start at the end.
    return a.card.promo.startsAt.value_or("") > b.card.promo.startsAt.value_or("");
  });
  return rows;
}

// Works in two passes: first the ids of sales that count, then the promotion rows that point at
// one of them.
std::vector<PromoUsage> loadPromoUsage(ReplicaTx& tx, const std::string& fromDay, const std::string& toDay) {
  std::set<std::string> counted;  // sales in range and not canceled
  for (const Json& sale : tx.all(tables::SALES)) {
    const Json& day = sale.value("orderDate", Json());
    if (!day.is_string() || day.get<std::string>() < fromDay || day.get<std::string>() > toDay) continue;
    // An absent field and a null one both mean the sale was not canceled or deleted.
    if (!sale.value("canceledAt", Json()).is_null() || !sale.value("deletedAt", Json()).is_null()) continue;
    counted.insert(sale.value("id", std::string()));
  }
  // The set of sale ids makes a sale count once per promotion even when it has several rows for
  // it, while the amounts of all those rows add up. Two rows of 1,000 on one sale give 1 use and
  // 2,000.
  std::map<std::string, std::pair<std::set<std::string>, Rupiah>> byPromo;
  for (const Json& row : tx.all(tables::SALE_PROMOS)) {
    std::string saleId = row.value("saleId", std::string()), promoId = row.value("promoId", std::string());
    if (promoId.empty() || !counted.contains(saleId) || !row.value("deletedAt", Json()).is_null()) continue;
    auto& [sales, amount] = byPromo[promoId];
    sales.insert(saleId);
    if (row.value("amount", Json()).is_number_integer()) amount += row["amount"].get<Rupiah>();
  }
  std::vector<PromoUsage> out;
  for (auto& [promoId, usage] : byPromo)
    out.push_back({promoId, static_cast<std::int64_t>(usage.first.size()), usage.second});
  return out;
}

// The draft is taken by value, so the coroutine owns it across its suspensions.
Task<Result<PromoCreated>> createPromo(ApiClient& api, SyncEngine& sync, PromoDraft draft) {
  if (auto problem = validatePromo(draft)) co_return fail(ErrorCategory::Invalid, *problem);
  Result<Json> answer = co_await sendToService(api, "POST", "/promos", toJson(buildPromo(draft)));
  if (!answer) co_return std::unexpected(withFallback(answer.error(), PROMO_SAVE_FAILED));
  co_await pullTables(sync, promoTables());
  // Checked after the pull because the service has already accepted the promotion: the replica is
  // refreshed even when the answer lacks an id and the caller gets an error.
  if (!answer->is_object() || !answer->value("id", Json()).is_string())
    co_return fail(ErrorCategory::Invalid, "Jawaban server tidak berisi id.");
  co_return PromoCreated{(*answer)["id"].get<std::string>()};
}

Task<Result<void>> updatePromo(ApiClient& api, SyncEngine& sync, std::string id, PromoDraft draft) {
  if (auto problem = validatePromo(draft)) co_return fail(ErrorCategory::Invalid, *problem);
  Result<Json> answer = co_await sendToService(api, "PATCH", "/promos/" + id, toJson(buildPromo(draft)));
  if (!answer) co_return std::unexpected(withFallback(answer.error(), PROMO_SAVE_FAILED));
  co_await pullTables(sync, promoTables());
  co_return Result<void>();
}

Task<Result<void>> setPromoActive(ApiClient& api, SyncEngine& sync, Promo promo, bool isActive) {
  // Goes through the same draft and checks as an edit, so a stored promotion that validatePromo
  // rejects is not switched and the caller gets its message.
  PromoDraft draft = promoDraftOf(promo);
  draft.isActive = isActive;
  Result<void> saved = co_await updatePromo(api, sync, promo.id, std::move(draft));
  co_return saved;
}

Task<Result<void>> deletePromo(ApiClient& api, SyncEngine& sync, std::string id) {
  Result<Json> answer = co_await sendToService(api, "DELETE", "/promos/" + id, std::nullopt);
  if (!answer) co_return std::unexpected(withFallback(answer.error(), PROMO_DELETE_FAILED));
  co_await pullTables(sync, promoTables());
  co_return Result<void>();
}

}  // namespace lumbara
