#pragma once
// The replica's `meta` table: key → text. This file gives raw access and the tenant pin; each area
// keeps its own keys and typed accessors beside its code (pull state in sync/, the receipt counter
// in selling/, the device credential in device/ …). Every accessor runs inside the caller's
// transaction, so bookkeeping commits with the rows it belongs to (a receipt number with its sale).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"
#include "store/replica.hpp"

namespace lumbara {

namespace meta {
inline constexpr std::string_view TENANT_ID = "tenantId";
}  // namespace meta

std::optional<std::string> readRaw(ReplicaTx& tx, std::string_view key);
void writeRaw(ReplicaTx& tx, std::string_view key, std::string_view value);
void clearRaw(ReplicaTx& tx, std::initializer_list<std::string_view> keys);
// Every key that begins with `prefix` (case and all).
void clearRawPrefix(ReplicaTx& tx, std::string_view prefix);
// Parsed value, or null when absent; an unreadable value is discarded with a warning.
Json readJSON(ReplicaTx& tx, std::string_view key);
void writeJSON(ReplicaTx& tx, std::string_view key, const Json& value);
// A stored decimal integer, or nullopt.
std::optional<std::int64_t> readInt(ReplicaTx& tx, std::string_view key);
// A stored flag written as `yes` or `no`; anything else → nullopt.
std::optional<bool> readFlag(ReplicaTx& tx, std::string_view key, std::string_view yes, std::string_view no);

// The tenant this database is pinned to.
std::optional<std::string> getTenantPin(ReplicaTx& tx);
void setTenantPin(ReplicaTx& tx, std::string_view tenantId);

}  // namespace lumbara
