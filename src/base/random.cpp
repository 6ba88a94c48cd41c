/*
 * Fills buffers from the kernel's random source and renders such bytes as hex text, two digits per
 * byte.
 */
#include "base/random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace lumbara {

void fillRandom(std::uint8_t* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    // getrandom may deliver fewer bytes than asked, so the loop continues after those already
    // written.
    ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      // A signal interrupted the call before any byte arrived; try again.
      if (errno == EINTR) continue;
      throw std::runtime_error("no strong random source available");
    }
    done += static_cast<std::size_t>(got);
  }
}

std::string randomHex(std::size_t bytes) {
  static constexpr char hex[] = "0123456789abcdef";
  std::vector<std::uint8_t> raw(bytes);
  fillRandom(raw.data(), raw.size());
  std::string text;
  text.reserve(bytes * 2);
  for (auto b : raw) {
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 0x0F]);
  }
  return text;
}

}  // namespace lumbara
