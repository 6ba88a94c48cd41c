#include "base/sequence_checker.hpp"

#include <cstdio>
#include <cstdlib>

namespace lumbara {

void sequenceViolation(const char* file, int line) {
  std::fprintf(stderr, "fatal: %s:%d: core state used off its sequence\n", file, line);
  std::abort();
}

}  // namespace lumbara
