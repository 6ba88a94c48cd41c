/*
 * Reads typed fields out of a command's JSON and turns a mismatch into an Invalid error with a
 * readable message. payloadOf finds the request record, and the typed readers then take one field
 * each from it. They share one lookup, so a missing field is reported the same way whatever its
 * type, and the integer readers share one range check. Values are not converted between JSON
 * types.
 */
#include "request_decoder.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace lumbara::printer {

namespace {

// The pointer refers into `record` and is valid only while that JSON lives unchanged. A field that
// is present but null is found here and refused later by the caller's type check.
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
  // Numbers stored as floating point are refused even when whole, so 9600.0 does not pass as 9600.
  if (!v.is_number_integer() && !v.is_number_unsigned())
    return fail(ErrorCategory::Invalid, fmt::format("invalid type: {}, expected {}", describeJson(v), typeName));
  // Unsigned values are compared as unsigned, because a huge one read as signed could turn
  // negative and slip under the maximum. For u16, 70000 exceeds 65535 and fails in the first
  // branch; -1 is below 0 and fails in the second.
  bool fits = v.is_number_unsigned()
                  ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())
                  : (v.get<std::int64_t>() >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
                     v.get<std::int64_t>() <= static_cast<std::int64_t>(std::numeric_limits<T>::max()));
  if (!fits)
    return fail(ErrorCategory::Invalid, fmt::format("invalid value: integer `{}`, expected {}", v.dump(), typeName));
  // The range check has passed, so neither cast can change the value.
  return static_cast<T>(v.is_number_unsigned() ? static_cast<std::int64_t>(v.get<std::uint64_t>())
                                               : v.get<std::int64_t>());
}

}  // namespace

// `recordName` appears only in the error text. The result points into `args`, which must outlive
// it.
Result<const Json*> payloadOf(const Json& args, std::string_view recordName) {
  auto payload = field(args, "payload");
  if (!payload) return payload;
  if (!(*payload)->is_object())
    return fail(ErrorCategory::Invalid,
                fmt::format("invalid type: {}, expected struct {}", describeJson(**payload), recordName));
  return payload;
}

// Returns a copy, so the text may outlive the request. An empty string is accepted here; rules
// about content belong to the transports.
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

}  // namespace lumbara::printer
