#include "request_decoder.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace lumbara::printer {

namespace {

Result<const Json*> field(const Json& record, std::string_view name) {
  auto it = record.find(name);
  if (it == record.end()) return fail(ErrorCategory::Invalid, fmt::format("missing field `{}`", name));
  return &*it;
}

template <class T>
Result<T> integerField(const Json& record, std::string_view name, std::string_view typeName) {
  auto value = field(record, name);
  if (!value) return std::unexpected(value.error());
  const Json& v = **value;
  if (!v.is_number_integer() && !v.is_number_unsigned())
    return fail(ErrorCategory::Invalid, fmt::format("invalid type: {}, expected {}", describeJson(v), typeName));
  bool fits = v.is_number_unsigned()
                  ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                  : (v.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                     v.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<T>::max()));
  if (!fits)
    return fail(ErrorCategory::Invalid, fmt::format("invalid value: integer `{}`, expected {}", v.dump(), typeName));
  return static_cast<T>(v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>())
                                               : v.get<std::int64_t>());
}

}  // namespace

Result<const Json*> payloadOf(const Json& args, std::string_view recordName) {
  auto payload = field(args, "payload");
  if (!payload) return payload;
  if (!(*payload)->is_object())
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid type: {}, expected struct {}", describeJson(**payload), recordName));
  return payload;
}

Result<std::string> textField(const Json& record, std::string_view name) {
  auto value = field(record, name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_string())
    return fail(ErrorCategory::Invalid, fmt::format("invalid type: {}, expected a string", describeJson(**value)));
  return (*value)->get<std::string>();
}

Result<bool> boolField(const Json& record, std::string_view name) {
  auto value = field(record, name);
  if (!value) return std::unexpected(value.error());
  if (!(*value)->is_boolean())
    return fail(ErrorCategory::Invalid, fmt::format("invalid type: {}, expected a boolean", describeJson(**value)));
  return (*value)->get<bool>();
}

Result<std::uint16_t> u16Field(const Json& r, std::string_view n) { return integerField<std::uint16_t>(r, n, "u16"); }
Result<std::uint32_t> u32Field(const Json& r, std::string_view n) { return integerField<std::uint32_t>(r, n, "u32"); }
Result<std::int32_t> i32Field(const Json& r, std::string_view n) { return integerField<std::int32_t>(r, n, "i32"); }

Result<std::string> decodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++padding;
        continue;
      }
      if (padding > 0) return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));  // data after padding
      v[k] = value(c);
      if (v[k] < 0) return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));
    }
    unsigned triple = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    // Bits the padding leaves unused must be zero, so each byte string has one spelling.
    if ((padding == 1 && (triple & 0xFF) != 0) || (padding == 2 && (triple & 0xFFFF) != 0))
      return fail(ErrorCategory::Invalid, std::string(BAD_BASE64));
    out.push_back(static_cast<char>(triple >> 16));
    if (padding < 2) out.push_back(static_cast<char>((triple >> 8) & 0xFF));
    if (padding < 1) out.push_back(static_cast<char>(triple & 0xFF));
  }
  return out;
}

}  // namespace lumbara::printer
