#pragma once
// Pictures from other addresses (item photos, the store's logo) fetched without credentials and
// handed to the page as data URLs: the page's policy only loads secure or local images, and a data
// URL also shows where the service is reached over plain http (a shop's own machine).
#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "base/error.hpp"
#include "base/sequence_checker.hpp"
#include "base/task.hpp"
#include "net/api_client.hpp"

namespace lumbara {

inline constexpr std::size_t LOGO_CACHE_MAX_BYTES = 2097152;
inline constexpr std::size_t PICTURE_MAX_BYTES = 15728640;

// GET the picture at `url` (http or https only) within `maxBytes`: "data:{type};base64,…". Fails for
// an answer outside 2xx, an empty body, one past `maxBytes` or one that is not an image.
Task<Result<std::string>> fetchPictureDataUrl(ApiClient& api, std::string url, std::size_t maxBytes);

// Recently shown pictures, kept in memory up to a total size so a list scrolled back and forth
// does not fetch them again. Core loop only.
class PictureCache {
 public:
  explicit PictureCache(ApiClient& api, std::size_t budgetBytes = 32 * 1024 * 1024) : api_(api), budget_(budgetBytes) {}
  Task<Result<std::string>> dataUrl(std::string url);

 private:
  void remember(const std::string& url, const std::string& dataUrl);

  ApiClient& api_;
  std::size_t budget_, used_ = 0;
  std::list<std::string> recent_;  // most recent first
  struct Entry {
    std::string dataUrl;
    std::list<std::string>::iterator position;
  };
  std::unordered_map<std::string, Entry> entries_;
  SequenceChecker sequence_;
};

}  // namespace lumbara
