/*
 * Makes the printing decisions as plain functions of their arguments: platform to transports,
 * settings to route, sale to drawer pulse, failure to sentence. Nothing is stored or sent here, so
 * calls need no order.
 */
#include "printing/print_routing.hpp"

#include "base/text.hpp"
#include "printing/escpos.hpp"

namespace lumbara {

std::vector<std::string> transportsOf(std::string_view platform) {
  if (platform == "android") return {"bluetooth", "usb", "tcp"};
  if (platform.starts_with("desktop-")) return {"tcp", "spool", "serial"};
  return {};
}

bool isThermalPaper(std::string_view paper) { return paper == "58mm" || paper == "80mm"; }

std::string strukRoute(bool bridgeAvailable, bool dialogAvailable, bool printerSaved, bool thermal) {
  // Order decides: without a bridge even thermal paper with a saved printer gets "sheet", and a
  // saved printer beats the dialog for thermal paper alone.
  if (!bridgeAvailable) return "sheet";
  if (thermal && printerSaved) return "device";
  if (dialogAvailable) return "sheet";
  if (thermal) return "no-printer";
  return "sheet-paper";
}

bool drawerWanted(std::string_view mode, bool hasCash) { return mode == "selalu" || (mode == "tunai" && hasCash); }

std::string drawerKickBytes(const PrinterProfile& printer) {
  // A stored pin other than 1 counts as 0.
  return EscPos().drawerKick(printer.drawerPin == 1 ? 1 : 0).bytes();
}

std::string withDrawerKick(const PrinterProfile& printer, std::string_view document) {
  // The pulse leads, so the printer receives it before the receipt's bytes.
  return drawerKickBytes(printer) + std::string(document);
}

std::string printerErrorMessage(const Json& failure) {
  if (failure.is_string() && !trimmedText(failure.get<std::string>()).empty()) return failure.get<std::string>();
  if (failure.is_object())
    if (auto message = failure.find("message");
        message != failure.end() && message->is_string() && !message->get<std::string>().empty())
      return message->get<std::string>();
  return std::string(PRINTER_TIDAK_MENJAWAB);
}

std::string printerErrorMessage(const Error& failure) { return printerErrorMessage(Json(failure.message)); }

}  // namespace lumbara
