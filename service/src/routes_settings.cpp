/*
 * Serves a store's settings row, its name and nota fields, and the version gate that tells an app
 * whether to update. Both PUT routes take one path: check the body, lock and read the store's JSON
 * row in tenant_settings, merge the changes, stamp updatedAt and write the whole row back. GET
 * /app/config works from the query and the configuration alone, without a caller or the database.
 */
#include <httplib.h>

#include <chrono>
#include <regex>

#include "lib/clock.hpp"
#include "routes.hpp"
#include "store_model.hpp"

namespace lumbara::service {

namespace {

const std::set<std::string>& platforms() {
  static const std::set<std::string> names = {"web", "android", "desktop-windows", "desktop-macos", "desktop-linux"};
  return names;
}

// The fields of the settings row a client may write, with the type each must have.
enum class Kind { Text, Bool, Int, TextList };
// Acts as the allow-list of PUT /settings. tenantId, tokoName, notaPrefix, notaFormat and
// updatedAt are absent, so a client cannot set them through that route.
const std::map<std::string, Kind>& writableFields() {
  static const std::map<std::string, Kind> fields = {
      {"address", Kind::Text}, {"phone", Kind::Text}, {"email", Kind::Text}, {"openDays", Kind::TextList},
      {"openTime", Kind::Text}, {"closeTime", Kind::Text}, {"logoUrl", Kind::Text},
      {"receiptHeader", Kind::Text}, {"receiptFooter", Kind::Text}, {"receiptShowLogo", Kind::Bool},
      {"receiptPaper", Kind::Text}, {"receiptLargeText", Kind::Bool}, {"receiptShowCashier", Kind::Bool},
      {"labelShowToko", Kind::Bool}, {"labelShowTanggal", Kind::Bool}, {"labelShowNama", Kind::Bool},
      {"labelShowHarga", Kind::Bool}, {"labelShowSatuan", Kind::Bool}, {"labelShowKode", Kind::Bool},
      {"labelPaper", Kind::Text}, {"defaultPaymentMethod", Kind::Text}, {"minDpPercent", Kind::Int},
      {"autoPrint", Kind::Bool}, {"showStock", Kind::Bool}, {"rounding", Kind::Int}, {"piutangAlertDays", Kind::Int},
      {"pesananTungguDays", Kind::Int}, {"ppnEnabled", Kind::Bool}, {"ppnRate", Kind::Int}, {"ppnMode", Kind::Text},
      {"commissionTiming", Kind::Text},
  };
  return fields;
}

bool fits(const Json& value, Kind kind) {
  // Null fits every kind, which lets a client clear a field.
  if (value.is_null()) return true;
  switch (kind) {
    case Kind::Text: return value.is_string();
    case Kind::Bool: return value.is_boolean();
    // The JSON type decides, not the value: 10 passes, 10.0 is a float and is refused.
    case Kind::Int: return value.is_number_integer();
    case Kind::TextList:
      return value.is_array() && std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
  }
  return false;
}

std::size_t characters(const std::string& text) {
  std::size_t n = 0;
  // Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): "é" is the bytes C3 A9, of
  // which only C3 counts, giving 1.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

// Expects the merged row, not just the changes, so a new closeTime is also compared with an
// openTime stored earlier. An empty result means no problem.
std::optional<Reply> profileProblem(const Json& row) {
  // Missing, null and non-text fields read as "" and so pass the checks. The contains test must
  // come first, as operator[] on a const Json needs the key to exist.
  auto text = [&](const char* key) { return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : ""; };
  if (characters(text("address")) > 300) return refuse(400, "Alamat maksimal 300 karakter");
  if (characters(text("phone")) > 30) return refuse(400, "Nomor telepon maksimal 30 karakter");
  std::string email = text("email");
  if (!email.empty() && (email.find('@') == std::string::npos ||
                         std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c); })))
    return refuse(400, "Format email tidak valid");
  // The times are compared as text, which follows the clock when both are zero-padded: "17:00" is
  // above "08:00". Equal times are refused; one missing time skips the check.
  std::string open = text("openTime"), close = text("closeTime");
  if (!open.empty() && !close.empty() && close <= open) return refuse(400, "Jam tutup harus lebih malam dari jam buka");
  return std::nullopt;
}

Reply settingsRow(pg::Connection& db, const std::string& tenantId) {
  auto rows = db.must("SELECT row FROM tenant_settings WHERE tenant_id = $1", {tenantId});
  // A store without a row yet gets status 200 with a JSON null body.
  return Reply{200, rows.empty() ? Json() : Json::parse(rows.text(0, "row"))};
}

}  // namespace

