#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lumbara {

using Json = nlohmann::json;

// Parses a JSON text; anything unreadable answers nullopt (never throws).
std::optional<Json> parseJson(std::string_view text);

// The member `key` of an object when it is a non-empty text.
std::optional<std::string> nonEmptyText(const Json& object, std::string_view key);

// The member `key` of an object when it is an integer (a number with no fraction).
std::optional<std::int64_t> integerField(const Json& object, std::string_view key);

}  // namespace lumbara
