/*
 * Defines the plain records that pass between the device's tables, the catalog's calculations and
 * the screens. The first set holds rows that point to each other by id; the second, from
 * PilihanOption on, nests groups, options and recipe lines so that a screen need not join them,
 * and buildPilihan turns the one into the other. kRecordName and fields() describe a record's
 * members, so a member added to a struct has to be added to fields() as well.
 */
#pragma once
// The catalog's records as devices read them: categories, brands, items with their sale units,
// recipe lines ("Komposisi") and the modifier groups ("Pilihan") with their options and ties.
// Decoding is lenient on everything but the id: a row the service wrote with a field missing still
// reads, and a row without an id is skipped.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/by_id.hpp"
#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

namespace item_kind {
inline constexpr std::string_view BARANG = "BARANG";
inline constexpr std::string_view JASA = "JASA";
inline constexpr std::string_view BAHAN = "BAHAN";
// A derived kind: buildCatalogItem puts it in a composite's displayKind, while the row's kind
// keeps the item's own value.
inline constexpr std::string_view KOMPOSISI = "KOMPOSISI";
}  // namespace item_kind

// Low-stock threshold of an item without its own, in base units.
inline constexpr std::int64_t LOW_STOCK_THRESHOLD = 5;

struct Category {
  std::string id, name;
  // Being set is what marks a row as deleted; the catalog code tests for presence and does not
  // read the value.
  std::optional<std::string> deletedAt;
  static constexpr std::string_view kRecordName = "Category";
  static constexpr auto fields() {
    return std::tuple{field("id", &Category::id), fieldOr("name", &Category::name),
                      field("deletedAt", &Category::deletedAt)};
  }
};

struct Brand {
  // An item has no category of its own but reaches one through its brand, so a missing brand
  // leaves the category unknown too.
  std::string id, categoryId, name;
  std::optional<std::string> deletedAt;
  static constexpr std::string_view kRecordName = "Brand";
  static constexpr auto fields() {
    return std::tuple{field("id", &Brand::id), fieldOr("categoryId", &Brand::categoryId), fieldOr("name", &Brand::name),
                      field("deletedAt", &Brand::deletedAt)};
  }
};

struct ItemImage {
  // The id goes through fieldOr here, unlike the ids of the rows, so an image may lack one.
  std::string id, url, thumbUrl;
  static constexpr std::string_view kRecordName = "ItemImage";
  static constexpr auto fields() {
    return std::tuple{fieldOr("id", &ItemImage::id), fieldOr("url", &ItemImage::url),
                      fieldOr("thumbUrl", &ItemImage::thumbUrl)};
  }
};

struct Item {
  std::string id;
  // An item that names no kind counts as goods, which are tracked in stock and sellable.
  std::string kind = std::string(item_kind::BARANG);
  std::string brandId, name;
  std::optional<std::string> code;
  // None means LOW_STOCK_THRESHOLD. A stored 0 is kept, and then no stock is MENIPIS: at 0 it is
  // HABIS, above 0 TERSEDIA.
  std::optional<std::int64_t> reorderPoint;
  std::vector<ItemImage> images;
  std::optional<std::string> deletedAt, updatedAt;
  static constexpr std::string_view kRecordName = "Item";
  static constexpr auto fields() {
    return std::tuple{field("id", &Item::id),
                      fieldOr("kind", &Item::kind),
                      fieldOr("brandId", &Item::brandId),
                      fieldOr("name", &Item::name),
                      field("code", &Item::code),
                      field("reorderPoint", &Item::reorderPoint),
                      fieldOr("images", &Item::images),
                      field("deletedAt", &Item::deletedAt),
                      field("updatedAt", &Item::updatedAt)};
  }
};

struct ItemUnit {
  std::string id, itemId, name;
  // A size of 1 marks the base unit, from which the catalog row takes its price and barcode.
  std::int64_t packSize = 1;
  Rupiah sellPrice = 0;
  std::optional<std::string> barcode, deletedAt;
  static constexpr std::string_view kRecordName = "ItemUnit";
  static constexpr auto fields() {
    return std::tuple{field("id", &ItemUnit::id),
                      fieldOr("itemId", &ItemUnit::itemId),
                      fieldOr("name", &ItemUnit::name),
                      fieldOr("packSize", &ItemUnit::packSize),
                      fieldOr("sellPrice", &ItemUnit::sellPrice),
                      field("barcode", &ItemUnit::barcode),
                      field("deletedAt", &ItemUnit::deletedAt)};
  }
};

