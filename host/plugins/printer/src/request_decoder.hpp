#pragma once
// Strict decoding of the printer commands' request records, with messages in the style of a
// typed decoder: `missing field `port``, `invalid value: integer `70000`, expected u16`.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/base64.hpp"
#include "base/error.hpp"
#include "base/json.hpp"

namespace lumbara::printer {

// The request record under the key "payload"; it must be an object.
Result<const Json*> payloadOf(const Json& args, std::string_view recordName);

Result<std::string> textField(const Json& record, std::string_view field);
Result<bool> boolField(const Json& record, std::string_view field);
Result<std::uint16_t> u16Field(const Json& record, std::string_view field);
Result<std::uint32_t> u32Field(const Json& record, std::string_view field);
Result<std::int32_t> i32Field(const Json& record, std::string_view field);

}  // namespace lumbara::printer
