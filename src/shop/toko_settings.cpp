/*
 * Turns a stored settings row into the grouped view, checks edited groups, and turns them back
 * into row fields. Reading is tolerant: a value of the wrong type or outside the allowed choices
 * becomes a default, and a number out of range is pulled to the nearest limit. Saving is strict:
 * the problem functions report such numbers instead of changing them. The row keys appear both in
 * tokoSettingsFromRow and in the functions that build row fields, so the two sides have to change
 * together. The rest formats opening days and large figures for display.
 */
#include "shop/toko_settings.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "base/money.hpp"
#include "base/text.hpp"

namespace lumbara {

namespace {

// Monday comes first. This order decides both how days are listed and which days count as
// neighbours in a run.
constexpr std::array<std::string_view, 7> WEEK = {"sen", "sel", "rab", "kam", "jum", "sab", "min"};

// A missing key, a null and a value of another type all read as nullopt. The row must be a JSON
// object, which tokoSettingsFromRow checks before using these helpers.
std::optional<std::string> textOf(const Json& row, const char* key) {
  const Json& value = row.value(key, Json());
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

bool boolOr(const Json& row, const char* key, bool fallback) {
  const Json& value = row.value(key, Json());
  return value.is_boolean() ? value.get<bool>() : fallback;
}

std::string choiceOr(const Json& row, const char* key, std::initializer_list<std::string_view> allowed,
                     std::string_view fallback) {
  auto text = textOf(row, key);
  // The match is exact, including case, so a stored "a5" gives the fallback and not "A5".
  if (text && std::find(allowed.begin(), allowed.end(), *text) != allowed.end()) return *text;
  return std::string(fallback);
}

// Rounded and held within the range; unknown stored values read as the default.
std::int64_t clampedOr(const Json& row, const char* key, std::int64_t low, std::int64_t high, std::int64_t fallback) {
  const Json& value = row.value(key, Json());
  if (!value.is_number()) return fallback;
  double rounded = roundHalfUp(value.get<double>());
  // Converting NaN or infinity to an integer is undefined, so this test has to come before the
  // cast.
  if (!std::isfinite(rounded)) return fallback;
  // With limits 0 and 100, a stored 150.4 rounds to 150 and is then held at 100; the fallback is
  // not used for numbers out of range.
  return std::clamp(static_cast<std::int64_t>(rounded), low, high);
}

std::string capitalised(std::string_view day) {
  std::string name(day);
  // The cast matters because toupper is undefined for negative char values.
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  return name;
}

}  // namespace

// The set removes duplicates, and walking WEEK rather than the input restores week order and drops
// unknown names. Anything but an array gives an empty list.
std::vector<std::string> normalizeOpenDays(const Json& days) {
  std::set<std::string> given;
  if (days.is_array())
    for (const auto& day : days)
      if (day.is_string()) {
        given.insert(asciiLowercase(day.get<std::string>()));
      }
  std::vector<std::string> out;
  for (auto day : WEEK)
    if (given.contains(std::string(day))) out.emplace_back(day);
  return out;
}

std::string formatOpenDays(const Json& days) {
  std::vector<std::string> open = normalizeOpenDays(days);
  std::vector<std::string> parts;
  std::size_t i = 0;
  // The days come from normalizeOpenDays, so the search finds each of them and the result is a
  // valid position.
  auto indexOf = [](const std::string& day) { return std::find(WEEK.begin(), WEEK.end(), day) - WEEK.begin(); };
  // Each pass takes one run of neighbouring days from i to j. For sen, sel, rab, kam, jum, min the
  // first pass stops at j = 4, giving "Sen–Jum", and the second handles min alone.
  while (i < open.size()) {
    std::size_t j = i;
    while (j + 1 < open.size() && indexOf(open[j + 1]) == indexOf(open[j]) + 1) ++j;
    // A run of two is written as two names. Runs do not wrap past Sunday: sab, min, sen gives
    // "Sen, Sab, Min".
    if (j - i + 1 >= 3) {
      parts.push_back(capitalised(open[i]) + "–" + capitalised(open[j]));
    } else {
      for (std::size_t k = i; k <= j; ++k) parts.push_back(capitalised(open[k]));
    }
    i = j + 1;
  }
  std::string out;
  for (std::size_t k = 0; k < parts.size(); ++k) out += (k ? ", " : "") + parts[k];
  return out;
}

std::string compactAngka(std::int64_t n) {
  std::string sign = n < 0 ? "-" : "";
  // Converting to double before taking the absolute value avoids the overflow that the lowest
  // 64-bit integer would cause. Rounding then works on the magnitude, so -1,500 becomes 1.5, then
  // 2, and reads "-2 rb".
  double value = std::abs(static_cast<double>(n));
  // For 1,250,000 x is 1.25, which scales to 12.5, rounds to 13 and prints as "1,3". The decimal
  // is kept for whole values too, so two million reads "2,0 jt".
  auto oneDecimal = [](double x) {
    std::string text = fmt::format("{:.1f}", roundHalfUp(x * 10) / 10);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
  };
  if (value >= 1e9) return sign + oneDecimal(value / 1e9) + " M";
  if (value >= 1e6) return sign + oneDecimal(value / 1e6) + " jt";
  if (value >= 1e3) return sign + fmt::format("{:.0f}", roundHalfUp(value / 1e3)) + " rb";
  return sign + fmt::format("{}", static_cast<std::int64_t>(value));
}

TokoSettings tokoSettingsFromRow(const Json& row, const std::string& sessionTenantId,
                                 const std::string& sessionTokoName) {
  TokoSettings view;
  // The session's identity goes in first, so it remains when there is no row or the row lacks
  // these fields.
  view.identity.tenantId = sessionTenantId;
  view.identity.tokoName = sessionTokoName;
  // Without a row the struct defaults are returned and fromReplica stays false, which lets a
  // caller tell them from stored settings.
  if (!row.is_object()) return view;
  view.fromReplica = true;
  if (auto tenant = textOf(row, "tenantId")) view.identity.tenantId = *tenant;
  if (auto name = textOf(row, "tokoName")) view.identity.tokoName = *name;
  static const std::regex prefixShape("[A-Z0-9]{1,8}");
  // A prefix of another shape, such as the lower-case "la", is left unset.
  if (auto prefix = textOf(row, "notaPrefix"); prefix && std::regex_match(*prefix, prefixShape))
    view.identity.notaPrefix = prefix;
  view.identity.notaFormat = textOf(row, "notaFormat");

  view.profile.address = textOf(row, "address");
  view.profile.phone = textOf(row, "phone");
  view.profile.email = textOf(row, "email");
  view.profile.openDays = normalizeOpenDays(row.value("openDays", Json()));
  view.profile.openTime = textOf(row, "openTime");
  view.profile.closeTime = textOf(row, "closeTime");
  view.profile.logoUrl = textOf(row, "logoUrl");

  view.struk.header = textOf(row, "receiptHeader");
  view.struk.footer = textOf(row, "receiptFooter");
  // The fallbacks from here on repeat the member defaults in the header. Change both together, or
  // a missing row and a missing key will show different settings.
  view.struk.showLogo = boolOr(row, "receiptShowLogo", false);
  view.struk.paper = choiceOr(row, "receiptPaper", {"58mm", "80mm", "A5", "A4"}, "80mm");
  view.struk.largeText = boolOr(row, "receiptLargeText", false);
  view.struk.showCashier = boolOr(row, "receiptShowCashier", true);

  view.label.showToko = boolOr(row, "labelShowToko", false);
  view.label.showTanggal = boolOr(row, "labelShowTanggal", false);
  view.label.showNama = boolOr(row, "labelShowNama", true);
  view.label.showHarga = boolOr(row, "labelShowHarga", true);
  view.label.showSatuan = boolOr(row, "labelShowSatuan", true);
  view.label.showKode = boolOr(row, "labelShowKode", true);
  view.label.paper = choiceOr(row, "labelPaper", {"33x15", "40x30", "50x30", "A4"}, "40x30");

  view.kasir.defaultPaymentMethod =
      choiceOr(row, "defaultPaymentMethod", {"CASH", "TRANSFER", "QRIS", "EDC", "LAINNYA"}, "CASH");
  view.kasir.minDpPercent = clampedOr(row, "minDpPercent", 0, 100, 0);
  view.kasir.autoPrint = boolOr(row, "autoPrint", true);
  view.kasir.showStock = boolOr(row, "showStock", true);
  view.kasir.rounding = choiceOr(row, "rounding", {"NONE", "RATUS", "LIMA_RATUS", "RIBU"}, "NONE");
  view.kasir.piutangAlertDays = clampedOr(row, "piutangAlertDays", 1, 365, 30);
  view.kasir.pesananTungguDays = clampedOr(row, "pesananTungguDays", 1, 365, 7);
  view.kasir.ppnEnabled = boolOr(row, "ppnEnabled", false);
  view.kasir.ppnRate = clampedOr(row, "ppnRate", 0, 100, 11);
  view.kasir.ppnMode = choiceOr(row, "ppnMode", {"INKLUSIF", "EKSKLUSIF"}, "INKLUSIF");

  // A missing value compares unequal to the literal, so it reads as "NOTA" just like an unknown
  // one.
  view.commissionTiming = textOf(row, "commissionTiming") == "DIAMBIL" ? "DIAMBIL" : "NOTA";
  view.discountPasswordSet = boolOr(row, "discountPasswordSet", false);
  view.updatedAt = textOf(row, "updatedAt");
  return view;
}

std::optional<std::string> profileProblem(const TokoProfile& profile) {
  if (characterCount(profile.address.value_or("")) > 300) return "Alamat maksimal 300 karakter";
  if (characterCount(profile.phone.value_or("")) > 30) return "Nomor telepon maksimal 30 karakter";
  std::string email = profile.email.value_or("");
  // An empty email passes. Otherwise the check asks only for an @ and no whitespace.
  if (!email.empty() && (email.find('@') == std::string::npos ||
                         std::any_of(email.begin(), email.end(), [](unsigned char c) { return std::isspace(c); })))
    return "Format email tidak valid";
  std::string open = profile.openTime.value_or(""), close = profile.closeTime.value_or("");
  // This compares text, which follows clock order for zero-padded 24-hour times such as "08:00"
  // and "21:00". Equal times are refused, and the check is skipped when either time is empty.
  if (!open.empty() && !close.empty() && close <= open) return "Jam tutup harus lebih malam dari jam buka";
  return std::nullopt;
}

std::optional<std::string> strukProblem(const StrukSettings& struk) {
  if (characterCount(struk.header.value_or("")) > 500) return "Teks kepala struk maksimal 500 karakter";
  if (characterCount(struk.footer.value_or("")) > 500) return "Teks kaki struk maksimal 500 karakter";
  return std::nullopt;
}

// The limits equal those tokoSettingsFromRow clamps to, so numbers loaded from a row pass here
// unless they are edited.
std::optional<std::string> kasirProblem(const KasirPrefs& kasir) {
  if (kasir.minDpPercent < 0 || kasir.minDpPercent > 100) return "Minimal DP harus antara 0 dan 100 persen";
  if (kasir.ppnRate < 0 || kasir.ppnRate > 100) return "Tarif PPN harus bilangan bulat antara 0 dan 100 persen";
  if (kasir.piutangAlertDays < 1 || kasir.piutangAlertDays > 365)
    return "Batas piutang lewat harus antara 1 dan 365 hari";
  if (kasir.pesananTungguDays < 1 || kasir.pesananTungguDays > 365)
    return "Batas pesanan menunggu harus antara 1 dan 365 hari";
  return std::nullopt;
}

// Nothing is trimmed or upper-cased here; saveIdentity does both before calling.
std::optional<std::string> identityProblem(const std::string& name, const std::string& prefix) {
  if (name.empty() || characterCount(name) > 80) return "Nama toko wajib diisi (maks 80 karakter)";
  static const std::regex prefixShape("[A-Z0-9]{1,8}");
  if (!std::regex_match(prefix, prefixShape))
    return "Awalan nota hanya huruf kapital dan angka, maksimal 8 karakter (contoh: LB)";
  return std::nullopt;
}

// Unset texts are written as empty strings, so clearing a field is saved as a change. The logo
// address is not among the saved fields.
Json profileRowFields(const TokoProfile& profile) {
  return {{"address", profile.address.value_or("")},     {"phone", profile.phone.value_or("")},
          {"email", profile.email.value_or("")},         {"openTime", profile.openTime.value_or("")},
          {"closeTime", profile.closeTime.value_or("")}, {"openDays", normalizeOpenDays(Json(profile.openDays))}};
}

Json strukRowFields(const StrukSettings& struk) {
  return {{"receiptHeader", struk.header.value_or("")}, {"receiptFooter", struk.footer.value_or("")},
          {"receiptShowLogo", struk.showLogo},          {"receiptPaper", struk.paper},
          {"receiptLargeText", struk.largeText},        {"receiptShowCashier", struk.showCashier}};
}

Json labelRowFields(const LabelSettings& label) {
  return {
      {"labelShowToko", label.showToko},   {"labelShowTanggal", label.showTanggal}, {"labelShowNama", label.showNama},
      {"labelShowHarga", label.showHarga}, {"labelShowSatuan", label.showSatuan},   {"labelShowKode", label.showKode},
      {"labelPaper", label.paper}};
}

// The cashier row keys are the same as the record's field names, so renaming one in
// KasirPrefs::fields() also changes the key sent to the service and must be matched in
// tokoSettingsFromRow.
Json kasirRowFields(const KasirPrefs& kasir) { return toJson(kasir); }

}  // namespace lumbara
