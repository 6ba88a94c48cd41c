/*
 * Answers lookups in the compiled-in UI with a content type and decompressed bytes. The
 * constructor indexes the table by path and keeps pointers into it, so the table must outlive the
 * object. A lookup first runs the path through normalise() and then needs an exact match;
 * getPageOrAsset() falls back to the index page for routes. Each successful get() decompresses
 * anew, and a damaged entry throws instead of answering nullopt.
 */
#include "embedded_files.hpp"

#include <brotli/decode.h>

#include <stdexcept>

namespace lumbara::host {

std::string contentTypeFor(std::string_view path) {
  auto dot = path.rfind('.');
  auto slash = path.rfind('/');
  // A dot before the last slash belongs to a directory: "/dir.v2/file" has its dot at 4 and its
  // last slash at 7, so it counts as having no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::map<std::string, std::string, std::less<>> types = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"webmanifest", "application/manifest+json"},
      {"txt", "text/plain; charset=utf-8"},
      {"xml", "application/xml"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"data", "application/octet-stream"},
  };
  auto it = types.find(ext);
  return it == types.end() ? "application/octet-stream" : it->second;
}

EmbeddedFiles::EmbeddedFiles(const EmbeddedFile* table, std::size_t count) {
  // emplace keeps the first entry when a path occurs twice.
  for (std::size_t i = 0; i < count; ++i) files_.emplace(table[i].path, &table[i]);
}

namespace {
std::string_view normalise(std::string_view path) {
  // With neither mark present, find_first_of gives npos and the whole path stays; "/?x=1" becomes
  // "/" and then "/index.html".
  path = path.substr(0, path.find_first_of("?#"));
  if (path.empty() || path == "/") return "/index.html";
  return path;
}

std::string decompress(const EmbeddedFile& file) {
  std::string out;
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t availableIn = file.size;
  const std::uint8_t* next = file.data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buffer[64 * 1024];
    std::size_t availableOut = sizeof buffer;
    std::uint8_t* nextOut = buffer;
    result = BrotliDecoderDecompressStream(state, &availableIn, &next, &availableOut, &nextOut, nullptr);
    out.append(reinterpret_cast<char*>(buffer), sizeof buffer - availableOut);
  }
  BrotliDecoderDestroyInstance(state);
  // Input that ends early leaves the loop with NEEDS_MORE_INPUT, so truncated data is reported
  // here as well as damaged data.
  if (result != BROTLI_DECODER_RESULT_SUCCESS)
    throw std::runtime_error(std::string("corrupt embedded file ") + file.path);
  return out;
}
}  // namespace

bool EmbeddedFiles::contains(std::string_view path) const { return files_.contains(normalise(path)); }

std::optional<Asset> EmbeddedFiles::get(std::string_view path) const {
  path = normalise(path);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return Asset{contentTypeFor(path), decompress(*it->second)};
}

std::optional<Asset> EmbeddedFiles::getPageOrAsset(std::string_view path) const {
  if (auto asset = get(path)) return asset;
  path = normalise(path);
  std::string_view last = path.substr(path.rfind('/') + 1);
  // Without this a missing script would be answered with HTML: "/assets/chunk" stops at the prefix
  // and "/favicon.ico" at its dot, while "/pembelian/abc" goes on to the index page.
  if (path.starts_with("/assets/") || last.find('.') != std::string_view::npos) return std::nullopt;
  return get("/index.html");
}

}  // namespace lumbara::host
