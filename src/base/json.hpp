#pragma once
// JSON at the edges: one reader for every text that comes from outside (service bodies, bridge
// requests, stored rows), with a size and a nesting limit, and the few field readers business code
// needs before it turns a value into a typed record (records.hpp).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"

namespace lumbara {

using Json = nlohmann::json;

struct JsonLimits {
  std::size_t maxBytes = 64 * 1024 * 1024;
  int maxDepth = 64;                                     // deeper values would make copies recurse too far
  std::size_t maxValues = static_cast<std::size_t>(-1);  // each costs far more in memory than in text
};

// Parses a JSON text within the limits: Invalid for unreadable or too deeply nested text, TooLarge
// past maxBytes. Never throws.
Result<Json> parseJson(std::string_view text, const JsonLimits& limits = {});

// How a typed decoder names a value it did not expect: "string \"x\"", "integer `3`", "map" …
std::string describeJson(const Json& value);

// Member readers for objects (a non-object answers nullopt).
std::optional<std::string> textField(const Json& object, std::string_view key);
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key);
// A number with no fraction that fits in 53 bits.
std::optional<std::int64_t> integerField(const Json& object, std::string_view key);
std::optional<double> numberField(const Json& object, std::string_view key);
std::optional<bool> boolField(const Json& object, std::string_view key);

// The named members of `object`, absent ones (or all, for a non-object) as null.
Json pickFields(const Json& object, std::initializer_list<const char*> names);
// The array member `key`, or an empty array.
Json arrayField(const Json& object, std::string_view key);

// A JSON value as a whole integer, when it is one.
std::optional<std::int64_t> wholeNumber(const Json& value);

}  // namespace lumbara
