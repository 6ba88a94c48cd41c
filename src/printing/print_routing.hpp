#pragma once
// The rules of getting a document to paper: which route a receipt takes, when the cash drawer opens,
// the drawer pulse, and the sentence a printer failure shows. Pure; the router applies them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "contract/policies.hpp"
#include "printing/printer_prefs.hpp"

namespace lumbara {

inline constexpr std::string_view BELUM_ADA_PRINTER = "Belum ada printer. Pilih printer di Pengaturan → Printer.";
inline constexpr std::string_view KERTAS_LEMBAR_DARI_KOMPUTER =
    "Nota A5/A4 dicetak dari komputer. Untuk printer struk pilih 58 atau 80 mm.";
inline constexpr std::string_view DIALOG_CETAK_GAGAL =
    "Dialog cetak tidak terbuka. Coba sekali lagi; bila tetap gagal, perbarui aplikasinya.";
inline constexpr std::string_view PRINTER_TIDAK_MENJAWAB =
    "Printer tidak menjawab. Pastikan printer menyala dan tersambung (Bluetooth, kabel, atau jaringan yang sama).";
inline constexpr std::string_view BUKA_LACI_POLICY = policy::SALE_DRAWER_OPEN;

// This program's platform and the transports it offers.
inline constexpr std::string_view PLATFORM = "desktop-linux";
std::vector<std::string> transportsOf(std::string_view platform);

bool isThermalPaper(std::string_view paper);  // "58mm" or "80mm"

// "device", "sheet", "no-printer" or "sheet-paper".
std::string strukRoute(bool bridgeAvailable, bool dialogAvailable, bool printerSaved, bool thermal);

// Whether a drawer in `mode` opens for a sale with (or without) cash paid.
bool drawerWanted(std::string_view mode, bool hasCash);

std::string drawerKickBytes(const PrinterProfile& printer);
std::string withDrawerKick(const PrinterProfile& printer, std::string_view document);

// A failure as the page got it: a non-blank text as it is, an object's message, else the fallback.
std::string printerErrorMessage(const Json& failure);
std::string printerErrorMessage(const Error& failure);

}  // namespace lumbara
