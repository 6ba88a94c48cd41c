#pragma once
// The UI's files carried inside the executable, decompressed when asked for.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "embedded_table.hpp"

namespace lumbara::host {

struct Asset {
  std::string contentType;
  std::string bytes;
};

// Content type by the file's extension.
std::string contentTypeFor(std::string_view path);

class EmbeddedFiles {
 public:
  EmbeddedFiles() = default;
  explicit EmbeddedFiles(const EmbeddedFile* table, std::size_t count);

  // "/" and "" mean "/index.html"; a query or fragment is ignored. Unknown paths answer nullopt.
  std::optional<Asset> get(std::string_view path) const;
  // As get, but a page of the program (a path whose last part has no file extension, such as
  // "/dashboard" or "/pembelian/…") answers the page itself, which then shows that route.
  std::optional<Asset> getPageOrAsset(std::string_view path) const;
  std::size_t size() const { return files_.size(); }
  bool contains(std::string_view path) const;

 private:
  std::map<std::string, const EmbeddedFile*, std::less<>> files_;
};

}  // namespace lumbara::host
