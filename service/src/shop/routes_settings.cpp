// The store's settings row and identity, and the app configuration (update gate).
#include <httplib.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "contract/policies.hpp"
#include "contract/service_contract.hpp"
#include "platform/app_gate.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

// The fields of the settings row a client may write, with the type each must have.
enum class Kind { Text, Bool, Int, TextList };
// The allow list for updateSettings: a key missing here is refused, so a new setting needs an
// entry before a client can write it. tokoName, notaPrefix and notaFormat are left out because
// updateIdentity writes them under its own rules.
const std::map<std::string, Kind>& writableFields() {
  static const std::map<std::string, Kind> fields = {
      {"address", Kind::Text},
      {"phone", Kind::Text},
      {"email", Kind::Text},
      {"openDays", Kind::TextList},
      {"openTime", Kind::Text},
      {"closeTime", Kind::Text},
      {"logoUrl", Kind::Text},
      {"receiptHeader", Kind::Text},
      {"receiptFooter", Kind::Text},
      {"receiptShowLogo", Kind::Bool},
      {"receiptPaper", Kind::Text},
      {"receiptLargeText", Kind::Bool},
      {"receiptShowCashier", Kind::Bool},
      {"labelShowToko", Kind::Bool},
      {"labelShowTanggal", Kind::Bool},
      {"labelShowNama", Kind::Bool},
      {"labelShowHarga", Kind::Bool},
      {"labelShowSatuan", Kind::Bool},
      {"labelShowKode", Kind::Bool},
      {"labelPaper", Kind::Text},
      {"defaultPaymentMethod", Kind::Text},
      {"minDpPercent", Kind::Int},
      {"autoPrint", Kind::Bool},
      {"showStock", Kind::Bool},
      {"rounding", Kind::Text},
      {"piutangAlertDays", Kind::Int},
      {"pesananTungguDays", Kind::Int},
      {"ppnEnabled", Kind::Bool},
      {"ppnRate", Kind::Int},
      {"ppnMode", Kind::Text},
      {"commissionTiming", Kind::Text},
  };
  return fields;
}

// Null fits every kind, which is how a client clears a field. A number written with a fraction,
// even 10.0, is no Int, and a list passes only if each element is a string; an empty list passes.
bool fits(const Json& value, Kind kind) {
  if (value.is_null()) return true;
  switch (kind) {
    case Kind::Text:
      return value.is_string();
    case Kind::Bool:
      return value.is_boolean();
    case Kind::Int:
      return value.is_number_integer();
    case Kind::TextList:
      return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
  }
  return false;
}

// Runs on the merged row, not on the request alone, because the opening hours depend on each
// other: a request with only closeTime is compared with the stored openTime. A text that textField
// does not find counts as empty and passes.
Result<void> checkProfile(const Json& row) {
  auto text = [&](const char* key) { return textField(row, key).value_or(""); };
  if (characters(text("address")) > 300) return invalid("Alamat maksimal 300 karakter");
  if (characters(text("phone")) > 30) return invalid("Nomor telepon maksimal 30 karakter");
  std::string email = text("email");
  // The unsigned char parameter matters: std::isspace is undefined for the negative values a plain
  // char can hold in UTF-8 text.
  if (!email.empty() && (email.find('@') == std::string::npos ||
                         std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c); })))
    return invalid("Format email tidak valid");
  std::string open = text("openTime"), close = text("closeTime");
  // Compared as text, which orders zero-padded times: "08:00" comes before "21:00". Equal times
  // are refused too, and with either one empty there is nothing to compare.
  if (!open.empty() && !close.empty() && close <= open) return invalid("Jam tutup harus lebih malam dari jam buka");
  return {};
}

// The values the program's screens offer, checked on the fields a request changes; the counts in the
// order the cashier preferences report them.
Result<void> checkChoices(const Json& changes) {
  // Absent, null and non-integer values give nothing here and so pass the range checks;
  // updateSettings has already refused a wrong type through fits.
  auto number = [&](const char* key) -> std::optional<std::int64_t> {
    if (!changes.contains(key) || !changes[key].is_number_integer()) return std::nullopt;
    return changes[key].get<std::int64_t>();
  };
  auto outside = [&](const char* key, std::int64_t low, std::int64_t high) {
    auto value = number(key);
    return value && (*value < low || *value > high);
  };
  if (outside("minDpPercent", 0, 100)) return invalid("Minimal DP harus antara 0 dan 100 persen");
  if (outside("ppnRate", 0, 100)) return invalid("Tarif PPN harus bilangan bulat antara 0 dan 100 persen");
  if (outside("piutangAlertDays", 1, 365)) return invalid("Batas piutang lewat harus antara 1 dan 365 hari");
  if (outside("pesananTungguDays", 1, 365)) return invalid("Batas pesanan menunggu harus antara 1 dan 365 hari");
  static const std::map<std::string, std::set<std::string>, std::less<>> choices = {
      {"defaultPaymentMethod", {"CASH", "TRANSFER", "QRIS", "EDC", "LAINNYA"}},
      {"rounding", {"NONE", "RATUS", "LIMA_RATUS", "RIBU"}},
      {"ppnMode", {"INKLUSIF", "EKSKLUSIF"}},
      {"labelPaper", {"33x15", "40x30", "50x30", "A4"}},
      {"commissionTiming", {"NOTA", "DIAMBIL"}},
  };
  // Null skips the test, so a choice can be cleared; other text must match a listed value exactly,
  // capitals included.
  for (const auto& [key, allowed] : choices)
    if (changes.contains(key) && changes[key].is_string() && !allowed.contains(changes[key].get<std::string>()))
      return invalid(fmt::format("Pilihan {} tidak dikenal", key));
  return {};
}

