#pragma once
// The store's settings row grouped for the screens: identity, profile, receipt, label and cashier
// settings, with defaults while the row has not reached the device and stored values repaired to
// what the screens offer. Saving validates a group, then writes it to the service and pulls the row.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/json.hpp"
#include "base/records.hpp"

namespace lumbara {

inline constexpr std::string_view NO_SETTINGS_PERMISSION = "Peran Anda tidak punya izin mengubah pengaturan toko";

struct TokoIdentity {
  std::string tenantId;
  std::string tokoName;
  std::optional<std::string> notaPrefix;
  std::optional<std::string> notaFormat;
  static constexpr std::string_view kRecordName = "TokoIdentity";
  static constexpr auto fields() {
    return std::tuple{field("tenantId", &TokoIdentity::tenantId), field("tokoName", &TokoIdentity::tokoName),
                      field("notaPrefix", &TokoIdentity::notaPrefix), field("notaFormat", &TokoIdentity::notaFormat)};
  }
};

struct TokoProfile {
  std::optional<std::string> address, phone, email;
  std::vector<std::string> openDays;
  std::optional<std::string> openTime, closeTime, logoUrl;
  static constexpr std::string_view kRecordName = "TokoProfile";
  static constexpr auto fields() {
    return std::tuple{field("address", &TokoProfile::address),   field("phone", &TokoProfile::phone),
                      field("email", &TokoProfile::email),       fieldOr("openDays", &TokoProfile::openDays),
                      field("openTime", &TokoProfile::openTime), field("closeTime", &TokoProfile::closeTime),
                      field("logoUrl", &TokoProfile::logoUrl)};
  }
};

struct StrukSettings {
  std::optional<std::string> header, footer;
  bool showLogo = false;
  std::string paper = "80mm";
  bool largeText = false;
  bool showCashier = true;
  static constexpr std::string_view kRecordName = "StrukSettings";
  static constexpr auto fields() {
    return std::tuple{
        field("header", &StrukSettings::header),         field("footer", &StrukSettings::footer),
        fieldOr("showLogo", &StrukSettings::showLogo),   fieldOr("paper", &StrukSettings::paper),
        fieldOr("largeText", &StrukSettings::largeText), fieldOr("showCashier", &StrukSettings::showCashier)};
  }
};

struct LabelSettings {
  bool showToko = false, showTanggal = false, showNama = true, showHarga = true, showSatuan = true, showKode = true;
  std::string paper = "40x30";
  static constexpr std::string_view kRecordName = "LabelSettings";
  static constexpr auto fields() {
    return std::tuple{fieldOr("showToko", &LabelSettings::showToko),
                      fieldOr("showTanggal", &LabelSettings::showTanggal),
                      fieldOr("showNama", &LabelSettings::showNama),
                      fieldOr("showHarga", &LabelSettings::showHarga),
                      fieldOr("showSatuan", &LabelSettings::showSatuan),
                      fieldOr("showKode", &LabelSettings::showKode),
                      fieldOr("paper", &LabelSettings::paper)};
  }
};

struct KasirPrefs {
  std::string defaultPaymentMethod = "CASH";
  std::int64_t minDpPercent = 0;
  bool autoPrint = true;
  bool showStock = true;
  std::string rounding = "NONE";
  std::int64_t piutangAlertDays = 30;
  std::int64_t pesananTungguDays = 7;
  bool ppnEnabled = false;
  std::int64_t ppnRate = 11;
  std::string ppnMode = "INKLUSIF";
  static constexpr std::string_view kRecordName = "KasirPrefs";
  static constexpr auto fields() {
    return std::tuple{fieldOr("defaultPaymentMethod", &KasirPrefs::defaultPaymentMethod),
                      fieldOr("minDpPercent", &KasirPrefs::minDpPercent),
                      fieldOr("autoPrint", &KasirPrefs::autoPrint),
                      fieldOr("showStock", &KasirPrefs::showStock),
                      fieldOr("rounding", &KasirPrefs::rounding),
                      fieldOr("piutangAlertDays", &KasirPrefs::piutangAlertDays),
                      fieldOr("pesananTungguDays", &KasirPrefs::pesananTungguDays),
                      fieldOr("ppnEnabled", &KasirPrefs::ppnEnabled),
                      fieldOr("ppnRate", &KasirPrefs::ppnRate),
                      fieldOr("ppnMode", &KasirPrefs::ppnMode)};
  }
};

struct TokoSettings {
  TokoIdentity identity;
  TokoProfile profile;
  StrukSettings struk;
  LabelSettings label;
  KasirPrefs kasir;
  std::string commissionTiming = "NOTA";
  bool discountPasswordSet = false;
  std::optional<std::string> updatedAt;
  bool fromReplica = false;
  static constexpr std::string_view kRecordName = "TokoSettings";
  static constexpr auto fields() {
    return std::tuple{field("identity", &TokoSettings::identity),
                      field("profile", &TokoSettings::profile),
                      field("struk", &TokoSettings::struk),
                      field("label", &TokoSettings::label),
                      field("kasir", &TokoSettings::kasir),
                      fieldOr("commissionTiming", &TokoSettings::commissionTiming),
                      fieldOr("discountPasswordSet", &TokoSettings::discountPasswordSet),
                      field("updatedAt", &TokoSettings::updatedAt),
                      fieldOr("fromReplica", &TokoSettings::fromReplica)};
  }
};

// The view of a stored row (null: not on the device yet), the session's store filling the identity.
TokoSettings tokoSettingsFromRow(const Json& row, const std::string& sessionTenantId,
                                 const std::string& sessionTokoName);

// Lower-cased weekday keys sen … min, each once, in week order; anything else left out.
std::vector<std::string> normalizeOpenDays(const Json& days);
// Runs of three or more days as "Sen–Jum", the others by name: "Sen–Jum, Min".
std::string formatOpenDays(const Json& days);
// 1,250,000 → "1,3 jt"; 2,500,000,000 → "2,5 M"; 15,400 → "15 rb".
std::string compactAngka(std::int64_t n);

// The first problem of a group, in the order the forms report them; nullopt when it may be saved.
std::optional<std::string> profileProblem(const TokoProfile& profile);
std::optional<std::string> strukProblem(const StrukSettings& struk);
std::optional<std::string> kasirProblem(const KasirPrefs& kasir);
std::optional<std::string> identityProblem(const std::string& name, const std::string& prefix);

// The row fields a group is saved as.
Json profileRowFields(const TokoProfile& profile);
Json strukRowFields(const StrukSettings& struk);
Json labelRowFields(const LabelSettings& label);
Json kasirRowFields(const KasirPrefs& kasir);

}  // namespace lumbara
