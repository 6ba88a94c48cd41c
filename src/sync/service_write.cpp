/*
 * Sends a single write to the service and, in writeThenPull, brings the touched tables back
 * through the SyncEngine. The request decides the result: the pull runs only after a success, and
 * its outcome is dropped.
 */
#include "sync/service_write.hpp"

#include "net/api_error.hpp"

namespace lumbara {

// An empty path is refused too. "sales/42-a" passes, while "sales/../x" stops at the first "." and
// "sales?x" at the "?".
bool safeServicePath(std::string_view path) {
  return !path.empty() && path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/-") ==
                              std::string::npos;
}

Task<Result<Json>> sendToService(ApiClient& api, std::string method, std::string path, std::optional<Json> body) {
  ApiOptions options;
  options.method = std::move(method);
  options.body = std::move(body);
  ApiResult answer = co_await api.apiResult(std::move(path), std::move(options));
  if (!answer.ok) co_return std::unexpected(toError(*answer.error));
  co_return answer.data;
}

Task<Result<Json>> writeThenPull(ApiClient& api, SyncEngine& sync, std::string method, std::string path,
                                 std::optional<Json> body, std::string fallback, std::vector<std::string> tables) {
  if (!safeServicePath(path)) co_return fail(ErrorCategory::NotFound, std::move(fallback));
  ApiOptions options;
  options.method = std::move(method);
  options.body = std::move(body);
  ApiResult answer = co_await api.apiResult(std::move(path), std::move(options));
  if (!answer.ok) {
    Error error = toError(*answer.error);
    // Only the text changes; the category and detail from toError stay, so callers can still
    // branch on them.
    error.message = messageForUser(*answer.error, fallback);
    co_return std::unexpected(std::move(error));
  }
  co_await pullTables(sync, std::move(tables));
  co_return answer.data;
}

Task<void> pullTables(SyncEngine& sync, std::vector<std::string> tables) {
  // An empty table list makes pullAfterWrite run a full cycle, push included.
  CycleOutcome ignored = co_await sync.pullAfterWrite(std::move(tables));
  (void)ignored;
}

}  // namespace lumbara
