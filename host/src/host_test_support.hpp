/*
 * Compresses test content in memory and hands out an EmbeddedFiles over it. The result points into
 * table_, so make every add() before files() and keep the TestFiles alive meanwhile.
 */
#pragma once
// A small embedded-file table for the host's tests, compressed the way the build does it.
#include <brotli/encode.h>

#include <deque>
#include <string>
#include <vector>

#include "embedded_files.hpp"

namespace lumbara::host::testing {

class TestFiles {
 public:
  void add(const std::string& path, const std::string& content) {
    std::size_t size = BrotliEncoderMaxCompressedSize(content.size()) + 64;
    auto& buffer = buffers_.emplace_back(size);
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                          reinterpret_cast<const std::uint8_t*>(content.data()), &size, buffer.data());
    auto& name = paths_.emplace_back(path);
    table_.push_back(EmbeddedFile{name.c_str(), buffer.data(), size});
  }
  EmbeddedFiles files() const { return EmbeddedFiles(table_.data(), table_.size()); }

 private:
  // A deque doesn't move its elements when it grows at the end, so the name and data pointers held
  // in table_ stay valid.
  std::deque<std::vector<std::uint8_t>> buffers_;
  std::deque<std::string> paths_;
  std::vector<EmbeddedFile> table_;
};

}  // namespace lumbara::host::testing
