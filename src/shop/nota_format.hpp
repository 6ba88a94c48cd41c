#pragma once
// A shop's own receipt-number layout: tokens in braces ({awalan}, {perangkat}, {urut}, {tahun},
// {thn}, {bulan}, {tgl}) between upper-case letters and the separators - / . _. The device and
// counter tokens must be there and set apart, so numbers stay unique across devices offline.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumbara {

inline constexpr std::string_view DEFAULT_NOTA_FORMAT = "{awalan}-{perangkat}-{urut}";

// Blank → none; token names lower-cased, all other text upper-cased.
std::optional<std::string> normalizeNotaFormat(std::string_view format);
// The first problem of a format, or nullopt.
std::optional<std::string> notaFormatProblem(std::string_view format);
// The number for a sale: the counter padded to 5 digits (never cut), the date parts from orderDate.
std::string formatNota(std::string_view format, std::string_view prefix, std::int64_t slot, std::int64_t counter,
                       std::string_view orderDate);

}  // namespace lumbara