struct RecipeLine {
  std::string id;
  // The line's owner: itemId for an item's recipe, optionId for an option's.
  std::optional<std::string> itemId, optionId;
  std::string ingredientId;
  // Saving compares quantities in thousandths, so 0.25 and 0.2504 count as the same.
  double qty = 0;
  std::string unitId;
  std::int64_t position = 0;
  std::optional<std::string> deletedAt;
  static constexpr std::string_view kRecordName = "RecipeLine";
  static constexpr auto fields() {
    return std::tuple{field("id", &RecipeLine::id),
                      field("itemId", &RecipeLine::itemId),
                      field("optionId", &RecipeLine::optionId),
                      fieldOr("ingredientId", &RecipeLine::ingredientId),
                      fieldOr("qty", &RecipeLine::qty),
                      fieldOr("unitId", &RecipeLine::unitId),
                      fieldOr("position", &RecipeLine::position),
                      field("deletedAt", &RecipeLine::deletedAt)};
  }
};

struct ModifierGroup {
  std::string id, name;
  // The defaults make a group optional with at most one pick. A minPick above 0 makes it required,
  // and varianOfGroups then treats it as a variant group.
  std::int64_t minPick = 0, maxPick = 1;
  std::optional<std::string> itemId, deletedAt;
  static constexpr std::string_view kRecordName = "ModifierGroup";
  static constexpr auto fields() {
    return std::tuple{field("id", &ModifierGroup::id),
                      fieldOr("name", &ModifierGroup::name),
                      fieldOr("minPick", &ModifierGroup::minPick),
                      fieldOr("maxPick", &ModifierGroup::maxPick),
                      field("itemId", &ModifierGroup::itemId),
                      field("deletedAt", &ModifierGroup::deletedAt)};
  }
};

struct ModifierOption {
  std::string id, groupId, name;
  // Added to the item's sell price, not a price by itself.
  Rupiah priceDelta = 0;
  // Sort key within the group; the name decides between equal positions.
  std::int64_t position = 0;
  std::optional<std::string> deletedAt;
  static constexpr std::string_view kRecordName = "ModifierOption";
  static constexpr auto fields() {
    return std::tuple{field("id", &ModifierOption::id),
                      fieldOr("groupId", &ModifierOption::groupId),
                      fieldOr("name", &ModifierOption::name),
                      fieldOr("priceDelta", &ModifierOption::priceDelta),
                      fieldOr("position", &ModifierOption::position),
                      field("deletedAt", &ModifierOption::deletedAt)};
  }
};

// Links an item to a group by id, so one group can be offered on several items without being
// copied.
struct ItemModifierGroup {
  std::string id, itemId, groupId;
  std::int64_t position = 0;
  std::optional<std::string> deletedAt;
  static constexpr std::string_view kRecordName = "ItemModifierGroup";
  static constexpr auto fields() {
    return std::tuple{field("id", &ItemModifierGroup::id), fieldOr("itemId", &ItemModifierGroup::itemId),
                      fieldOr("groupId", &ItemModifierGroup::groupId),
                      fieldOr("position", &ItemModifierGroup::position),
                      field("deletedAt", &ItemModifierGroup::deletedAt)};
  }
};

// The modifier world as the screens read it.
struct PilihanOption {
  std::string id, name;
  Rupiah priceDelta = 0;
  // Empty when the option has no recipe. Lines here make a service that offers the option a
  // composite.
  std::vector<RecipeLine> lines;
  static constexpr std::string_view kRecordName = "PilihanOption";
  static constexpr auto fields() {
    return std::tuple{field("id", &PilihanOption::id), field("name", &PilihanOption::name),
                      field("priceDelta", &PilihanOption::priceDelta), field("lines", &PilihanOption::lines)};
  }
};

struct PilihanGroup {
  std::string id, name;
  std::int64_t minPick = 0, maxPick = 1;
  std::optional<std::string> itemId;
  // Filled by buildPilihan with live options, ordered by position and then name.
  std::vector<PilihanOption> options;
  static constexpr std::string_view kRecordName = "PilihanGroup";
  static constexpr auto fields() {
    return std::tuple{field("id", &PilihanGroup::id),           field("name", &PilihanGroup::name),
                      field("minPick", &PilihanGroup::minPick), field("maxPick", &PilihanGroup::maxPick),
                      field("itemId", &PilihanGroup::itemId),   field("options", &PilihanGroup::options)};
  }
};

struct OptionFigures {
  Rupiah cost = 0;
  // None sets no limit, while 0 means nothing can be made; varianOfGroups relies on the difference
  // when it takes the lower of two counts.
  std::optional<std::int64_t> makeable;
  static constexpr std::string_view kRecordName = "OptionFigures";
  static constexpr auto fields() {
    return std::tuple{field("cost", &OptionFigures::cost), field("makeable", &OptionFigures::makeable)};
  }
};

struct Pilihan {
  std::vector<PilihanGroup> groups;
  // Item id to the ids of its live groups; an item without such ties has no entry.
  ById<std::vector<std::string>> ties;
  // Keyed by option id, so a figure is found without knowing the option's group.
  ById<OptionFigures> figures;
  static constexpr std::string_view kRecordName = "Pilihan";
  static constexpr auto fields() {
    return std::tuple{field("groups", &Pilihan::groups), field("ties", &Pilihan::ties),
                      field("figures", &Pilihan::figures)};
  }
};

}  // namespace lumbara
