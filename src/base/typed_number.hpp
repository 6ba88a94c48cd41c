#pragma once
// Numbers as a shop types them, read the Indonesian way: "." groups thousands and "," starts the
// decimals ("1.500" is fifteen hundred, "1,5" one and a half). The page reads typed figures with the
// same rules, so a figure means the same on every screen and in the core.
#include <optional>
#include <string_view>

namespace lumbara {

// The number typed, or none when the text is empty or cannot be read for certain: a dot that does not
// group three digits ("1.5") is refused rather than guessed. A leading "-" is kept; "Rp" and spaces
// are ignored.
std::optional<double> parseTypedNumber(std::string_view text);

}  // namespace lumbara
