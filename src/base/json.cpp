/*
 * Reads outside JSON text in two passes: a flat scan measures nesting and value count, and only
 * text within the limits reaches the parser, which builds the tree. The field readers then look
 * members up without throwing for a missing key or wrong type, answering nullopt, null or an empty
 * array instead. Most of them share the member lookup.
 */
#include "base/json.hpp"

#include <cmath>

#include <fmt/format.h>

namespace lumbara {

namespace {
struct Shape {
  int depth = 0;           // deepest nesting of arrays and objects
  std::size_t values = 1;  // at least the values there are (a comma or an opening starts one more)
};

// The shape of a JSON text, read without parsing it; stops early once past the limits.
Shape shapeOf(std::string_view text, const JsonLimits& limits) {
  Shape shape;
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and brackets behind it stay uncounted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // For `[1,2]` the count starts at 1, the bracket makes it 2 and the comma 3: the array and
      // its two numbers. An empty `[]` counts as 2, one too many.
      ++shape.values;
      // The limit is tested only when a new maximum is reached; with maxDepth 64 the scan ends at
      // the 65th open bracket.
      if (++depth > shape.depth && (shape.depth = depth) > limits.maxDepth) return shape;
    } else if (c == ']' || c == '}') {
      // May go below zero on unbalanced text; the parser refuses such text at the stray bracket.
      --depth;
    } else if (c == ',' && ++shape.values > limits.maxValues) {
      return shape;
    }
  }
  return shape;
}
}  // namespace

Result<Json> parseJson(std::string_view text, const JsonLimits& limits) {
  if (text.size() > limits.maxBytes)
    return fail(ErrorCategory::TooLarge,
                fmt::format("JSON text of {} bytes exceeds {} bytes", text.size(), limits.maxBytes));
  // Must come before the parse, so that text past a limit never costs the memory of its tree.
  Shape shape = shapeOf(text, limits);
  if (shape.depth > limits.maxDepth)
    return fail(ErrorCategory::Invalid, fmt::format("JSON nested deeper than {} levels", limits.maxDepth));
  if (shape.values > limits.maxValues)
    return fail(ErrorCategory::TooLarge, fmt::format("JSON with more than {} values", limits.maxValues));
  // With exceptions off, a syntax error yields a discarded value, which the next line turns into
  // an error result.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return fail(ErrorCategory::Invalid, "unreadable JSON text");
  return value;
}

std::string describeJson(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::string:
      return fmt::format("string {}", value.dump());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

namespace {
// The pointer leads into `object` and lasts only as long as it does. A member that is present but
// null gives a non-null pointer, so callers still check the type.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}
}  // namespace

std::optional<std::string> textField(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// Folds absent, wrongly typed and empty into one answer, where textField still returns "" for an
// empty text.
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
  auto text = textField(object, key);
  if (!text || text->empty()) return std::nullopt;
  return text;
}

std::optional<std::int64_t> wholeNumber(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Below 2^53 a double holds each whole number exactly and the cast cannot overflow: 3.0 gives
    // 3, while 3.5 fails the floor test.
    if (std::isfinite(d) && std::floor(d) == d && std::fabs(d) < 9.007199254740992e15)
      return static_cast<std::int64_t>(d);
  }
  return std::nullopt;
}

std::optional<std::int64_t> integerField(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value) return std::nullopt;
  return wholeNumber(*value);
}

// Integers are accepted too and converted, so 3 reads as 3.0.
std::optional<double> numberField(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_number()) return std::nullopt;
  double d = value->get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

std::optional<bool> boolField(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

Json pickFields(const Json& object, std::initializer_list<const char*> names) {
  Json out = Json::object();
  // The contains test has to come first: operator[] on a const object requires the key to exist.
  for (const char* name : names) out[name] = object.is_object() && object.contains(name) ? object[name] : Json();
  return out;
}

Json arrayField(const Json& object, std::string_view key) {
  if (!object.is_object()) return Json::array();
  auto found = object.find(key);
  // Answers a copy, so the result does not depend on `object` staying alive.
  return found != object.end() && found->is_array() ? *found : Json::array();
}

}  // namespace lumbara
