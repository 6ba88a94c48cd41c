/*
 * Checks what was typed into the catalog editors, turns it into values fit for storing, mints
 * barcodes and words pick rules and margins. The checks for units and recipe lines share one
 * pattern: they go through the drafts in order, stop at the first problem with a message for the
 * user, and empty the list so that no half-checked result gets used. Typed numbers go through
 * numberOf, so JSON numbers and text are treated alike.
 */
#include "catalog/catalog_rules.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <unicode/unistr.h>

#include "base/number_format.hpp"
#include "base/quantity.hpp"
#include "base/random.hpp"
#include "base/text.hpp"
#include "catalog/catalog_tables.hpp"

namespace lumbara {

namespace {

// Counted in characters, not bytes. The refusal text and komposisiDraftProblem spell out 30
// themselves, so a change has to reach them too.
constexpr std::size_t UNIT_NAME_MAX = 30;

// Tells "nothing typed" from a typed zero: null and whitespace are blank, 0 and "0" are not.
bool isBlank(const Json& value) {
  return value.is_null() || (value.is_string() && trimmedText(value.get<std::string>()).empty());
}

// A typed number: a JSON number or a text holding one; none otherwise.
std::optional<double> numberOf(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  std::string text = trimmedText(value.get<std::string>());
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  double parsed = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "12abc" is refused while "1e3" reads as 1000. The finite
  // test turns away "inf" and "nan", which strtod accepts.
  if (end != text.c_str() + text.size() || !std::isfinite(parsed)) return std::nullopt;
  return parsed;
}

// Unicode case folding, used for comparison only, so "Dus" and "DUS" count as the same unit name
// while the typed spelling is what gets stored.
std::string folded(std::string_view text) {
  icu::UnicodeString unicode =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  unicode.foldCase().toUTF8String(out);
  return out;
}

}  // namespace

// Checks the units of an item together, since unique names, unique barcodes and the single base
// unit are rules about the whole list.
UnitsCheck validateUnits(const std::vector<UnitDraft>& drafts, bool sellable) {
  UnitsCheck check;
  auto refuse = [&](std::string message) {
    check.error = std::move(message);
    check.units.clear();
    return check;
  };
  if (drafts.empty()) return refuse("Satuan wajib diisi.");
  std::vector<std::string> names, barcodes;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const UnitDraft& draft = drafts[i];
    std::string name = trimmedText(draft.name);
    if (name.empty() || characterCount(name) > UNIT_NAME_MAX)
      return refuse("Nama satuan wajib diisi (maks 30 karakter).");
    std::string key = folded(name);
    if (std::find(names.begin(), names.end(), key) != names.end())
      return refuse(fmt::format("Satuan \"{}\" ditulis dua kali.", name));
    names.push_back(key);
    auto pack = numberOf(draft.packSize);
    // Must be a whole number from 1 to 1e12, which also keeps the later cast to a 64-bit integer
    // in range.
    if (!pack || *pack < 1 || std::floor(*pack) != *pack || *pack > 1e12) return refuse("Isi per satuan minimal 1.");
    if (sellable && *pack == 1 && isBlank(draft.sellPrice)) {
      // The index refers to the drafts as typed, so the editor can put the cursor on that price.
      // refuse clears the units but leaves this field set.
      check.focusPrice = static_cast<std::int64_t>(i);
      return refuse("Harga jual belum diisi.");
    }
    // Any other blank price becomes 0, which covers larger packs and items that aren't sold.
    std::optional<double> price = isBlank(draft.sellPrice) ? std::optional<double>(0) : numberOf(draft.sellPrice);
    if (!price || *price < 0 || *price > 1e15) return refuse("Harga jual tidak boleh negatif.");
    std::optional<std::string> barcode;
    if (draft.barcode && !trimmedText(*draft.barcode).empty()) barcode = trimmedText(*draft.barcode);
    if (barcode) {
      if (std::find(barcodes.begin(), barcodes.end(), *barcode) != barcodes.end())
        return refuse(fmt::format("Barcode \"{}\" dipakai dua satuan.", *barcode));
      barcodes.push_back(*barcode);
    }
    // A fractional price is rounded with halves going up, so 1500.5 becomes 1501; llround then
    // merely converts a value that is already whole.
    check.units.push_back(UnitInput{draft.id, name, static_cast<std::int64_t>(*pack),
                                    static_cast<Rupiah>(std::llround(std::floor(*price + 0.5))), barcode});
  }
  // Every pack size counts in base units, so none or two units of size 1 would leave that measure
  // undefined.
  auto bases =
      std::count_if(check.units.begin(), check.units.end(), [](const UnitInput& u) { return u.packSize == 1; });
  if (bases != 1) return refuse("Barang harus punya tepat satu satuan dasar (isi 1).");
  // Puts the base unit first, being the only one of size 1, then larger packs in order, with equal
  // sizes by name.
  std::stable_sort(check.units.begin(), check.units.end(), [](const UnitInput& a, const UnitInput& b) {
    if (a.packSize != b.packSize) return a.packSize < b.packSize;
    return collationKey(a.name) < collationKey(b.name);
  });
  return check;
}

