#pragma once
// Expected failures travel as values: std::expected<T, Error>. The message is the sentence shown
// to the user (Indonesian where the user sees it); `code` lets callers branch without parsing it.
#include <expected>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace lumbara {

struct Error {
  std::string message;
  std::string code;       // machine-readable kind, e.g. "outstanding_work"; empty when none
  nlohmann::json detail;  // extra fields for the caller, e.g. {"outstanding": 1}

  Error() = default;
  explicit Error(std::string msg, std::string errorCode = {}, nlohmann::json extra = nullptr)
      : message(std::move(msg)), code(std::move(errorCode)), detail(std::move(extra)) {}
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message, std::string code = {},
                                   nlohmann::json detail = nullptr) {
  return std::unexpected(Error(std::move(message), std::move(code), std::move(detail)));
}

}  // namespace lumbara
