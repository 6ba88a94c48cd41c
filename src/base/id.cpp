/*
 * Makes ids that sort by creation: newId fills 16 bytes with random data, then overwrites the
 * front with a millisecond stamp and a counter. Both are chosen under idMutex from the last pair
 * given out, which all threads share. isUuid checks the shape only, not version or variant.
 */
#include "base/id.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "base/random.hpp"

namespace lumbara {
namespace {

std::mutex idMutex;
std::uint64_t lastMillis = 0;
std::uint16_t lastSequence = 0;  // the 12-bit rand_a field, used as a counter within one millisecond

}  // namespace

std::string newId() {
  std::array<std::uint8_t, 16> bytes{};
  fillRandom(bytes.data(), bytes.size());

  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto millis = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  std::uint16_t sequence;
  {
    std::lock_guard lock(idMutex);
    // Also covers a clock that stepped back: the last stamp is kept and the counter rises, so ids
    // still increase.
    if (millis <= lastMillis) {
      millis = lastMillis;
      sequence = static_cast<std::uint16_t>(lastSequence + 1);
      if (sequence > 0x0FFF) {  // counter exhausted: borrow the next millisecond
        millis = ++lastMillis;
        sequence = static_cast<std::uint16_t>((bytes[6] << 8 | bytes[7]) & 0x07FF);
      }
    } else {
      // Random start in the lower half leaves room to count up within the millisecond.
      sequence = static_cast<std::uint16_t>((bytes[6] << 8 | bytes[7]) & 0x07FF);
    }
    lastMillis = millis;
    lastSequence = sequence;
  }

  // Most significant byte first, so text order follows time: byte 0 takes the shift by 40, byte 5
  // the shift by 0.
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<std::uint8_t>(millis >> (40 - 8 * i));
  // A sequence of 0x0ABC gives bytes 0x7A and 0xBC; the leading 7 is the version.
  bytes[6] = static_cast<std::uint8_t>(0x70 | (sequence >> 8));
  bytes[7] = static_cast<std::uint8_t>(sequence & 0xFF);
  bytes[8] = static_cast<std::uint8_t>(0x80 | (bytes[8] & 0x3F));

  static constexpr char hex[] = "0123456789abcdef";
  std::string text;
  text.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    text.push_back(hex[bytes[i] >> 4]);
    text.push_back(hex[bytes[i] & 0x0F]);
  }
  return text;
}

bool isUuid(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

}  // namespace lumbara
