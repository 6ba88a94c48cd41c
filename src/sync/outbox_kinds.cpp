/*
 * A process-wide map from kind name to its handling, guarded by one mutex. Lookups hand out shared
 * pointers to const entries, so one already fetched stays valid after a later registration
 * replaces it.
 */
#include "sync/outbox_kinds.hpp"

#include <map>
#include <mutex>

namespace lumbara {

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<const OutboxKind>, std::less<>> kinds;
};

Registry& registry() {
  static Registry instance;
  return instance;
}

}  // namespace

void registerOutboxKind(OutboxKind kind) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Copied first, since the next line moves `kind` away.
  std::string name = kind.kind;
  r.kinds[name] = std::make_shared<const OutboxKind>(std::move(kind));
}

std::shared_ptr<const OutboxKind> outboxKind(std::string_view kind) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto found = r.kinds.find(kind);
  return found == r.kinds.end() ? nullptr : found->second;
}

}  // namespace lumbara
