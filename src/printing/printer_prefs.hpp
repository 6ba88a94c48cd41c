#pragma once
// The receipt printers this device knows. They belong to the device, not to the shop: kept in the
// store's local meta (never synchronised), with the printer chosen for the next job in the device's
// local storage.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/records.hpp"
#include "store/replica.hpp"

namespace lumbara {

class KeyValueStorage;

namespace meta {
inline constexpr std::string_view PRINTER_BLUETOOTH = "printerBluetooth";  // receipt printers (any transport)
inline constexpr std::string_view PRINTER_LABEL = "printerLabel";
}  // namespace meta

inline constexpr std::string_view CHOSEN_STRUK_PRINTER_KEY = "lumbara.printer.struk";
inline constexpr std::string_view CHOSEN_LABEL_PRINTER_KEY = "lumbara.printer.label";

struct PrinterProfile {
  std::string address, name;
  bool otomatis = false;
  std::optional<std::int64_t> columns;  // none: the paper's default
  std::string drawer = "off";           // "off", "tunai", "selalu"
  std::int64_t drawerPin = 0;           // 0 is pin 2, 1 is pin 5
  static constexpr std::string_view kRecordName = "PrinterProfile";
  static constexpr auto fields() {
    return std::tuple{field("address", &PrinterProfile::address),     fieldOr("name", &PrinterProfile::name),
                      fieldOr("otomatis", &PrinterProfile::otomatis), field("columns", &PrinterProfile::columns),
                      fieldOr("drawer", &PrinterProfile::drawer),     fieldOr("drawerPin", &PrinterProfile::drawerPin)};
  }
};

// The stored value read leniently: a single object is a list of one, entries without an address or
// with an address already seen are dropped, every field falls back to its default.
std::vector<PrinterProfile> printerListOf(const Json& stored);
// The entries such a list keeps, in order, each with its address and its name as text (for every
// kind of printer list).
void forEachStoredPrinter(const Json& stored,
                          const std::function<void(const Json& entry, std::string address, std::string name)>& visit);

std::vector<PrinterProfile> getPrinterList(ReplicaTx& tx);
void setPrinterList(ReplicaTx& tx, const std::vector<PrinterProfile>& printers);  // empty: the key goes
// Replaces the profile with the same address, else appends it.
void setPrinterPrefs(ReplicaTx& tx, const PrinterProfile& profile);
void removePrinter(ReplicaTx& tx, std::string_view address);

// "struk" or "label"; none when nothing is chosen or the storage cannot be read.
std::optional<std::string> chosenPrinter(KeyValueStorage& storage, std::string_view kind);
Result<void> setChosenPrinter(KeyValueStorage& storage, std::string_view kind, std::string_view address);

std::optional<PrinterProfile> activePrinterOf(const std::vector<PrinterProfile>& printers,
                                              const std::optional<std::string>& chosen);
std::optional<PrinterProfile> drawerPrinterOf(const std::vector<PrinterProfile>& printers,
                                              const std::optional<std::string>& chosen);

// The list after a printer was picked in the settings: an address already saved changes nothing;
// otherwise it is appended when adding (or when nothing is active) and else replaces the active one.
std::vector<PrinterProfile> withPickedPrinter(const std::vector<PrinterProfile>& printers,
                                              const std::optional<std::string>& activeAddress,
                                              const PrinterProfile& picked, bool adding);

// The name people see: the printer's own, else the word "printer".
std::string printerLabelOf(const PrinterProfile& printer);

}  // namespace lumbara
