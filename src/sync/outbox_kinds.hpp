#pragma once
// What the outbox knows of each kind of event: the areas that write events register their kinds
// (at start-up, before anything is queued), so the outbox and the push name none of them.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "base/json.hpp"

namespace lumbara {

struct OutboxKind {
  std::string kind;
  // The field of the stored event and of its wire form that holds the business record.
  std::string payload;
  // The id of the business record the event creates (its id on the wire); empty when missing.
  // Unset: the `id` of the payload.
  std::function<std::string(const Json& event)> recordId;
  // The payload as the service reads it.
  std::function<Result<Json>(const Json& event)> wire;
  // How the sync sheet names a record of this kind ("Nota 001-0001").
  std::function<std::string(const Json& event)> label;
};

// Registers `kind`, replacing an earlier registration of the same kind.
void registerOutboxKind(OutboxKind kind);
// The registration of `kind`, or null.
std::shared_ptr<const OutboxKind> outboxKind(std::string_view kind);

}  // namespace lumbara
