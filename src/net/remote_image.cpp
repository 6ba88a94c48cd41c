/*
 * Fetches pictures and turns them into data URLs, with a memory cache in front.
 * PictureCache::dataUrl answers from its map when it can; otherwise it awaits fetchPictureDataUrl
 * and remembers a success, while failures are fetched anew next time. The map finds entries by
 * address and the list keeps their order of use, so the two must always change together.
 */
#include "net/remote_image.hpp"

#include "base/base64.hpp"

namespace lumbara {

Task<Result<std::string>> fetchPictureDataUrl(ApiClient& api, std::string url, std::size_t maxBytes) {
  if (!url.starts_with("https://") && !url.starts_with("http://"))
    co_return fail(ErrorCategory::Invalid, "Alamat gambar tidak didukung.");
  HttpRequest request;
  request.url = std::move(url);
  request.timeoutMs = 30000;
  HttpResponse answer = co_await api.exchange(std::move(request));
  if (answer.outcome != HttpResponse::Outcome::Answered)
    co_return fail(ErrorCategory::Offline, "Gambar tidak dapat diambil.");
  if (answer.status < 200 || answer.status > 299) co_return fail(ErrorCategory::NotFound, "Gambar tidak ditemukan.");
  if (answer.body.empty()) co_return fail(ErrorCategory::Invalid, "Gambar kosong.");
  if (answer.body.size() > maxBytes) co_return fail(ErrorCategory::TooLarge, "Gambar terlalu besar.");
  std::string type = answer.headers.contains("content-type") ? answer.headers["content-type"] : std::string();
  // Drops parameters: "image/png; q=1" becomes "image/png". Without a semicolon, find gives npos
  // and the whole text stays.
  type = type.substr(0, type.find(';'));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  // These characters would end or break the data URL's header, so a type containing one is
  // refused.
  if (!type.starts_with("image/") || type.find_first_of(",\"\r\n ") != std::string::npos)
    co_return fail(ErrorCategory::Invalid, "Berkas ini bukan gambar.");
  co_return "data:" + type + ";base64," + encodeBase64(answer.body);
}

Task<Result<std::string>> PictureCache::dataUrl(std::string url) {
  CHECK_SEQUENCE(sequence_);
  if (auto found = entries_.find(url); found != entries_.end()) {
    // splice moves the node without invalidating iterators, so the stored position stays right.
    recent_.splice(recent_.begin(), recent_, found->second.position);
    co_return found->second.dataUrl;
  }
  Result<std::string> fetched = co_await fetchPictureDataUrl(api_, url, PICTURE_MAX_BYTES);
  if (fetched) remember(url, *fetched);
  co_return fetched;
}

void PictureCache::remember(const std::string& url, const std::string& dataUrl) {
  // Two calls for one address can both be fetching at once; the later one must not add a second
  // list node.
  if (dataUrl.size() > budget_ || entries_.contains(url)) return;
  // Evicts the least recently used first. With a budget of 64 and URLs of 30 characters, two fit
  // and a third pushes out the oldest.
  while (used_ + dataUrl.size() > budget_ && !recent_.empty()) {
    auto oldest = entries_.find(recent_.back());
    used_ -= oldest->second.dataUrl.size();
    entries_.erase(oldest);
    recent_.pop_back();
  }
  // Pushed before the entry is made, because the entry stores the iterator to this node.
  recent_.push_front(url);
  entries_.emplace(url, Entry{dataUrl, recent_.begin()});
  used_ += dataUrl.size();
}

}  // namespace lumbara
