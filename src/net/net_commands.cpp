/*
 * Publishes the network helpers as named commands, each a small lambda that hands its arguments to
 * the function doing the work. The picture and URL commands keep references to the cache and the
 * client, so both must outlive any use of the table, while the error commands depend on their
 * arguments alone.
 */
#include "net/net_commands.hpp"

namespace lumbara {

void registerNetCommands(CommandTable& table, ApiClient& api, PictureCache& pictures) {
  // Registered through onLoop because PictureCache checks its sequence and has no lock of its own.
  table.onLoop("pictureDataUrl", {"url"}, [&pictures](std::string url) { return pictures.dataUrl(url); });
  table.pure("clientPlatform", {}, [] { return std::string(clientPlatform()); });
  table.pure("kindForStatus", {"status"}, [](int status) { return kindForStatus(status); });
  table.pure("retryableForKind", {"kind"}, [](ApiErrorKind kind) { return retryableForKind(kind); });
  table.pure("messageFrom", {"status", "body"}, [](int status, Json body) { return messageFrom(status, body); });
  table.pure("errorFor", {"status", "body"}, [](int status, Json body) { return errorFor(status, body); });
  table.pure("isRetryableError", {"error"}, [](ApiError error) { return isRetryableError(error); });
  table.pure("isOfflineError", {"error"}, [](ApiError error) { return isOfflineError(error); });
  table.pure("apiErrorCode", {"error"}, [](ApiError error) { return apiErrorCode(error); });
  table.pure("apiErrorNumber", {"error", "field"},
             [](ApiError error, std::string field) { return apiErrorNumber(error, field); });
  table.pure("buildUrl", {"path", "query?"},
             [&api](std::string path, std::optional<Json> query) -> Result<std::string> {
               std::vector<std::pair<std::string, Json>> entries;
               // A missing or null query gives no entries, and {"page": 2} gives the single pair
               // "page" and 2. Any other JSON type is refused before a URL is built.
               if (query && !query->is_null()) {
                 if (!query->is_object()) return fail(ErrorCategory::Invalid, "`query`: expected a map");
                 for (const auto& [name, value] : query->items()) entries.emplace_back(name, value);
               }
               return api.buildUrl(path, entries);
             });
}

}  // namespace lumbara