void addSettingsRoutes(Router& router) {
  router.add("GET", "/settings", {true}, [](Context& c) { return settingsRow(c.db, c.caller->tenantId); });

  router.add("PUT", "/settings", {true, "setting:store:update"}, [](Context& c) -> Reply {
    // Changes are gathered apart and checked first, so one unknown or ill-typed field refuses the
    // request before the database is touched.
    Json changes = Json::object();
    for (const auto& [key, value] : c.body.items()) {
      auto field = writableFields().find(key);
      if (field == writableFields().end()) return refuse(400, "Kolom pengaturan tidak dikenal: " + key);
      if (!fits(value, field->second)) return refuse(400, "Isi kolom " + key + " tidak sesuai");
      changes[key] = value;
    }
    // FOR UPDATE keeps the row locked until the surrounding transaction ends, so another writer
    // cannot change it between this read and the write below and have its change overwritten.
    auto current = c.db.must("SELECT row FROM tenant_settings WHERE tenant_id = $1 FOR UPDATE", {c.caller->tenantId});
    Json row = current.empty() ? Json{{"tenantId", c.caller->tenantId}} : Json::parse(current.text(0, "row"));
    // Merges at the top level: fields not sent keep their value, a list such as openDays is
    // replaced whole, and a null is stored as null.
    row.update(changes);
    if (auto problem = profileProblem(row)) return *problem;
    row["updatedAt"] = nowIso();
    c.db.must("INSERT INTO tenant_settings (tenant_id, row) VALUES ($1, $2::jsonb) "
              "ON CONFLICT (tenant_id) DO UPDATE SET row = excluded.row, updated_at = now()",
              {c.caller->tenantId, row.dump()});
    return Reply{200, row};
  });

  router.add("PUT", "/toko", {true, "setting:store:update"}, [](Context& c) -> Reply {
    auto name = textField(c.body, "name", "Nama toko wajib diisi (maks 80 karakter)");
    if (!name) return name.error();
    auto prefix = textField(c.body, "notaPrefix", "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)");
    if (!prefix) return prefix.error();
    std::string trimmedName = *name;
    // For a name of blanks only, find_first_not_of gives npos and this erases everything; on the
    // next line npos + 1 wraps to 0, which is harmless on the empty string.
    trimmedName.erase(0, trimmedName.find_first_not_of(" \t\n"));
    trimmedName.erase(trimmedName.find_last_not_of(" \t\n") + 1);
    if (trimmedName.empty() || characters(trimmedName) > 80) return refuse(400, "Nama toko wajib diisi (maks 80 karakter)");
    // regex_match must cover the whole text, and the prefix is not trimmed, so " LB" is refused.
    if (!std::regex_match(*prefix, std::regex("[A-Z0-9]{1,8}")))
      return refuse(400, "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)");
    auto format = optionalText(c.body, "notaFormat");
    if (format && characters(*format) > 80) return refuse(400, "Format nota maksimal 80 karakter");
    // The name is kept twice, in tenants.name and as tokoName in the settings row; both must be
    // written together to stay equal.
    c.db.must("UPDATE tenants SET name = $2 WHERE id = $1", {c.caller->tenantId, trimmedName});
    auto current = c.db.must("SELECT row FROM tenant_settings WHERE tenant_id = $1 FOR UPDATE", {c.caller->tenantId});
    Json row = current.empty() ? Json{{"tenantId", c.caller->tenantId}} : Json::parse(current.text(0, "row"));
    row["tokoName"] = trimmedName;
    row["notaPrefix"] = *prefix;
    // Leaving the key out keeps the stored format; sending it without a text that optionalText
    // accepts stores null.
    if (c.body.contains("notaFormat")) row["notaFormat"] = format ? Json(*format) : Json();
    row["updatedAt"] = nowIso();
    c.db.must("INSERT INTO tenant_settings (tenant_id, row) VALUES ($1, $2::jsonb) "
              "ON CONFLICT (tenant_id) DO UPDATE SET row = excluded.row, updated_at = now()",
              {c.caller->tenantId, row.dump()});
    return Reply{200, row};
  });

  router.add("GET", "/app/config", {false}, [](Context& c) -> Reply {
    std::string platform = c.http.get_param_value("platform");
    std::string version = c.http.get_param_value("version");
    // An unknown or missing platform is answered as web, whose minimum version then applies.
    if (!platforms().contains(platform)) platform = "web";
    auto minimum = c.config.minVersions.find(platform);
    std::optional<std::string> minVersion;
    if (minimum != c.config.minVersions.end()) minVersion = minimum->second;
    // At most one flag is set. With minimum 2.0.0 and current 2.3.0, version 1.9.0 requires an
    // update, 2.1.0 merely has one available and 2.3.0 has neither. A request without a version
    // gets neither.
    bool required = minVersion && !version.empty() && compareVersions(version, *minVersion) < 0;
    bool available = !required && !version.empty() && compareVersions(version, c.config.currentVersion) < 0;
    auto orNull = [](const std::string& text) { return text.empty() ? Json() : Json(text); };
    return Reply{200, Json{{"updateRequired", required},
                           {"updateAvailable", available},
                           {"gate", {{"forceUpdate", required},
                                     {"platform", platform},
                                     {"currentVersion", c.config.currentVersion},
                                     {"minVersion", minVersion ? Json(*minVersion) : Json()},
                                     {"releaseNotesUrl", orNull(c.config.releaseNotesUrl)},
                                     {"downloadUrl", orNull(c.config.downloadUrl)},
                                     {"message", c.config.updateMessage}}},
                           {"product", "Lumbara"},
                           {"serverTime", nowIso()}}};
  });
}

}  // namespace lumbara::service
