#include "web/request_body.hpp"

#include <malloc.h>

#include <cstdlib>

namespace lumbara::web {

Result<std::string> readBody(const httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit) {
  bool chunked = request.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
  std::uint64_t declared = std::strtoull(request.get_header_value("Content-Length").c_str(), nullptr, 10);
  if (!chunked && declared == 0) return std::string();  // nothing to read
  std::string body;
  bool tooLarge = false;
  bool complete = reader([&](const char* data, std::size_t length) {
    if (body.size() + length > limit) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  // A declared size past the server's limit is skipped by the server before any byte reaches us.
  if (!complete && declared > limit) tooLarge = true;
  if (tooLarge) return fail(ErrorCategory::TooLarge, "Permintaan terlalu besar.");
  if (!complete) return fail(ErrorCategory::Invalid, "Permintaan terputus sebelum selesai.");
  return body;
}

void releaseFreedMemory(std::size_t bodySize) {
  if (bodySize >= 256 * 1024) malloc_trim(0);
}

}  // namespace lumbara::web