// Digits weigh 1 and 3 in turn from the left. For "200000000000" the sum is 2 and the check digit
// 8; the outer remainder turns 10 into 0 when the sum is a multiple of ten. The input must hold
// digits only.
int ean13CheckDigit(std::string_view digits) {
  int sum = 0;
  for (std::size_t i = 0; i < digits.size() && i < 12; ++i) sum += (digits[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10;
}

Result<std::string> generateInternalBarcode(const std::function<bool(const std::string&)>& taken) {
  // The bound keeps a taken test that keeps saying yes from looping forever; the caller gets a
  // Conflict instead.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string code = "2";
    std::uint8_t bytes[11];
    fillRandom(bytes, sizeof bytes);
    // Eleven random digits after the leading 2 make the twelve that the check digit is computed
    // from, thirteen in all.
    for (std::uint8_t byte : bytes) code.push_back(static_cast<char>('0' + byte % 10));
    code.push_back(static_cast<char>('0' + ean13CheckDigit(code)));
    if (!taken(code)) return code;
  }
  return fail(ErrorCategory::Conflict, "barcode: could not mint a free code");
}

// The single-pick case comes first, so 0 to 1 reads "maks. satu" and not "maks. 1". Further on, 2
// to 2 gives "pilih tepat 2" and 1 to 3 gives "pilih 1–3".
std::string pickRuleLabel(std::int64_t minPick, std::int64_t maxPick) {
  if (maxPick == 1) return minPick >= 1 ? "pilih satu" : "maks. satu";
  if (minPick == 0) return fmt::format("maks. {}", maxPick);
  if (minPick == maxPick) return fmt::format("pilih tepat {}", maxPick);
  return fmt::format("pilih {}–{}", minPick, maxPick);
}

std::string pickRuleSentence(std::int64_t minPick, std::int64_t maxPick) {
  if (minPick == 0)
    return maxPick == 1 ? "Boleh dilewati, atau pilih 1 opsi."
                        : fmt::format("Boleh dilewati, atau pilih sampai {} opsi.", maxPick);
  if (minPick == maxPick) return maxPick == 1 ? "Wajib pilih 1 opsi." : fmt::format("Wajib pilih {} opsi.", maxPick);
  return fmt::format("Wajib pilih {}–{} opsi.", minPick, maxPick);
}

// The percentage is taken on cost, not on price: base cost 1000, pack 12 and price 15000 give cost
// 12000, gain 3000 and 25%.
std::string unitMarginLine(Rupiah baseCost, std::int64_t packSize, Rupiah price, const std::string& unitName) {
  Rupiah cost = baseCost * std::max<std::int64_t>(packSize, 1);
  Rupiah difference = price - cost;
  std::string line = fmt::format("Modal {} · {} {} per {}", formatIDR(cost), difference < 0 ? "rugi" : "untung",
                                 formatIDR(difference < 0 ? -difference : difference), unitName);
  // Without a cost there is nothing to divide by, so the percentage is left off.
  if (cost > 0) {
    // Scaling by 1000 and dividing by 10 keeps one decimal: 2000 on 12000 gives 16.7.
    double percent = std::floor(static_cast<double>(difference) / static_cast<double>(cost) * 1000.0 + 0.5) / 10.0;
    line += fmt::format(" · {}% dari modal", formatQty(percent));
  }
  return line;
}

// The way back from unitMarginLine: cost 12000 at 25 percent gives 15000, rounded to whole rupiah.
// An unknown cost or a negative percentage has no answer.
std::optional<Rupiah> priceForMargin(Rupiah baseCost, std::int64_t packSize, double percent) {
  Rupiah cost = baseCost * std::max<std::int64_t>(packSize, 1);
  if (cost <= 0 || percent < 0 || !std::isfinite(percent)) return std::nullopt;
  return static_cast<Rupiah>(std::floor(static_cast<double>(cost) * (1 + percent / 100.0) + 0.5));
}

}  // namespace lumbara

