#include "printing/printing_commands.hpp"

#include <algorithm>

#include "base/base64.hpp"
#include "contract/tables.hpp"
#include "printing/escpos.hpp"
#include "printing/invoice_shop.hpp"
#include "printing/logo_cache.hpp"
#include "printing/struk.hpp"

namespace lumbara {

void registerPrintingCommands(CommandTable& table, ReplicaStore& store, SessionManager& session) {
  table.onLoop("useInvoiceShop", {}, [&store, &session] {
    SessionState state = session.state();
    std::string tenant = state.session ? state.session->tenantId : std::string();
    std::string name = state.session ? state.session->tokoName : std::string();
    return readOpenReplica(store, [&](ReplicaTx& tx) {
      Json row;
      if (!tenant.empty())
        if (auto stored = tx.get(tables::TENANT_SETTINGS, tenant)) row = *stored;
      return invoiceShopOf(tokoSettingsFromRow(row, tenant, name), tx);
    });
  });
  table.pure("asciiOf", {"text"}, [](std::string text) { return asciiOf(text); });
  table.pure("wrapText", {"text", "width", "indent?"},
             [](std::string text, std::int64_t width, std::optional<std::string> indent) {
               return wrapText(text, static_cast<int>(std::clamp<std::int64_t>(width, -1, 10000)), indent.value_or(""));
             });
  table.pure("twoColumns", {"left", "right", "width"}, [](std::string left, std::string right, std::int64_t width) {
    return twoColumns(left, right, static_cast<int>(std::clamp<std::int64_t>(width, 0, 10000)));
  });
  table.pure("rule", {"width", "solid?"}, [](std::int64_t width, std::optional<bool> solid) {
    return rule(static_cast<int>(std::clamp<std::int64_t>(width, 0, 10000)), solid.value_or(false));
  });
  table.pure("centerText", {"text", "width"}, [](std::string text, std::int64_t width) {
    return centerText(text, static_cast<int>(std::clamp<std::int64_t>(width, 0, 10000)));
  });
  table.pure("lineQtyLabel", {"qty", "unitName?"},
             [](double qty, std::optional<std::string> unit) { return lineQtyLabel(qty, unit); });
  table.pure("formatLongDate", {"day"}, [](std::string day) { return formatLongDate(day); });
  table.pure("formatClock", {"instant"}, [](std::string instant) { return formatClock(instant); });
  table.pure("paymentLabel", {"method"}, [](std::string method) { return paymentLabel(method); });
  table.pure("lineAmountsOf", {"line"}, [](StrukLine line) { return lineAmountsOf(line); });
  table.pure("printedPaymentsOf", {"sale", "shop", "change?"},
             [](StrukSale sale, InvoiceShop shop, std::optional<Rupiah> change) {
               return printedPaymentsOf(sale, shop, change.value_or(0));
             });
  table.pure("strukBytes", {"sale", "paper", "shop", "change?", "columns?"},
             [](StrukSale sale, std::string paper, InvoiceShop shop, std::optional<Rupiah> change,
                std::optional<std::int64_t> columns) {
               return encodeBase64(strukBytes(sale, paper, shop, change.value_or(0), columns));
             });
  table.pure("tandaTerimaBytes", {"slip", "columns"}, [](TandaTerima slip, std::int64_t columns) {
    return encodeBase64(tandaTerimaBytes(slip, static_cast<int>(std::clamp<std::int64_t>(columns, 16, 200))));
  });
  table.pure("testPageBytes", {"paper", "shopName", "columns?"},
             [](std::string paper, std::string shopName, std::optional<std::int64_t> columns) {
               return encodeBase64(testPageBytes(paper, shopName, columns));
             });
  // The builder's operations in order, answered as the document's bytes in Base64.
  table.pure("escPosBytes", {"operations"}, [](std::vector<Json> operations) -> Result<std::string> {
    ASSIGN_OR_RETURN(std::string bytes, escPosOf(operations));
    return encodeBase64(bytes);
  });
  table.onLoop("getLogoCache", {},
               [&store] { return readOpenReplica(store, [](ReplicaTx& tx) { return getLogoCache(tx); }); });
  table.onLoop("setLogoCache", {"logo"},
               [&store](Json logo) { return writeOpenReplica(store, [&](ReplicaTx& tx) { setLogoCache(tx, logo); }); });
  table.onLoop("clearLogoCache", {},
               [&store] { return writeOpenReplica(store, [](ReplicaTx& tx) { clearLogoCache(tx); }); });
}

}  // namespace lumbara
