#pragma once
// Typed records and their JSON form, written once per record.
//
// A record lists its fields under the names they carry in JSON (the names the rest of the system
// uses for them) and gets strict decoding, encoding and a TypeScript description for free:
//
//   struct PullWindow {
//     std::int64_t days = 0;
//     std::string from;
//     static constexpr std::string_view kRecordName = "PullWindow";
//     static constexpr auto fields() {
//       return std::tuple{field("days", &PullWindow::days), field("from", &PullWindow::from)};
//     }
//   };
//
//   Json json = toJson(window);
//   Result<PullWindow> back = fromJson<PullWindow>(json);
//
// Decoding is strict: a missing field (unless optional or declared with fieldOr) or a value of the
// wrong type is an Invalid error naming the field, e.g. "`device.slot`: invalid type: string "3",
// expected an integer". Unknown fields are ignored. std::optional fields encode as null.
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "base/error.hpp"
#include "base/json.hpp"

namespace lumbara {

template <class T, class M>
struct FieldSpec {
  std::string_view name;
  M T::*member;
  bool keepDefaultWhenAbsent = false;
};

// A field that must be present unless its type is std::optional.
template <class T, class M>
constexpr FieldSpec<T, M> field(std::string_view name, M T::*member) {
  return {name, member, false};
}
// A field that keeps the member's default value when absent or null.
template <class T, class M>
constexpr FieldSpec<T, M> fieldOr(std::string_view name, M T::*member) {
  return {name, member, true};
}

template <class T>
concept Record = requires {
  { T::kRecordName } -> std::convertible_to<std::string_view>;
  T::fields();
};

// Enumerations stored as texts list their names once:
//   template <> struct EnumNames<PaymentMethod> { static constexpr std::array values{
//     std::pair{PaymentMethod::Cash, "CASH"}, …}; static constexpr std::string_view kName = "PaymentMethod"; };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
  EnumNames<E>::values;
  EnumNames<E>::kName;
};

// TypeScript descriptions of records, collected as records are named (for the generated client).
class TsDeclarations {
 public:
  static TsDeclarations& instance();
  // Keeps a place for `name`; answers whether it was free.
  bool reserve(std::string_view name);
  void define(std::string_view name, std::string text);
  std::map<std::string, std::string> all();

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> declarations_;
};

template <class T>
struct JsonCodec;

template <class T>
Json toJson(const T& value) {
  return JsonCodec<T>::encode(value);
}

template <class T>
Result<T> fromJson(const Json& value, std::string_view path = {}) {
  return JsonCodec<T>::decode(value, path);
}

template <class T>
std::string tsTypeOf() {
  return JsonCodec<T>::tsType();
}