namespace lumbara {

namespace {

// The flag changes more than the wording: option lines have no limit on their number and may
// repeat an ingredient, recipe lines may not.
RecipeCheck checkLines(const std::vector<RecipeLineDraft>& drafts, bool optionWording) {
  RecipeCheck check;
  auto refuse = [&](std::string_view inRecipe, std::string_view inOption, std::size_t n) {
    check.error = fmt::format(fmt::runtime(optionWording ? inOption : inRecipe), n);
    check.lines.clear();
    return check;
  };
  if (!optionWording && drafts.size() > RECIPE_LINES_MAX) {
    check.error = "Maksimal 40 bahan";
    return check;
  }
  std::vector<std::string> seen;
  for (std::size_t i = 0; i < drafts.size(); ++i) {
    const RecipeLineDraft& draft = drafts[i];
    std::size_t n = i + 1;
    if (!draft.ingredientId || draft.ingredientId->empty() || !draft.unitId || draft.unitId->empty())
      return refuse("Bahan dan satuan wajib dipilih pada bahan ke-{}.", "Bahan dan satuan wajib dipilih (bahan ke-{}).",
                    n);
    if (!optionWording && std::find(seen.begin(), seen.end(), *draft.ingredientId) != seen.end())
      return refuse("Bahan yang sama ditulis dua kali pada bahan ke-{}.", "", n);
    seen.push_back(*draft.ingredientId);
    auto qty = numberOf(draft.qty);
    // Tested after rounding, so an amount too small to survive qtyRound is refused instead of
    // being stored as zero.
    if (!qty || qtyRound(*qty) <= 0)
      return refuse("Jumlah bahan harus lebih dari 0 pada bahan ke-{}.",
                    "Jumlah bahan harus lebih dari 0 (bahan ke-{}).", n);
    check.lines.push_back(RecipeLineInput{*draft.ingredientId, qtyRound(*qty), *draft.unitId});
  }
  return check;
}

}  // namespace

RecipeCheck checkRecipeLines(const std::vector<RecipeLineDraft>& lines) { return checkLines(lines, false); }

// Reports the first problem only, in the order of the checks. Recipe lines are not looked at here;
// checkRecipeLines does that.
std::optional<std::string> komposisiDraftProblem(const KomposisiDraft& draft) {
  if (draft.kind != "BARANG" && draft.kind != "JASA") return "Komposisi hanya bisa Barang atau Jasa.";
  if (trimmedText(draft.name).empty()) return "Nama komposisi wajib diisi.";
  if (!draft.categoryId || draft.categoryId->empty()) return "Pilih kategori — kelola daftarnya lewat tombol Kelola.";
  if (!draft.brandId || draft.brandId->empty()) return "Pilih merek, atau ketik nama merek baru di kotaknya.";
  std::string unit = trimmedText(draft.unitName);
  if (unit.empty() || characterCount(unit) > 30) return "Nama satuan wajib diisi (maks 30 karakter).";
  if (!wholeRupiahOf(draft.sellPrice)) return "Harga jual harus bilangan bulat dan tidak boleh negatif.";
  return std::nullopt;
}

std::optional<Rupiah> wholeRupiahOf(const Json& typed) {
  auto value = numberOf(typed);
  // Refuses fractions where validateUnits would round them, and a blank is no price here, though 0
  // is. Up to 1e15 a double still holds whole numbers exactly.
  if (!value || *value < 0 || std::floor(*value) != *value || *value > 1e15) return std::nullopt;
  return static_cast<Rupiah>(*value);
}
RecipeCheck checkOptionLines(const std::vector<RecipeLineDraft>& lines) { return checkLines(lines, true); }

}  // namespace lumbara
