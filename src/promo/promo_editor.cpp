/*
 * Takes a promotion from the editor's draft to the record that is saved, and back again, and puts
 * a stored promotion into an Indonesian sentence. A draft goes through validatePromo first and
 * then buildPromo, which relies on those checks and keeps only the fields that the chosen type and
 * mode use. promoDraftOf reverses the trip for editing, and duplicatePromoDraft builds on it. The
 * functions share no state: each works from its arguments alone. Several tests here, such as
 * percent before amount and a slot quantity of at least one, follow the same order and limits as
 * the engine, so change both together.
 */
#include "promo/promo_editor.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "base/clock.hpp"
#include "base/number_format.hpp"
#include "base/text.hpp"

namespace lumbara {

namespace {

bool positive(const std::optional<double>& value) { return value && *value > 0; }
// Judges the percentage after rounding, because buildPromo stores it rounded: 0.5 counts as 1 and
// passes, 100.4 counts as 100 and passes, 100.5 becomes 101 and fails.
bool wholePercent(const std::optional<double>& value) {
  return value && std::round(*value) >= 1 && std::round(*value) <= 100;
}
// Halves go up, so 12.5 becomes 13; an empty field stays empty instead of turning into 0.
std::optional<std::int64_t> rounded(const std::optional<double>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(std::floor(*value + 0.5));
}

// Skips a message already present, so three rows with the same gap give one sentence. Messages
// keep the order in which the checks run.
void add(std::vector<std::string>& problems, std::string_view problem) {
  if (std::ranges::find(problems, problem) == problems.end()) problems.emplace_back(problem);
}

bool isBundle(const PromoDraft& draft) { return draft.type == promo_type::BUNDLE; }

std::optional<std::string> setText(const std::optional<std::string>& text) {
  if (!isSet(text)) return std::nullopt;
  return text;
}

// ICU lowers the whole Unicode text, not just ASCII letters. toUTF8String appends to its target,
// so `out` has to start empty.
std::string lowerCase(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

// An id that matches no entry gives an empty name, and plainSummary then builds its sentence
// around that gap without failing.
std::string nameOf(const std::vector<NamedRef>& refs, const std::optional<std::string>& id) {
  auto it = std::ranges::find(refs, id.value_or(""), &NamedRef::id);
  return it == refs.end() ? std::string() : it->name;
}

std::string dayOf(const std::optional<std::string>& instant) {
  if (!instant) return "";
  auto parsed = parseInstant(*instant);
  return parsed ? businessDate(*parsed) : "";
}

}  // namespace

// Collects problems instead of stopping at the first, so the editor can show them together. The
// checks run from name and days to benefit and then rules.
std::optional<std::string> validatePromo(const PromoDraft& draft) {
  std::vector<std::string> problems;
  if (trimmedText(draft.name).empty()) add(problems, "Nama promo wajib diisi");
  // ISO days have a fixed width with the year first, so comparing them as text gives calendar
  // order. Equal days pass, which allows a promotion of a single day.
  if (!isIsoDate(draft.startDay) || !isIsoDate(draft.endDay))
    add(problems, "Tanggal mulai dan tanggal berakhir wajib diisi");
  else if (draft.endDay < draft.startDay)
    add(problems, "Tanggal berakhir tidak boleh sebelum tanggal mulai");

  if (!isBundle(draft)) {
    // Anything other than "RUPIAH" counts as percent, the same test buildPromo uses to pick the
    // field it saves. A percentage of 0.4 is positive but rounds to 0, so it gets the range
    // message and not the missing one.
    bool percent = draft.benefit != "RUPIAH";
    const auto& value = percent ? draft.discountPercent : draft.discountAmount;
    if (!positive(value))
      add(problems, "Nilai diskon wajib diisi");
    else if (percent && !wholePercent(value))
      add(problems, "Persentase diskon harus antara 1 dan 100");
  } else if (draft.bundleMode == bundle_mode::HARGA_PAKET) {
    // A package price of 0 is accepted; only an empty or negative one is refused, unlike the
    // discount amounts, which must be above zero.
    if (!draft.bundlePrice || *draft.bundlePrice < 0) add(problems, "Harga paket wajib diisi");
  } else if (draft.bundleMode == bundle_mode::DISKON_PERSEN) {
    if (!wholePercent(draft.discountPercent)) add(problems, "Persentase diskon harus antara 1 dan 100");
  } else if (draft.bundleMode == bundle_mode::POTONGAN_RUPIAH) {
    if (!positive(draft.discountAmount)) add(problems, "Nominal potongan wajib diisi");
  } else if (draft.bundleMode == bundle_mode::GRATIS) {
    // A free slot needs something to trigger it: either a paid slot or a minimum total.
    // claimBundle in the engine refuses a bundle that has neither.
    bool anyFree = std::ranges::any_of(draft.rules, &PromoRuleDraft::isFree);
    bool anyPaid = std::ranges::any_of(draft.rules, [](const PromoRuleDraft& rule) { return !rule.isFree; });
    if (!anyFree) add(problems, "Tandai minimal 1 slot sebagai gratis");
    if (!anyPaid && !positive(draft.minTotal))
      add(problems, "Isi minimal belanja, atau buat 1 slot berbayar sebagai pemicu promo");
  }

  // A basket discount covers the whole cart, so its rows are not checked here and buildPromo
  // leaves them out.
  if (draft.type != promo_type::BASKET_DISCOUNT) {
    if (draft.rules.empty())
      add(problems, isBundle(draft) ? "Bundling butuh minimal 1 slot" : "Pilih minimal 1 cakupan barang");
    for (const auto& rule : draft.rules) {
      if (rule.scope == "ITEMS" && rule.itemIds.empty()) add(problems, "Pilih minimal 1 barang");
      // Either a category or a brand is enough for a row that doesn't list items. A row with
      // neither would match every item in the engine's ruleMatches.
      if (rule.scope != "ITEMS" && !isSet(rule.categoryId) && !isSet(rule.brandId))
        add(problems, "Pilih kategori atau merek");
      if (isBundle(draft) && (!rule.minQty || std::round(*rule.minQty) < 1)) add(problems, "Jumlah unit minimal 1");
    }
  }
  if (problems.empty()) return std::nullopt;
  std::string joined;
  for (const auto& problem : problems) joined += (joined.empty() ? "" : ". ") + problem;
  return joined;
}

// Copies only what the chosen type and mode use. A number left over from another mode would
// otherwise be stored, and the engine could act on it because it picks the benefit by which fields
// are set.
PromoPayload buildPromo(const PromoDraft& draft) {
  PromoPayload out;
  out.name = trimmedText(draft.name);
  std::string description = trimmedText(draft.description);
  if (!description.empty()) out.description = description;
  out.type = draft.type;
  auto start = localDayStart(draft.startDay);
  out.startsAt = start ? isoInstant(*start) : "";
  if (auto endStart = localDayStart(draft.endDay)) {
    // The day after the last one, found by calendar so a shifted clock never moves it.
    auto nextDay = businessDate(*endStart + std::chrono::hours(36));
    // 36 hours after local midnight falls around noon of the next day, even when a day lasts 23 or
    // 25 hours. An end day of the 31st is thus stored as the last millisecond before the 1st
    // begins.
    out.endsAt = isoInstant(*localDayStart(nextDay) - std::chrono::milliseconds(1));
  }
  out.isActive = draft.isActive;
  out.customerCategoryId = setText(draft.customerCategoryId);
  // Tying a promotion to a customer category implies a registered customer, so the flag is forced
  // on even when the draft leaves it off.
  out.memberOnly = draft.memberOnly || out.customerCategoryId.has_value();

  if (!isBundle(draft)) {
    if (draft.benefit == "RUPIAH")
      out.discountAmount = rounded(draft.discountAmount);
    else
      out.discountPercent = rounded(draft.discountPercent);
  } else if (draft.bundleMode == bundle_mode::HARGA_PAKET) {
    out.bundlePrice = rounded(draft.bundlePrice);
  } else if (draft.bundleMode == bundle_mode::DISKON_PERSEN) {
    out.discountPercent = rounded(draft.discountPercent);
  } else if (draft.bundleMode == bundle_mode::POTONGAN_RUPIAH) {
    out.discountAmount = rounded(draft.discountAmount);
  }
  // An item discount carries no minimum, and a minimum of zero or less is left out and not stored
  // as 0.
  if (draft.type != promo_type::ITEM_DISCOUNT && positive(draft.minTotal)) out.minTotal = rounded(draft.minTotal);

  if (draft.type == promo_type::BASKET_DISCOUNT) return out;
  for (const auto& rule : draft.rules) {
    PromoRulePayload payload;
    // Keeps only the half of the row that its scope names. Items left over from an earlier scope
    // would win over category and brand in ruleMatches.
    if (rule.scope == "ITEMS") {
      payload.itemIds = rule.itemIds;
    } else {
      payload.categoryId = setText(rule.categoryId);
      payload.brandId = setText(rule.brandId);
    }
    if (isBundle(draft)) {
      payload.minQty = std::max<std::int64_t>(1, rounded(rule.minQty).value_or(1));
      // The free mark survives only in the free-items mode. One stray free slot would make
      // claimBundle grant the value of the free units and ignore the price, percentage or amount.
      payload.isFree = draft.bundleMode == bundle_mode::GRATIS && rule.isFree;
    }
    out.rules.push_back(std::move(payload));
  }
  return out;
}

// Reverses buildPromo. The stored end is the last millisecond of the final day, so dayOf gives
// back the same day the user typed.
PromoDraft promoDraftOf(const Promo& promo) {
  PromoDraft draft;
  draft.name = promo.name;
  draft.description = promo.description.value_or("");
  draft.type = promo.type;
  draft.startDay = dayOf(promo.startsAt);
  draft.endDay = dayOf(promo.endsAt);
  draft.isActive = promo.isActive;
  draft.memberOnly = promo.memberOnly;
  draft.customerCategoryId = promo.customerCategoryId;
  auto number = [](const std::optional<std::int64_t>& value) -> std::optional<double> {
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
  };
  draft.discountPercent = number(promo.discountPercent);
  draft.discountAmount = number(promo.discountAmount);
  draft.bundlePrice = number(promo.bundlePrice);
  draft.minTotal = number(promo.minTotal);
  // The amount is chosen only when it is set and no percentage is; with neither set, the editor
  // starts on percent.
  draft.benefit = promo.discountPercent || !promo.discountAmount ? "PERSEN" : "RUPIAH";
  bool anyFree = std::ranges::any_of(promo.rules, &PromoRule::isFree);
  // Free slots come first because the engine ignores the other benefits once one exists. If
  // nothing matches, the draft's default mode, the package price, stays.
  if (anyFree)
    draft.bundleMode = bundle_mode::GRATIS;
  else if (promo.bundlePrice)
    draft.bundleMode = bundle_mode::HARGA_PAKET;
  else if (promo.discountPercent)
    draft.bundleMode = bundle_mode::DISKON_PERSEN;
  else if (promo.discountAmount)
    draft.bundleMode = bundle_mode::POTONGAN_RUPIAH;
  for (const auto& rule : promo.rules) {
    PromoRuleDraft row;
    // The scope isn't stored, so it is derived: a rule without items opens as a category and brand
    // row.
    row.scope = rule.itemIds.empty() ? "KATEGORI" : "ITEMS";
    row.itemIds = rule.itemIds;
    row.categoryId = rule.categoryId;
    row.brandId = rule.brandId;
    row.minQty = static_cast<double>(rule.minQty);
    row.isFree = rule.isFree;
    draft.rules.push_back(std::move(row));
  }
  return draft;
}

PromoDraft duplicatePromoDraft(const Promo& promo) {
  PromoDraft draft = promoDraftOf(promo);
  // The cut comes after the suffix is added, so a long name loses part of it: 75 characters plus
  // 10 makes 85, and the copy ends in " (Sal".
  draft.name = firstCharacters(promo.name + " (Salinan)", 80);
  return draft;
}

std::string plainSummary(const Promo& promo, const std::vector<NamedRef>& categories,
                         const std::vector<NamedRef>& brands, const std::vector<NamedRef>& customerCategories) {
  // The category note replaces the general one, since a category already implies a registered
  // customer.
  std::string suffix;
  if (isSet(promo.customerCategoryId))
    suffix = fmt::format(" Khusus pelanggan {}.", nameOf(customerCategories, promo.customerCategoryId));
  else if (promo.memberOnly)
    suffix = " Khusus pelanggan terdaftar.";
  // Percent is tested before amount, as in the engine's flatBenefit, so the sentence names the
  // benefit that is granted when both are set.
  std::string benefit = promo.discountPercent  ? fmt::format("diskon {}%", *promo.discountPercent)
                        : promo.discountAmount ? "potong " + formatIDR(*promo.discountAmount)
                                               : std::string("nilai diskon belum diisi");
  bool hasMinimum = promo.minTotal && *promo.minTotal > 0;

  if (promo.type == promo_type::BASKET_DISCOUNT) {
    std::string opening = hasMinimum ? "Belanja minimal " + formatIDR(*promo.minTotal) : "Setiap transaksi";
    return opening + ", " + benefit + "." + suffix;
  }

  if (promo.type == promo_type::ITEM_DISCOUNT) {
    if (promo.rules.empty()) return "Cakupan barang belum diisi — " + benefit + "." + suffix;
    std::string scopes;
    for (const auto& rule : promo.rules) {
      std::string category = nameOf(categories, rule.categoryId), brand = nameOf(brands, rule.brandId);
      // Items are tested first, as in ruleMatches, where an item list makes category and brand
      // irrelevant.
      std::string scope = !rule.itemIds.empty() ? fmt::format("{} barang tertentu", rule.itemIds.size())
                          : isSet(rule.categoryId) && isSet(rule.brandId) ? category + " " + brand
                          : isSet(rule.categoryId)                        ? "Semua " + lowerCase(category)
                          : isSet(rule.brandId)                           ? "Semua barang " + brand
                                                                          : std::string("Semua barang");
      scopes += (scopes.empty() ? "" : " dan ") + scope;
    }
    return scopes + " " + benefit + "." + suffix;
  }

  if (promo.rules.empty()) return "Slot bundling belum diisi." + suffix;
  std::string paid, free;
  for (const auto& rule : promo.rules) {
    // Uses the same floor of one unit as claimBundle, so a stored quantity of 0 reads as 1.
    std::int64_t n = std::max<std::int64_t>(1, rule.minQty);
    std::string category = lowerCase(nameOf(categories, rule.categoryId)), brand = nameOf(brands, rule.brandId);
    std::string slot;
    if (!rule.itemIds.empty())
      slot = fmt::format("{} barang tertentu", n) +
             (rule.itemIds.size() > 1 ? fmt::format(" ({} pilihan)", rule.itemIds.size()) : "");
    else if (isSet(rule.categoryId) && isSet(rule.brandId))
      slot = fmt::format("{} {} {}", n, category, brand);
    else if (isSet(rule.categoryId))
      slot = fmt::format("{} {}", n, category);
    else if (isSet(rule.brandId))
      slot = fmt::format("{} barang {}", n, brand);
    else
      slot = fmt::format("{} barang apa saja", n);
    // Paid and free slots go to separate lists, each joined with " + ", whatever order the rules
    // have.
    std::string& list = rule.isFree ? free : paid;
    list += (list.empty() ? "" : " + ") + slot;
  }
  std::string sentence;
  // Set when the sentence already deals with the minimum, so that the line after the branches
  // doesn't state it a second time.
  bool minimumSaid = false;
  if (!paid.empty() && !free.empty()) {
    sentence = "Beli " + paid + ", gratis " + free + " termurah.";
  } else if (!free.empty()) {
    minimumSaid = true;
    sentence = hasMinimum ? "Belanja minimal " + formatIDR(*promo.minTotal) + ", gratis " + free + " termurah."
                          : "Slot gratis sudah ada, tapi belum ada slot berbayar atau minimal belanja sebagai pemicu.";
  } else if (promo.bundlePrice) {
    // `paid` can't be empty here: there is at least one rule, and the branches above took the
    // cases with free slots.
    sentence = "Beli " + paid + ", bayar " + formatIDR(*promo.bundlePrice) + ".";
  } else {
    sentence = "Beli " + paid + ", " + benefit + ".";
  }
  if (hasMinimum && !minimumSaid) sentence += " Minimal belanja " + formatIDR(*promo.minTotal) + ".";
  return sentence + suffix;
}

}  // namespace lumbara
