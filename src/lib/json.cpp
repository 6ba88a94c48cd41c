/*
 * Reads JSON and picks typed members out of it, answering nullopt instead of throwing when the
 * text or a member does not fit.
 */
#include "lib/json.hpp"

#include <cmath>

namespace lumbara {

std::optional<Json> parseJson(std::string_view text) {
  // With exceptions off, a syntax error yields a discarded value, which is different from a valid
  // JSON null.
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<std::string> nonEmptyText(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const auto& text = it->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::int64_t> integerField(const Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  // Whole numbers written as floats count too: 3.0 gives 3, while 3.5 gives nullopt. The size
  // limit keeps the cast within the range of int64.
  if (it->is_number_float()) {
    double value = it->get<double>();
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9.007199254740992e15)
      return static_cast<std::int64_t>(value);
  }
  return std::nullopt;
}

}  // namespace lumbara
