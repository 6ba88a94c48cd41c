#pragma once
// The bars of a barcode as modules ('1' black, '0' white), for drawing it on a page: EAN-13 by the
// GS1 rules, anything else as Code 128. No quiet zone: the drawing adds it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/records.hpp"

namespace lumbara {

// Start, data, check value and stop (106); none when the text cannot be drawn (empty, or a
// character outside 32–126). Digits only, two or more: code set C (odd length: the first digit in B).
std::optional<std::vector<int>> code128Values(std::string_view text);

struct BarcodeModules {
  std::string type;  // "EAN13" or "128"
  std::string modules;
  static constexpr std::string_view kRecordName = "BarcodeModules";
  static constexpr auto fields() {
    return std::tuple{field("type", &BarcodeModules::type), field("modules", &BarcodeModules::modules)};
  }
};
std::optional<BarcodeModules> barcodeModules(std::string_view code);

}  // namespace lumbara
