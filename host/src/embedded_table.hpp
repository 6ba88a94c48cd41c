#pragma once
#include <cstddef>
#include <cstdint>

namespace lumbara::host {

// One file of the built UI, Brotli-compressed, under its absolute path ("/index.html").
struct EmbeddedFile {
  const char* path;
  const std::uint8_t* data;
  std::size_t size;
};

// The table generated at build time from ui/dist.
const EmbeddedFile* embeddedFiles(std::size_t& count);

}  // namespace lumbara::host
