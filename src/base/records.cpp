#include "base/records.hpp"

namespace lumbara {

TsDeclarations& TsDeclarations::instance() {
  static TsDeclarations declarations;
  return declarations;
}

bool TsDeclarations::reserve(std::string_view name) {
  std::lock_guard lock(mutex_);
  return declarations_.emplace(std::string(name), std::string()).second;
}

void TsDeclarations::define(std::string_view name, std::string text) {
  std::lock_guard lock(mutex_);
  declarations_[std::string(name)] = std::move(text);
}

std::map<std::string, std::string> TsDeclarations::all() {
  std::lock_guard lock(mutex_);
  return declarations_;
}

}  // namespace lumbara