// For blank text the first erase removes everything; the second search then finds npos, whose + 1
// wraps to 0, so the result is an empty string and not an error.
std::string trimmed(std::string text) {
  text.erase(0, text.find_first_not_of(" \t\n"));
  text.erase(text.find_last_not_of(" \t\n") + 1);
  return text;
}

Reply readSettings(Context& c) {
  ASSIGN_OR_RETURN(Json row, settingsRow(c.db, c.caller->tenantId));
  return Reply{200, row};
}

// Checks each key and the choices before reading the stored row, and saves only after the merged
// row passes checkProfile, so one bad field refuses the whole request.
Reply updateSettings(Context& c) {
  Json changes = Json::object();
  for (const auto& [key, value] : c.body.items()) {
    auto field = writableFields().find(key);
    if (field == writableFields().end()) return invalid("Kolom pengaturan tidak dikenal: " + key);
    if (!fits(value, field->second)) return invalid("Isi kolom " + key + " tidak sesuai");
    changes[key] = value;
  }
  RETURN_IF_ERROR(checkChoices(changes));
  // Read for update so that two requests changing different fields do not both merge into the same
  // old row and lose one of the changes.
  ASSIGN_OR_RETURN(Json row, settingsRow(c.db, c.caller->tenantId, /*forUpdate=*/true));
  if (row.is_null()) row = Json::object();
  row.update(changes);
  RETURN_IF_ERROR(checkProfile(row));
  ASSIGN_OR_RETURN(Json saved, saveSettingsRow(c.db, c.caller->tenantId, std::move(row)));
  return Reply{200, saved};
}

// The store's name is kept twice, in tenants and as tokoName in the settings row; both are written
// here so that they agree. The checks on the body all come before the first write.
Reply updateIdentity(Context& c) {
  constexpr const char* NAME_RULE = "Nama toko wajib diisi (maks 80 karakter)";
  constexpr const char* PREFIX_RULE = "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)";
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", NAME_RULE));
  ASSIGN_OR_RETURN(std::string prefix, requiredText(c.body, "notaPrefix", PREFIX_RULE));
  name = trimmed(name);
  if (name.empty() || characters(name) > 80) return invalid(NAME_RULE);
  RETURN_IF_ERROR(plainText(name, "Nama toko"));
  static const std::regex prefixShape("[A-Z0-9]{1,8}");
  // regex_match covers the whole text: "LB01" passes, "lb" and a nine-character prefix do not.
  if (!std::regex_match(prefix, prefixShape)) return invalid(PREFIX_RULE);
  auto format = optionalText(c.body, "notaFormat");
  if (format && characters(*format) > 80) return invalid("Format nota maksimal 80 karakter");
  RETURN_IF_ERROR(c.db.exec("UPDATE tenants SET name = $2 WHERE id = $1", {c.caller->tenantId, name}));
  ASSIGN_OR_RETURN(Json row, settingsRow(c.db, c.caller->tenantId, /*forUpdate=*/true));
  if (row.is_null()) row = Json::object();
  row["tokoName"] = name;
  row["notaPrefix"] = prefix;
  // With the key left out the stored format stays; with the key present but no text from
  // optionalText, null is stored.
  if (c.body.contains("notaFormat")) row["notaFormat"] = format ? Json(*format) : Json();
  ASSIGN_OR_RETURN(Json saved, saveSettingsRow(c.db, c.caller->tenantId, std::move(row)));
  return Reply{200, saved};
}

// Registered as PUBLIC, so it reads only the configuration and the query and does not touch
// c.caller.
Reply appConfig(Context& c) {
  return Reply{200, appConfigFor(c.config, c.http.get_param_value("platform"), c.http.get_param_value("version"))};
}

}  // namespace

void addSettingsRoutes(Router& router) {
  router.add("GET", std::string(contract::SETTINGS), MEMBER, readSettings);
  router.add("PUT", std::string(contract::SETTINGS), needs(policy::SETTING_STORE_UPDATE), updateSettings);
  router.add("PUT", std::string(contract::TOKO), needs(policy::SETTING_STORE_UPDATE), updateIdentity);
  router.add("GET", std::string(contract::APP_CONFIG), PUBLIC, appConfig);
}

}  // namespace lumbara::service