namespace json_detail {
// Out of line, so that every field of every record does not expand its own copy.
std::unexpected<Error> typeError(std::string_view path, const Json& value, std::string_view expected);
std::string join(std::string_view path, std::string_view name);
std::string indexPath(std::string_view path, std::size_t index);
Error missingField(std::string_view path, std::string_view name);
std::unexpected<Error> outOfRange(std::string_view path, std::int64_t value);
std::unexpected<Error> notOneOf(std::string_view path, const Json& value, const std::vector<std::string_view>& names);
void appendTsField(std::string& text, std::string_view name, const std::string& type);
// Field access without the JSON library's overload sets, which cost compile time at every field.
const Json* findField(const Json& object, std::string_view name);
void setField(Json& object, std::string_view name, Json value);
std::string tsUnion(std::string_view name, const std::vector<std::string_view>& labels);
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace json_detail

template <>
struct JsonCodec<bool> {
  static Json encode(bool value) { return value; }
  static Result<bool> decode(const Json& value, std::string_view path) {
    if (!value.is_boolean()) return json_detail::typeError(path, value, "a boolean");
    return value.get<bool>();
  }
  static std::string tsType() { return "boolean"; }
};

template <std::integral T>
requires(!std::same_as<T, bool>) struct JsonCodec<T> {
  static Json encode(T value) { return static_cast<std::int64_t>(value); }
  static Result<T> decode(const Json& value, std::string_view path) {
    auto whole = wholeNumber(value);
    if (!whole) return json_detail::typeError(path, value, "an integer");
    if (*whole < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
        (*whole > 0 && static_cast<std::uint64_t>(*whole) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
      return json_detail::outOfRange(path, *whole);
    return static_cast<T>(*whole);
  }
  static std::string tsType() { return "number"; }
};

template <>
struct JsonCodec<double> {
  static Json encode(double value) { return value; }
  static Result<double> decode(const Json& value, std::string_view path) {
    if (!value.is_number()) return json_detail::typeError(path, value, "a number");
    return value.get<double>();
  }
  static std::string tsType() { return "number"; }
};

template <>
struct JsonCodec<std::string> {
  static Json encode(const std::string& value) { return value; }
  static Result<std::string> decode(const Json& value, std::string_view path) {
    if (!value.is_string()) return json_detail::typeError(path, value, "a string");
    return value.get<std::string>();
  }
  static std::string tsType() { return "string"; }
};

template <>
struct JsonCodec<Json> {
  static Json encode(const Json& value) { return value; }
  static Result<Json> decode(const Json& value, std::string_view) { return value; }
  static std::string tsType() { return "unknown"; }
};

template <class T>
struct JsonCodec<std::optional<T>> {
  static Json encode(const std::optional<T>& value) { return value ? toJson(*value) : Json(); }
  static Result<std::optional<T>> decode(const Json& value, std::string_view path) {
    if (value.is_null()) return std::optional<T>();
    ASSIGN_OR_RETURN(T inner, fromJson<T>(value, path));
    return std::optional<T>(std::move(inner));
  }
  static std::string tsType() { return tsTypeOf<T>() + " | null"; }
};

template <class T>
struct JsonCodec<std::vector<T>> {
  static Json encode(const std::vector<T>& values) {
    Json out = Json::array();
    for (const auto& value : values) out.push_back(toJson(value));
    return out;
  }
  static Result<std::vector<T>> decode(const Json& value, std::string_view path) {
    if (!value.is_array()) return json_detail::typeError(path, value, "a sequence");
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      ASSIGN_OR_RETURN(T item, fromJson<T>(value[i], json_detail::indexPath(path, i)));
      out.push_back(std::move(item));
    }
    return out;
  }
  static std::string tsType() {
    std::string inner = tsTypeOf<T>();
    return inner.find(' ') == std::string::npos ? inner + "[]" : "(" + inner + ")[]";
  }
};

template <class T>
struct JsonCodec<std::map<std::string, T, std::less<>>> {
  using Map = std::map<std::string, T, std::less<>>;
  static Json encode(const Map& values) {
    Json out = Json::object();
    for (const auto& [key, value] : values) out[key] = toJson(value);
    return out;
  }
  static Result<Map> decode(const Json& value, std::string_view path) {
    if (!value.is_object()) return json_detail::typeError(path, value, "a map");
    Map out;
    for (const auto& [key, item] : value.items()) {
      ASSIGN_OR_RETURN(T decoded, fromJson<T>(item, json_detail::join(path, key)));
      out.emplace(key, std::move(decoded));
    }
    return out;
  }
  static std::string tsType() { return "Record<string, " + tsTypeOf<T>() + ">"; }
};

template <NamedEnum E>
struct JsonCodec<E> {
  static Json encode(E value) {
    for (const auto& [e, name] : EnumNames<E>::values)
      if (e == value) return std::string(name);
    return nullptr;
  }
  static Result<E> decode(const Json& value, std::string_view path) {
    if (value.is_string())
      for (const auto& [e, name] : EnumNames<E>::values)
        if (value.get_ref<const std::string&>() == name) return e;
    return json_detail::notOneOf(path, value, names());
  }
  static std::string tsType() {
    std::string name(EnumNames<E>::kName);
    TsDeclarations::instance().define(name, json_detail::tsUnion(name, names()));
    return name;
  }

 private:
  static std::vector<std::string_view> names() {
    std::vector<std::string_view> list;
    for (const auto& [e, name] : EnumNames<E>::values) list.push_back(name);
    return list;
  }
};

template <Record T>
struct JsonCodec<T> {
  static Json encode(const T& record) {
    Json out = Json::object();
    std::apply(
        [&](const auto&... specs) { (json_detail::setField(out, specs.name, toJson(record.*(specs.member))), ...); },
        T::fields());
    return out;
  }

  static Result<T> decode(const Json& value, std::string_view path) {
    if (!value.is_object()) return json_detail::typeError(path, value, "struct " + std::string(T::kRecordName));
    T record{};
    std::optional<Error> failure;
    auto readOne = [&](const auto& spec) {
      if (failure) return;
      using Member = std::remove_cvref_t<decltype(record.*(spec.member))>;
      const Json* it = json_detail::findField(value, spec.name);
      if (it == nullptr || (spec.keepDefaultWhenAbsent && it->is_null())) {
        if (spec.keepDefaultWhenAbsent || json_detail::IsOptional<Member>::value) return;
        failure = json_detail::missingField(path, spec.name);
        return;
      }
      auto decoded = fromJson<Member>(*it, json_detail::join(path, spec.name));
      if (!decoded)
        failure = std::move(decoded).error();
      else
        record.*(spec.member) = std::move(*decoded);
    };
    std::apply([&](const auto&... specs) { (readOne(specs), ...); }, T::fields());
    if (failure) return std::unexpected(std::move(*failure));
    return record;
  }

  static std::string tsType() {
    std::string name(T::kRecordName);
    static std::once_flag described;
    std::call_once(described, [&] {
      // Declared first so that records naming each other do not recurse.
      if (!TsDeclarations::instance().reserve(name)) return;
      std::string text = "export interface " + name + " {\n";
      std::apply(
          [&](const auto&... specs) {
            (json_detail::appendTsField(text, specs.name,
                                        tsTypeOf<std::remove_cvref_t<decltype(std::declval<T&>().*(specs.member))>>()),
             ...);
          },
          T::fields());
      TsDeclarations::instance().define(name, text + "}");
    });
    return name;
  }
};

}  // namespace lumbara
