/*
 * Takes the part of a token between its first two dots, decodes it to text and parses that as a
 * JSON object, from which the read-only flag and the tenant are read. The signature is not looked
 * at. A failure at any stage ends as null claims, which the two readers turn into "not read-only"
 * and "no tenant".
 */
#include "contract/token_claims.hpp"

#include "contract/service_contract.hpp"

namespace lumbara {

std::optional<std::string> decodeBase64Url(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-' || c == '+') return 62;
    if (c == '_' || c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // Four characters carry three bytes; a single one left over holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    // Old bits shift out of the unsigned buffer harmlessly, since only the lowest `bits` are still
    // needed.
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

Json tokenClaims(std::string_view token) {
  auto first = token.find('.');
  if (first == std::string_view::npos) return nullptr;
  auto rest = token.substr(first + 1);
  // Without a second dot, find gives npos and substr takes the whole rest.
  auto payload = rest.substr(0, rest.find('.'));
  auto decoded = decodeBase64Url(payload);
  if (!decoded) return nullptr;
  auto claims = parseJson(*decoded, JsonLimits{64 * 1024, 16});
  if (!claims || !claims->is_object()) return nullptr;
  return std::move(*claims);
}

bool isReadOnlyToken(std::string_view token) {
  Json claims = tokenClaims(token);
  if (boolField(claims, contract::CLAIM_READ_ONLY) == true) return true;
  return nonEmptyText(claims, contract::CLAIM_VIEW_SESSION).has_value();
}

std::optional<std::string> tenantIdFromToken(std::string_view token) {
  return nonEmptyText(tokenClaims(token), contract::CLAIM_TENANT);
}

}  // namespace lumbara
