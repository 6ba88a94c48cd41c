/*
 * Keeps the process-wide list of push handlers and offers the shared outcomes and checks they use.
 * Registration and lookup go through one mutex, and callers receive shared pointers to constant
 * handlers, so a handler in use outlives its replacement.
 */
#include "sync/push_handlers.hpp"

#include <mutex>
#include <vector>

namespace lumbara::service {

namespace {

struct Registry {
  std::mutex mutex;
  std::vector<std::shared_ptr<const PushHandler>> handlers;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

PushOutcome accepted() { return {"accepted", "", ""}; }
PushOutcome unchanged() { return {"accepted", "unchanged", ""}; }
PushOutcome rejected(std::string reason, std::string message) {
  return {"rejected", std::move(reason), std::move(message)};
}
PushOutcome saleNotYetHere() {
  return {"retry", "sale_not_found", "Nota belum sampai di server; catatan ini dikirim lagi otomatis."};
}

void registerPushHandler(PushHandler handler) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto made = std::make_shared<const PushHandler>(std::move(handler));
  // A replacement takes the old handler's place, so the registration order that pushHandlers
  // returns does not change.
  for (auto& known : r.handlers)
    if (known->kind == made->kind) {
      known = made;
      return;
    }
  r.handlers.push_back(std::move(made));
}

std::shared_ptr<const PushHandler> pushHandler(std::string_view kind) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  for (const auto& known : r.handlers)
    if (known->kind == kind) return known;
  return nullptr;
}

std::vector<std::shared_ptr<const PushHandler>> pushHandlers() {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Copied under the lock, so callers can walk the list without holding the mutex.
  return r.handlers;
}

bool isText(const Json& value) { return value.is_string() && !value.get_ref<const std::string&>().empty(); }

// Returns the first problem found, or nullopt when the list is acceptable; an empty list passes if
// `held` is not negative.
std::optional<std::string> paymentsProblem(const Json& payments, Rupiah held) {
  if (!payments.is_array()) return "Daftar pembayaran tidak terbaca";
  for (const auto& payment : payments) {
    if (!payment.is_object() || !payment.value("amount", Json()).is_number_integer())
      return "Jumlah pembayaran harus rupiah bulat";
    const Json& kind = payment.value("kind", Json("PAYMENT"));
    Rupiah amount = payment["amount"].get<Rupiah>();
    if (kind == "PAYMENT" ? amount < 0 : kind == "REFUND" ? amount > 0 : true)
      return "Jenis atau tanda jumlah pembayaran tidak sah";
    held += amount;
  }
  // Checked after the whole list, so order does not matter: 50000 held with -60000 and then 10000
  // ends at 0 and passes.
  if (held < 0) return "Pengembalian uang melebihi yang sudah dibayar";
  return std::nullopt;
}

}  // namespace lumbara::service
