/*
 * Uploads a picture in two steps: the service is asked for a ticket, then the bytes are put to the
 * address the ticket names. stageUpload drives both as a coroutine and stops at the first failure,
 * with ticketOf checking the ticket before anything is sent. Progress travels the other way, from
 * the exchanging thread through progressReporter to listeners on the loop. The upload id is
 * returned only after the storage has answered with a 2xx status.
 */
#include "net/picture_upload.hpp"

#include <fmt/format.h>

#include "net/api_error.hpp"

namespace lumbara {

namespace {

struct UploadTicket {
  std::string uploadId, url;
  std::vector<std::pair<std::string, std::string>> headers;
  // Zero means the ticket named no limit, and stageUpload then skips the size check.
  std::size_t maxBytes = 0;
};

// Line breaks would start a new header and a zero byte would cut the text short where it is read
// as a C string. Empty text is refused as well, for names and values alike.
bool plainHeaderText(std::string_view text) {
  return !text.empty() && text.find_first_of("\r\n", 0) == std::string_view::npos &&
         text.find('\0') == std::string_view::npos;
}

// The staging answer, read strictly: an address over http(s) and headers that cannot split a request.
std::optional<UploadTicket> ticketOf(const Json& answer) {
  if (!answer.is_object()) return std::nullopt;
  UploadTicket ticket;
  auto text = [&](const char* key) -> std::string {
    auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  ticket.uploadId = text("uploadId");
  ticket.url = text("url");
  if (ticket.uploadId.empty() || !(ticket.url.starts_with("https://") || ticket.url.starts_with("http://")))
    return std::nullopt;
  // A missing, negative or fractional limit leaves maxBytes at zero.
  if (auto max = answer.find("maxBytes"); max != answer.end() && max->is_number_unsigned())
    ticket.maxBytes = max->get<std::size_t>();
  if (auto headers = answer.find("headers"); headers != answer.end() && headers->is_object())
    for (const auto& [name, value] : headers->items()) {
      // One bad header rejects the whole ticket, since a put lacking a header the storage asked
      // for would not be the request it described.
      if (!value.is_string() || !plainHeaderText(name) || !plainHeaderText(value.get<std::string>()))
        return std::nullopt;
      ticket.headers.emplace_back(name, value.get<std::string>());
    }
  return ticket;
}

// Tells the listeners on the loop, once per whole percent. The listeners outlive the put: they belong
// to the core, whose loop runs no task after it stops.
std::function<void(std::uint64_t, std::uint64_t)> progressReporter(EventLoop& loop, UploadProgressListeners& listeners,
                                                                   std::string kind) {
  // Starts at -1 so that 0 percent is reported too. It is held by shared_ptr because copies of the
  // std::function must share one counter.
  auto lastPercent = std::make_shared<std::int64_t>(-1);
  return [&loop, &listeners, kind = std::move(kind), lastPercent](std::uint64_t sent, std::uint64_t total) {
    // The transport calls this only with a total above zero. Of 200 bytes, 2 and 3 both give 1
    // percent, so the second is dropped.
    auto percent = static_cast<std::int64_t>(sent * 100 / total);
    if (percent == *lastPercent) return;
    *lastPercent = percent;
    UploadProgress step{kind, static_cast<std::int64_t>(sent), static_cast<std::int64_t>(total)};
    // Runs on the exchanging thread, so the step is copied into a task for the loop.
    loop.post([&listeners, step] { listeners.notify("[upload]", "a progress listener failed", step); });
  };
}

}  // namespace

std::string uploadRefusedMessage(int status) {
  return fmt::format("Penyimpanan menolak unggahan ({}). Coba lagi.", status);
}

bool acceptedPictureType(std::string_view contentType) {
  return contentType == "image/png" || contentType == "image/jpeg" || contentType == "image/webp" ||
         contentType == "image/gif";
}

Task<Result<std::string>> stageUpload(ApiClient& api, std::string kind, std::string contentType, std::string bytes,
                                      std::string tooLarge, UploadProgressListeners* progress) {
  ApiOptions options;
  options.method = "POST";
  options.body = Json{{"kind", kind}, {"contentType", contentType}};
  ApiResult staged = co_await api.apiResult("/uploads", std::move(options));
  if (!staged.ok) co_return std::unexpected(toError(*staged.error));
  auto ticket = ticketOf(staged.data);
  if (!ticket) co_return fail(ErrorCategory::Invalid, "Jawaban server untuk unggahan tidak dapat dibaca.");
  // Compared before the bytes are moved into the request; a picture of exactly maxBytes still
  // passes.
  if (ticket->maxBytes > 0 && bytes.size() > ticket->maxBytes) co_return fail(ErrorCategory::TooLarge, tooLarge);

  HttpRequest put;
  put.method = "PUT";
  put.url = ticket->url;
  put.headers = ticket->headers;
  put.body = std::move(bytes);
  put.timeoutMs = UPLOAD_PUT_TIMEOUT_MS;
  if (progress) put.uploadProgress = progressReporter(api.loop(), *progress, kind);
  HttpResponse answer = co_await api.exchange(std::move(put));
  // A timeout and a failed connection share the Offline category and differ only in the message.
  if (answer.outcome == HttpResponse::Outcome::TimedOut)
    co_return fail(ErrorCategory::Offline, std::string(UPLOAD_TIMED_OUT));
  if (answer.outcome != HttpResponse::Outcome::Answered)
    co_return fail(ErrorCategory::Offline, std::string(UPLOAD_FAILED));
  if (answer.status < 200 || answer.status > 299)
    co_return fail(ErrorCategory::Rejected, uploadRefusedMessage(answer.status));
  co_return ticket->uploadId;
}

}  // namespace lumbara
