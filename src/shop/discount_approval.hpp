#pragma once
// The discount password from the counter and the settings: a sale with a discount given under the
// shop's password is approved by the service first (online only), bound to the sale's id and the
// amount; the owner sets or removes the password. The password itself never stays on the device.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/error.hpp"
#include "base/money.hpp"
#include "base/records.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

inline constexpr std::string_view DISCOUNT_NEEDS_CONNECTION =
    "Perlu koneksi internet untuk diskon dengan kata sandi. Hapus diskonnya untuk menyimpan.";
inline constexpr std::string_view SERVICE_NOT_REACHED = "Tidak dapat menghubungi server. Coba lagi.";

struct DiscountApproval {
  std::string saleId;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "DiscountApproval";
  static constexpr auto fields() {
    return std::tuple{field("saleId", &DiscountApproval::saleId), field("amount", &DiscountApproval::amount)};
  }
};

// "Minimal 4 karakter" unless the text has four characters and is not only spaces.
std::optional<std::string> discountPasswordProblem(std::string_view password);

Task<Result<DiscountApproval>> approveDiscount(ApiClient& api, SyncEngine& sync, std::string saleId, Rupiah amount,
                                               std::string password);
// A password sets it, null removes it; then the settings row is pulled.
Task<Result<void>> saveDiscountPassword(ApiClient& api, SyncEngine& sync, std::optional<std::string> password);

}  // namespace lumbara
