/*
 * Orders text by Indonesian rules through one shared ICU collator, either by comparing two texts
 * directly or by building a sort key to store and compare as bytes. If the collator can't be
 * created, both ways fall back to plain byte order and so still agree.
 */
#include "base/collation.hpp"

#include <memory>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/sortkey.h>

namespace lumbara {

namespace {

const icu::Collator* indonesianCollator() {
  // Built once, on first use; a failure is kept as null and not retried.
  static const std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> made(icu::Collator::createInstance(icu::Locale("id"), status));
    if (U_FAILURE(status)) made.reset();
    return made;
  }();
  return collator.get();
}

}  // namespace

std::string collationKey(std::string_view text) {
  const icu::Collator* collator = indonesianCollator();
  if (!collator) return std::string(text);
  icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string key(64, '\0');
  int32_t length =
      collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
  // ICU returns the full length needed even when the buffer is too small, so one retry at that
  // size is enough.
  if (length > static_cast<int32_t>(key.size())) {
    key.resize(length);
    length = collator->getSortKey(source, reinterpret_cast<uint8_t*>(key.data()), length);
  }
  key.resize(length > 0 ? length - 1 : 0);  // without the terminating zero
  return key;
}

bool collatesBefore(std::string_view a, std::string_view b) {
  const icu::Collator* collator = indonesianCollator();
  if (!collator) return a < b;
  UErrorCode status = U_ZERO_ERROR;
  auto order = collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                     icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  // Equal texts answer false, as a sort predicate requires.
  return order == UCOL_LESS;
}

}  // namespace lumbara
