#pragma once
// The shape of every online write: one request to the service, then a pull of the tables it
// touched. Nothing changes on the device until that pull; a refusal carries the service's message.
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"
#include "sync/sync_engine.hpp"

namespace lumbara {

// A path built from stored ids: letters, digits, "-" and "/" only, so no id can change where a
// request goes.
bool safeServicePath(std::string_view path);

Task<Result<Json>> sendToService(ApiClient& api, std::string method, std::string path, std::optional<Json> body);
// One write, then the pull of the tables it touched. A refusal reads the service's message, the
// connection's ("… periksa koneksi."), or `fallback`; an unsafe path is refused before sending.
Task<Result<Json>> writeThenPull(ApiClient& api, SyncEngine& sync, std::string method, std::string path,
                                 std::optional<Json> body, std::string fallback, std::vector<std::string> tables);
// A failed pull only waits for the next cycle: the write itself has succeeded.
Task<void> pullTables(SyncEngine& sync, std::vector<std::string> tables);

}  // namespace lumbara
