/*
 * Checks, tidies and applies the shop's pattern for receipt numbers. A pattern is split into
 * segments, each a token in braces or a run of literal text, and both the check and the rendering
 * work on that list. Splitting is case-sensitive, so typed input should go through
 * normalizeNotaFormat, then notaFormatProblem, before it is stored and given to formatNota.
 */
#include "shop/nota_format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "base/text.hpp"

namespace lumbara {

namespace {

// A name added here also needs a branch in render(), or it is accepted and prints nothing.
constexpr std::array<std::string_view, 7> TOKENS = {"awalan", "perangkat", "urut", "tahun", "thn", "bulan", "tgl"};
constexpr std::string_view SEPARATORS = "-/._";

struct Segment {
  bool token = false;
  std::string text;  // the token's name, or the literal text
};

// Splits into tokens and text runs; the first problem of rule 2 when it cannot.
std::optional<std::string> segmentsOf(std::string_view format, std::vector<Segment>& out) {
  std::size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c == '{') {
      auto close = format.find('}', i + 1);
      if (close == std::string_view::npos) return "Kurung kurawal format nota tidak ditutup";
      std::string name(format.substr(i + 1, close - i - 1));
      // The doubled braces are fmt escapes, so the message shows the code as typed, for example
      // {abc}.
      if (std::ranges::find(TOKENS, name) == TOKENS.end()) return fmt::format("Kode {{{}}} tidak dikenal", name);
      out.push_back({true, name});
      i = close + 1;
      continue;
    }
    if (c == '}') return "Kurung kurawal format nota tidak dibuka";
    bool allowed = (c >= 'A' && c <= 'Z') || SEPARATORS.find(c) != std::string_view::npos;
    if (!allowed) return "Format nota hanya boleh huruf besar, tanda - / . _, dan kode dalam kurung kurawal";
    // Neighbouring characters join one literal run, so two text segments never stand side by side.
    // The separator check in notaFormatProblem relies on this.
    if (out.empty() || out.back().token) out.push_back({false, ""});
    out.back().text += c;
    ++i;
  }
  return std::nullopt;
}

// These are the parts that tell one number from another. The date tokens are left out, so
// {tahun}{bulan} may stand together.
bool isKeyToken(const Segment& segment) {
  return segment.token && (segment.text == "awalan" || segment.text == "perangkat" || segment.text == "urut");
}
// One separator anywhere in the run is enough: "A-" between two tokens separates them.
bool isSeparatingText(const Segment& segment) {
  return !segment.token && segment.text.find_first_of(SEPARATORS) != std::string::npos;
}
std::string shown(const Segment& segment) {
  return segment.token ? "{" + segment.text + "}" : "\"" + segment.text + "\"";
}

// With prefix "TK", slot 3 and counter 42, {awalan}-{perangkat}-{urut} gives "TK-3-00042". The
// counter is padded to five digits but never cut, so 123456 prints in full.
std::string render(const std::vector<Segment>& segments, std::string_view prefix, std::int64_t slot,
                   std::int64_t counter, std::string_view orderDate) {
  // The date is read by position as YYYY-MM-DD. Anything shorter than ten characters gives zeros,
  // which also keeps the substr calls in range.
  std::string year = orderDate.size() >= 10 ? std::string(orderDate.substr(0, 4)) : "0000";
  std::string month = orderDate.size() >= 10 ? std::string(orderDate.substr(5, 2)) : "00";
  std::string day = orderDate.size() >= 10 ? std::string(orderDate.substr(8, 2)) : "00";
  std::string out;
  for (const auto& segment : segments) {
    if (!segment.token)
      out += segment.text;
    else if (segment.text == "awalan")
      out += prefix;
    else if (segment.text == "perangkat")
      out += std::to_string(slot);
    else if (segment.text == "urut")
      out += fmt::format("{:05}", counter);
    else if (segment.text == "tahun")
      out += year;
    else if (segment.text == "thn")
      out += year.substr(2);
    else if (segment.text == "bulan")
      out += month;
    else if (segment.text == "tgl")
      out += day;
  }
  return out;
}

}  // namespace

// Uppercases literal text and lowercases token names, as segmentsOf expects: "
// inv-{Perangkat}-{URUT} " becomes "INV-{perangkat}-{urut}". Blank input gives nullopt, meaning no
// format of its own.
std::optional<std::string> normalizeNotaFormat(std::string_view format) {
  std::string trimmed = trimmedText(format);
  if (trimmed.empty()) return std::nullopt;
  std::string out;
  bool inToken = false;
  for (char c : trimmed) {
    if (c == '{') inToken = true;
    if (c == '}') inToken = false;
    out += static_cast<char>(inToken ? std::tolower(static_cast<unsigned char>(c))
                                     : std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::optional<std::string> notaFormatProblem(std::string_view format) {
  if (characterCount(format) > 80) return "Format nota maksimal 80 karakter";
  std::vector<Segment> segments;
  if (auto problem = segmentsOf(format, segments)) return problem;
  std::vector<std::string> seen;
  for (const auto& segment : segments) {
    if (!segment.token) continue;
    if (std::ranges::find(seen, segment.text) != seen.end())
      return fmt::format("Kode {{{}}} dipakai lebih dari sekali", segment.text);
    seen.push_back(segment.text);
  }
  // Measures a long case: an eight-character prefix, a four-digit slot and an eight-digit counter.
  // All seven tokens take 8+4+8+4+2+2+2 = 30 characters, which leaves 30 for literal text.
  if (render(segments, "XXXXXXXX", 9999, 99999999, "2026-12-31").size() > 60)
    return "Nomor nota dari format ini bisa lebih dari 60 karakter";
  bool hasDevice = std::ranges::find(seen, "perangkat") != seen.end();
  bool hasCounter = std::ranges::find(seen, "urut") != seen.end();
  if (!hasDevice || !hasCounter)
    return "Format nota harus memuat {perangkat} dan {urut} — keduanya yang membuat nomor tidak pernah kembar, juga "
           "saat offline";
  // Without a separator, different devices could print the same number: slot 1 with counter 100001
  // and slot 11 with counter 1 both give "1100001". Each neighbouring pair is checked from both
  // sides, since either one may be the key token.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    const Segment &left = segments[i], &right = segments[i + 1];
    bool leftNeeds = isKeyToken(left) && !isSeparatingText(right);
    bool rightNeeds = isKeyToken(right) && !isSeparatingText(left);
    if (leftNeeds || rightNeeds)
      return fmt::format("Beri tanda pisah (- / . _) di antara {} dan {}", shown(left), shown(right));
  }
  return std::nullopt;
}

std::string formatNota(std::string_view format, std::string_view prefix, std::int64_t slot, std::int64_t counter,
                       std::string_view orderDate) {
  std::vector<Segment> segments;
  // Only a pattern that cannot be split falls back; the other rules of notaFormatProblem are not
  // checked here.
  if (segmentsOf(format, segments)) {  // an unreadable format falls back to the default layout
    // segmentsOf may have added segments before it met the problem, and they would otherwise print
    // ahead of the default layout.
    segments.clear();
    auto unused = segmentsOf(DEFAULT_NOTA_FORMAT, segments);
    (void)unused;
  }
  return render(segments, prefix, slot, counter, orderDate);
}

}  // namespace lumbara
