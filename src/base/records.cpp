/*
 * Holds the untemplated half of the record codecs: error texts, field access and the registry of
 * TypeScript declarations. The codecs extend a path with join and indexPath as they descend, and
 * the error builders quote that path. The registry is one shared map behind a mutex, filled by
 * reserve and then define.
 */
#include "base/records.hpp"

namespace lumbara {

namespace json_detail {

// An empty path means the root value, which has no name to quote, so the prefix is left out.
std::unexpected<Error> typeError(std::string_view path, const Json& value, std::string_view expected) {
  std::string where = path.empty() ? std::string() : fmt::format("`{}`: ", path);
  return fail(ErrorCategory::Invalid,
              fmt::format("{}invalid type: {}, expected {}", where, describeJson(value), expected));
}

std::string join(std::string_view path, std::string_view name) {
  return path.empty() ? std::string(name) : fmt::format("{}.{}", path, name);
}

std::string indexPath(std::string_view path, std::size_t index) { return fmt::format("{}[{}]", path, index); }

// The path here is that of the enclosing object; the absent field is named separately.
Error missingField(std::string_view path, std::string_view name) {
  std::string where = path.empty() ? std::string() : fmt::format("`{}`: ", path);
  return Error(ErrorCategory::Invalid, fmt::format("{}missing field `{}`", where, name));
}

std::unexpected<Error> outOfRange(std::string_view path, std::int64_t value) {
  return fail(ErrorCategory::Invalid, fmt::format("`{}`: integer `{}` out of range", path, value));
}

std::unexpected<Error> notOneOf(std::string_view path, const Json& value, const std::vector<std::string_view>& names) {
  std::string expected = "one of";
  for (auto name : names) expected += fmt::format(" `{}`", name);
  return typeError(path, value, expected);
}

// The pointer refers into `object` and is valid only while that object lives and is not changed.
// Null means absent, which differs from a field present with a JSON null.
const Json* findField(const Json& object, std::string_view name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

void setField(Json& object, std::string_view name, Json value) { object[std::string(name)] = std::move(value); }

void appendTsField(std::string& text, std::string_view name, const std::string& type) {
  text += fmt::format("  {}: {};\n", name, type);
}

std::string tsUnion(std::string_view name, const std::vector<std::string_view>& labels) {
  std::string text = "export type " + std::string(name) + " =";
  for (auto label : labels) text += fmt::format(" | \"{}\"", label);
  return text + ";";
}

}  // namespace json_detail

TsDeclarations& TsDeclarations::instance() {
  static TsDeclarations declarations;
  return declarations;
}

bool TsDeclarations::reserve(std::string_view name) {
  std::lock_guard lock(mutex_);
  // emplace leaves an existing entry alone and reports false, so only the first caller goes on to
  // describe the record. Until define runs, the entry is an empty text.
  return declarations_.emplace(std::string(name), std::string()).second;
}

void TsDeclarations::define(std::string_view name, std::string text) {
  std::lock_guard lock(mutex_);
  // Overwrites the placeholder, or an equal text when an enumeration is described again.
  declarations_[std::string(name)] = std::move(text);
}

std::map<std::string, std::string> TsDeclarations::all() {
  std::lock_guard lock(mutex_);
  // Returns a copy made under the lock, so callers can read it while others add declarations.
  return declarations_;
}

}  // namespace lumbara
