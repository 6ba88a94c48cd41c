#pragma once
// Strong random bytes from the kernel, for ids, secrets and tokens.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumbara {

// Fills `out` with random bytes; throws only when the kernel has no random source (fatal).
void fillRandom(std::uint8_t* out, std::size_t size);
// `bytes` random bytes as lower-case hex.
std::string randomHex(std::size_t bytes);

}  // namespace lumbara
