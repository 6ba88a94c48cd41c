#pragma once
// The rules of the item forms that need no store: unit validation, internal barcodes, the texts of
// pick rules and the margin line under a unit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

// A unit as the form holds it: pack size and price as typed (a number, a text or empty).
struct UnitDraft {
  std::optional<std::string> id;
  std::string name;
  Json packSize, sellPrice;
  std::optional<std::string> barcode;
  static constexpr std::string_view kRecordName = "UnitDraft";
  static constexpr auto fields() {
    return std::tuple{field("id", &UnitDraft::id), fieldOr("name", &UnitDraft::name),
                      fieldOr("packSize", &UnitDraft::packSize), fieldOr("sellPrice", &UnitDraft::sellPrice),
                      field("barcode", &UnitDraft::barcode)};
  }
};

// A unit as it is sent to the service.
struct UnitInput {
  std::optional<std::string> id;
  std::string name;
  std::int64_t packSize = 1;
  Rupiah sellPrice = 0;
  std::optional<std::string> barcode;
  static constexpr std::string_view kRecordName = "UnitInput";
  static constexpr auto fields() {
    return std::tuple{field("id", &UnitInput::id), field("name", &UnitInput::name),
                      field("packSize", &UnitInput::packSize), field("sellPrice", &UnitInput::sellPrice),
                      field("barcode", &UnitInput::barcode)};
  }
};

struct UnitsCheck {
  std::optional<std::string> error;
  std::optional<std::int64_t> focusPrice;  // index of the price field to focus
  std::vector<UnitInput> units;            // the accepted list, when there is no error
  static constexpr std::string_view kRecordName = "UnitsCheck";
  static constexpr auto fields() {
    return std::tuple{field("error", &UnitsCheck::error), field("focusPrice", &UnitsCheck::focusPrice),
                      field("units", &UnitsCheck::units)};
  }
};
UnitsCheck validateUnits(const std::vector<UnitDraft>& units, bool sellable);

// EAN-13 check digit of twelve digits (GS1 weights 1 and 3).
int ean13CheckDigit(std::string_view twelveDigits);
// "2", eleven random digits and the check digit; the first code `taken` refuses not, within 100 tries.
Result<std::string> generateInternalBarcode(const std::function<bool(const std::string&)>& taken);

std::string pickRuleLabel(std::int64_t minPick, std::int64_t maxPick);
std::string pickRuleSentence(std::int64_t minPick, std::int64_t maxPick);

// The line under a unit of the item form, its cost being the base cost × the pack size:
// "Modal Rp 2.900 · untung Rp 600 per pcs · 20,7% dari modal"
std::string unitMarginLine(Rupiah baseCost, std::int64_t packSize, Rupiah price, const std::string& unitName);
// The unit's price for a margin percentage typed on the form; none unless the cost > 0 and percent ≥ 0.
std::optional<Rupiah> priceForMargin(Rupiah baseCost, std::int64_t packSize, double percent);

}  // namespace lumbara

namespace lumbara {

// A recipe line as the editor holds it.
struct RecipeLineDraft {
  std::optional<std::string> ingredientId, unitId;
  Json qty;
  static constexpr std::string_view kRecordName = "RecipeLineDraft";
  static constexpr auto fields() {
    return std::tuple{field("ingredientId", &RecipeLineDraft::ingredientId), field("unitId", &RecipeLineDraft::unitId),
                      fieldOr("qty", &RecipeLineDraft::qty)};
  }
};

// A recipe line as it is sent: the quantity rounded to three decimals.
struct RecipeLineInput {
  std::string ingredientId;
  double qty = 0;
  std::string unitId;
  static constexpr std::string_view kRecordName = "RecipeLineInput";
  static constexpr auto fields() {
    return std::tuple{field("ingredientId", &RecipeLineInput::ingredientId), field("qty", &RecipeLineInput::qty),
                      field("unitId", &RecipeLineInput::unitId)};
  }
};

struct RecipeCheck {
  std::optional<std::string> error;
  std::vector<RecipeLineInput> lines;
  static constexpr std::string_view kRecordName = "RecipeCheck";
  static constexpr auto fields() {
    return std::tuple{field("error", &RecipeCheck::error), field("lines", &RecipeCheck::lines)};
  }
};

inline constexpr std::size_t RECIPE_LINES_MAX = 40;

// "Buat Komposisi": a composite made in one step, its recipe edited afterwards.
struct KomposisiDraft {
  std::string kind = "BARANG";
  std::string name;
  std::optional<std::string> categoryId, brandId;
  std::string unitName = "pcs";
  Json sellPrice;
  static constexpr std::string_view kRecordName = "KomposisiDraft";
  static constexpr auto fields() {
    return std::tuple{
        fieldOr("kind", &KomposisiDraft::kind),           fieldOr("name", &KomposisiDraft::name),
        field("categoryId", &KomposisiDraft::categoryId), field("brandId", &KomposisiDraft::brandId),
        fieldOr("unitName", &KomposisiDraft::unitName),   fieldOr("sellPrice", &KomposisiDraft::sellPrice)};
  }
};
std::optional<std::string> komposisiDraftProblem(const KomposisiDraft& draft);
// A typed amount (a number or a text holding one) as whole rupiah; none when it is not a whole number ≥ 0.
std::optional<Rupiah> wholeRupiahOf(const Json& typed);

// The recipe editor's checks, first failure wins ("… pada bahan ke-{n}.").
RecipeCheck checkRecipeLines(const std::vector<RecipeLineDraft>& lines);
// The same checks as the option editor words them ("… (bahan ke-{n}).").
RecipeCheck checkOptionLines(const std::vector<RecipeLineDraft>& lines);

}  // namespace lumbara
