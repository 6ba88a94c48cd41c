#pragma once
// The settings lists' requests to the service: a method with an optional body, and a failure in the
// sentence the list shows (the service's own, or the list's fallback).
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "net/api_client.hpp"
#include "net/api_error.hpp"

namespace lumbara {

inline ApiOptions adminRequest(std::string method, std::optional<Json> body = std::nullopt) {
  ApiOptions options;
  options.method = std::move(method);
  options.body = std::move(body);
  return options;
}

inline Error adminFailure(const ApiError& error, std::string_view fallback) {
  return Error(categoryForKind(error.kind), messageForUser(error, fallback));
}

}  // namespace lumbara
