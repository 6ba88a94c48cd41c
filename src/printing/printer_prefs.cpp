/*
 * Reads and writes the list of receipt printers under one key of the replica's meta, and picks
 * from it the printer for a job or for the cash drawer. Stored JSON comes in through
 * forEachStoredPrinter, which filters it, and printerListOf, which turns what is left into
 * profiles; edits read the whole list, change it in memory and write it back through the same
 * transaction. The chosen address is kept apart, in the key-value storage, so it can name a
 * printer that has left the list.
 */
#include "printing/printer_prefs.hpp"

#include <set>

#include "device/device_storage.hpp"
#include "store/replica_meta.hpp"

namespace lumbara {

namespace {

// Every kind other than "label" uses the struk key.
std::string_view chosenKey(std::string_view kind) {
  return kind == "label" ? CHOSEN_LABEL_PRINTER_KEY : CHOSEN_STRUK_PRINTER_KEY;
}

Json storedForm(const PrinterProfile& printer) {
  Json entry = toJson(printer);
  // An unset width leaves no key behind, so its absence keeps meaning the paper's default.
  if (!printer.columns) entry.erase("columns");
  return entry;
}

}  // namespace

void forEachStoredPrinter(const Json& stored,
                          const std::function<void(const Json& entry, std::string address, std::string name)>& visit) {
  Json entries = stored.is_object() ? Json::array({stored}) : stored;
  if (!entries.is_array()) return;
  std::set<std::string> seen;
  for (const Json& entry : entries) {
    if (!entry.is_object()) continue;
    auto address = entry.find("address");
    if (address == entry.end() || !address->is_string() || address->get<std::string>().empty()) continue;
    // The first entry with an address wins, even when a later one carries different settings.
    if (!seen.insert(address->get<std::string>()).second) continue;
    std::string name;
    // A name stored as the number 58 becomes the text "58"; a missing or null one stays empty,
    // which printerLabelOf shows as "printer".
    if (auto shown = entry.find("name"); shown != entry.end() && !shown->is_null())
      name = shown->is_string() ? shown->get<std::string>() : shown->dump();
    visit(entry, address->get<std::string>(), std::move(name));
  }
}

std::vector<PrinterProfile> printerListOf(const Json& stored) {
  std::vector<PrinterProfile> printers;
  forEachStoredPrinter(stored, [&](const Json& entry, std::string address, std::string name) {
    PrinterProfile printer;
    printer.address = std::move(address);
    printer.name = std::move(name);
    if (auto otomatis = entry.find("otomatis"); otomatis != entry.end()) printer.otomatis = *otomatis == true;
    // A fraction is cut off, so 32.9 gives 32 columns; text such as "32" leaves the width unset.
    if (auto columns = entry.find("columns"); columns != entry.end() && columns->is_number())
      printer.columns = static_cast<std::int64_t>(columns->get<double>());
    if (auto drawer = entry.find("drawer"); drawer != entry.end() && (*drawer == "tunai" || *drawer == "selalu"))
      printer.drawer = drawer->get<std::string>();
    if (auto pin = entry.find("drawerPin"); pin != entry.end() && pin->is_number() && pin->get<double>() == 1)
      printer.drawerPin = 1;
    printers.push_back(std::move(printer));
  });
  return printers;
}

std::vector<PrinterProfile> getPrinterList(ReplicaTx& tx) {
  return printerListOf(readJSON(tx, meta::PRINTER_BLUETOOTH));
}

void setPrinterList(ReplicaTx& tx, const std::vector<PrinterProfile>& printers) {
  if (printers.empty()) {
    clearRaw(tx, {meta::PRINTER_BLUETOOTH});
    return;
  }
  Json list = Json::array();
  for (const auto& printer : printers) list.push_back(storedForm(printer));
  writeJSON(tx, meta::PRINTER_BLUETOOTH, list);
}

void setPrinterPrefs(ReplicaTx& tx, const PrinterProfile& profile) {
  auto printers = getPrinterList(tx);
  auto same =
      std::find_if(printers.begin(), printers.end(), [&](const auto& p) { return p.address == profile.address; });
  // Replacing in place keeps the printer's position, which matters because activePrinterOf falls
  // back to the front of the list.
  if (same != printers.end())
    *same = profile;
  else
    printers.push_back(profile);
  setPrinterList(tx, printers);
}

// The chosen address is not touched here; if it named this printer, activePrinterOf moves on to
// the first one left.
void removePrinter(ReplicaTx& tx, std::string_view address) {
  auto printers = getPrinterList(tx);
  std::erase_if(printers, [&](const auto& p) { return p.address == address; });
  setPrinterList(tx, printers);
}

std::optional<std::string> chosenPrinter(KeyValueStorage& storage, std::string_view kind) {
  auto chosen = storage.getItem(chosenKey(kind));
  if (chosen && chosen->empty()) return std::nullopt;
  return chosen;
}

Result<void> setChosenPrinter(KeyValueStorage& storage, std::string_view kind, std::string_view address) {
  if (address.empty()) {
    storage.removeItem(chosenKey(kind));
    return {};
  }
  return storage.setItem(chosenKey(kind), address);
}

std::optional<PrinterProfile> activePrinterOf(const std::vector<PrinterProfile>& printers,
                                              const std::optional<std::string>& chosen) {
  if (chosen)
    for (const auto& printer : printers)
      if (printer.address == *chosen) return printer;
  if (printers.empty()) return std::nullopt;
  return printers.front();
}

std::optional<PrinterProfile> drawerPrinterOf(const std::vector<PrinterProfile>& printers,
                                              const std::optional<std::string>& chosen) {
  auto active = activePrinterOf(printers, chosen);
  // The printer in use has priority, then list order decides: with A chosen but "off" and B set to
  // "tunai", B is returned. Whether "tunai" applies to a given sale is not decided here.
  if (active && active->drawer != "off") return active;
  for (const auto& printer : printers)
    if (printer.drawer != "off") return printer;
  return std::nullopt;
}

std::vector<PrinterProfile> withPickedPrinter(const std::vector<PrinterProfile>& printers,
                                              const std::optional<std::string>& activeAddress,
                                              const PrinterProfile& picked, bool adding) {
  // The saved entry wins over the picked one, so its width and drawer settings survive a second
  // pick.
  for (const auto& printer : printers)
    if (printer.address == picked.address) return printers;
  std::vector<PrinterProfile> next = printers;
  // The search runs on the copy because the match is overwritten in place; an unknown address ends
  // at end() and so appends.
  auto active = activeAddress
                    ? std::find_if(next.begin(), next.end(), [&](const auto& p) { return p.address == *activeAddress; })
                    : next.end();
  if (adding || active == next.end())
    next.push_back(picked);
  else
    *active = picked;
  return next;
}

std::string printerLabelOf(const PrinterProfile& printer) { return printer.name.empty() ? "printer" : printer.name; }

}  // namespace lumbara
