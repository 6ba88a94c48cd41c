// Promotions: created, changed (switching on and off sends the whole promotion) and deleted by the
// shop; devices pull them and evaluate them offline. A delete leaves a tombstone so sales that used a
// promotion keep its name.
#include <httplib.h>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/id.hpp"
#include "base/text.hpp"
#include "contract/policies.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"
#include "sync/replicated_rows.hpp"

namespace lumbara::service {

namespace {

// Both limits are measured with characters(), so multi-byte letters count once. The messages in
// promoRowOf repeat the numbers 80 and 500 as text and have to change with them.
constexpr std::size_t PROMO_NAME_MAX = 80;
constexpr std::size_t PROMO_DESCRIPTION_MAX = 500;

// Judges how the JSON number was written, not its value: 10 passes, but 10.0 is parsed as floating
// point and fails.
bool isWholeNumber(const Json& value) { return value.is_number_integer() || value.is_number_unsigned(); }

// A whole number of rupiah or null; anything else is the given problem.
Result<Json> optionalAmount(const Json& body, std::string_view field, bool positive, std::string_view problem) {
  const Json& value = body.value(field, Json());
  if (value.is_null()) return Json();
  // `positive` moves the lower bound from 0 to 1, so a discountAmount of 0 is refused while a
  // bundlePrice or minTotal of 0 is accepted. The type test comes first because reading a number
  // from a text value would throw.
  if (!isWholeNumber(value) || value.get<std::int64_t>() < (positive ? 1 : 0)) return invalid(std::string(problem));
  return value;
}

// Blank text becomes null, so the later is_null checks treat a field of spaces as not filled in.
Result<Json> optionalText(const Json& body, std::string_view field) {
  const Json& value = body.value(field, Json());
  if (value.is_null()) return Json();
  if (!value.is_string()) return invalid(fmt::format("`{}` harus berupa teks.", field));
  std::string text = trimmedText(value.get<std::string>());
  return text.empty() ? Json() : Json(text);
}

// Starts from a default for every key, so stored rules share one shape and unknown keys are
// dropped. The id is new on each call, so saving a promotion again gives its rules new ids.
Result<Json> ruleOf(const Json& rule, bool bundle) {
  if (!rule.is_object()) return invalid("Aturan promo tidak terbaca.");
  Json out = {{"id", newId()},         {"minQty", 1},        {"isFree", false},
              {"categoryId", nullptr}, {"brandId", nullptr}, {"itemIds", Json::array()}};
  const Json& items = rule.value("itemIds", Json());
  if (!items.is_null() && !items.is_array()) return invalid("`itemIds` harus berupa daftar.");
  for (const Json& id : items.is_array() ? items : Json::array()) {
    if (!id.is_string() || id.get<std::string>().empty()) return invalid("`itemIds` harus berupa daftar id barang.");
    out["itemIds"].push_back(id);
  }
  // Listed items win: with at least one, categoryId and brandId stay null even if sent. Without
  // items one of the two is required, and both may be kept.
  if (out["itemIds"].empty()) {
    ASSIGN_OR_RETURN(out["categoryId"], optionalText(rule, "categoryId"));
    ASSIGN_OR_RETURN(out["brandId"], optionalText(rule, "brandId"));
    if (out["categoryId"].is_null() && out["brandId"].is_null()) return invalid("Pilih kategori atau merek");
  }
  // For an ITEM_DISCOUNT rule these keys are not read, so a sent minQty of 3 is stored as 1.
  if (bundle) {
    const Json& minQty = rule.value("minQty", Json(1));
    if (!isWholeNumber(minQty) || minQty.get<std::int64_t>() < 1) return invalid("Jumlah unit minimal 1");
    out["minQty"] = minQty;
    out["isFree"] = rule.value("isFree", false) == true;
  }
  return out;
}

// The stored row for a payload, every field checked; `id` kept on update.
Result<Json> promoRowOf(const Json& body, const std::string& id) {
  if (!body.is_object()) return invalid("Isi permintaan tidak terbaca.");
  // A missing name and one that is not text both end as an empty string and share the message
  // below.
  auto name = textField(body, "name");
  std::string trimmed = name ? trimmedText(*name) : std::string();
  if (trimmed.empty()) return invalid("Nama promo wajib diisi");
  if (characters(trimmed) > PROMO_NAME_MAX) return invalid("Nama promo paling banyak 80 karakter");
  RETURN_IF_ERROR(plainText(trimmed, "Nama promo"));
  std::string type = textField(body, "type").value_or("");
  if (type != "BASKET_DISCOUNT" && type != "ITEM_DISCOUNT" && type != "BUNDLE")
    return invalid("Jenis promo tidak dikenal");
  bool bundle = type == "BUNDLE";

  Json row = {{"id", id}, {"name", trimmed}, {"type", type}};
  ASSIGN_OR_RETURN(row["description"], optionalText(body, "description"));
  if (row["description"].is_string() && characters(row["description"].get<std::string>()) > PROMO_DESCRIPTION_MAX)
    return invalid("Deskripsi promo paling banyak 500 karakter");

  auto startsAt = parseInstant(textField(body, "startsAt").value_or(""));
  auto endsAt = parseInstant(textField(body, "endsAt").value_or(""));
  if (!startsAt || !endsAt) return invalid("Tanggal mulai dan tanggal berakhir wajib diisi");
  // Equal instants pass; only an end before the start is refused.
  if (*endsAt < *startsAt) return invalid("Tanggal berakhir tidak boleh sebelum tanggal mulai");
  row["startsAt"] = isoInstant(*startsAt);
  row["endsAt"] = isoInstant(*endsAt);

  const Json& percent = body.value("discountPercent", Json());
  if (!percent.is_null() &&
      (!isWholeNumber(percent) || percent.get<std::int64_t>() < 1 || percent.get<std::int64_t>() > 100))
    return invalid("Persentase diskon harus antara 1 dan 100");
  row["discountPercent"] = percent;
  ASSIGN_OR_RETURN(row["discountAmount"], optionalAmount(body, "discountAmount", true, "Nilai diskon wajib diisi"));
  ASSIGN_OR_RETURN(row["bundlePrice"], optionalAmount(body, "bundlePrice", false, "Harga paket wajib diisi"));
  ASSIGN_OR_RETURN(row["minTotal"], optionalAmount(body, "minTotal", false, "Minimal belanja tidak valid"));
  // Cleared after validation, so a malformed bundlePrice is refused even for a type that does not
  // store it. The same holds for minTotal below.
  if (!bundle) row["bundlePrice"] = nullptr;
  if (type == "ITEM_DISCOUNT") row["minTotal"] = nullptr;

  row["rules"] = Json::array();
  const Json& rules = body.value("rules", Json::array());
  if (!rules.is_array()) return invalid("`rules` harus berupa daftar.");
  // A BASKET_DISCOUNT stores an empty list whatever rules were sent, though `rules` must still be
  // an array; an explicit null is refused.
  if (type != "BASKET_DISCOUNT") {
    for (const Json& rule : rules) {
      ASSIGN_OR_RETURN(Json stored, ruleOf(rule, bundle));
      row["rules"].push_back(std::move(stored));
    }
    if (row["rules"].empty())
      return invalid(bundle ? "Bundling butuh minimal 1 slot" : "Pilih minimal 1 cakupan barang");
  }
  // Sorts the stored slots into free and paid for the bundle checks below. Other types have no
  // free slot, because ruleOf leaves isFree false for them.
  bool anyFree = false, anyPaid = false;
  for (const Json& rule : row["rules"]) (rule["isFree"] == true ? anyFree : anyPaid) = true;
  if (!bundle && row["discountPercent"].is_null() && row["discountAmount"].is_null())
    return invalid("Nilai diskon wajib diisi");
  if (bundle && !anyFree && row["bundlePrice"].is_null() && row["discountPercent"].is_null() &&
      row["discountAmount"].is_null())
    return invalid("Harga paket wajib diisi");
  // A bundle of free slots alone needs a minimum spend to trigger it: one free slot without
  // minTotal is refused, but with minTotal 50000 or a second, paid slot it passes.
  if (bundle && anyFree && !anyPaid && row["minTotal"].is_null())
    return invalid("Isi minimal belanja, atau buat 1 slot berbayar sebagai pemicu promo");

  // The row is built from the payload alone, so an update that omits isActive switches the
  // promotion on.
  row["isActive"] = body.value("isActive", true) == true;
  ASSIGN_OR_RETURN(row["customerCategoryId"], optionalText(body, "customerCategoryId"));
  // A customer category implies members only, even when memberOnly was sent as false.
  row["memberOnly"] = body.value("memberOnly", false) == true || row["customerCategoryId"].is_string();
  row["deletedAt"] = nullptr;
  row["updatedAt"] = nowIso();
  return row;
}

Reply createPromo(Context& c) {
  ASSIGN_OR_RETURN(Json row, promoRowOf(c.body, newId()));
  RETURN_IF_ERROR(saveRow(c, "promos", row));
  return Reply{201, Json{{"id", row["id"]}}};
}

Reply updatePromo(Context& c) {
  // The row lock taken here lasts until the router ends the transaction, so a concurrent delete
  // cannot slip in between the check and the save.
  ASSIGN_OR_RETURN(auto existing, rowOf(c, "promos", c.param(1)));
  // Must precede the save: promoRowOf writes deletedAt as null, which would bring a deleted
  // promotion back.
  if (!live(existing)) return notFound("Promo ini sudah dihapus.");
  ASSIGN_OR_RETURN(Json row, promoRowOf(c.body, c.param(1)));
  RETURN_IF_ERROR(saveRow(c, "promos", row));
  return Reply{200, row};
}

Reply deletePromo(Context& c) {
  ASSIGN_OR_RETURN(auto row, rowOf(c, "promos", c.param(1)));
  if (!live(row)) return notFound("Promo ini sudah dihapus.");
  // One instant serves both fields. The rest of the row is saved as it was read, which keeps the
  // name on the tombstone.
  std::string now = nowIso();
  (*row)["deletedAt"] = now;
  (*row)["updatedAt"] = now;
  RETURN_IF_ERROR(saveRow(c, "promos", *row));
  return noContent();
}

}  // namespace

void addPromoRoutes(Router& router) {
  // The parentheses form capture group 1, which the handlers read as param(1); index 0 is the
  // whole matched path.
  const std::string id = "/([0-9a-fA-F-]{1,64})";
  router.add("POST", "/promos", needs(policy::PROMO_LIST_WRITE), createPromo);
  router.add("PATCH", "/promos" + id, needs(policy::PROMO_LIST_WRITE), updatePromo);
  router.add("DELETE", "/promos" + id, needs(policy::PROMO_LIST_WRITE), deletePromo);
}

}  // namespace lumbara::service
