/*
 * Reports a use from the wrong thread by aborting, and counts live teardown scopes per thread.
 */
#include "base/sequence_checker.hpp"

#include <cstdio>
#include <cstdlib>

namespace lumbara {

namespace {
// A counter rather than a flag, so that nested scopes stay active until the outermost ends.
thread_local int teardowns = 0;
}  // namespace

ScopedSequenceTeardown::ScopedSequenceTeardown() { ++teardowns; }
ScopedSequenceTeardown::~ScopedSequenceTeardown() { --teardowns; }
bool ScopedSequenceTeardown::active() { return teardowns > 0; }

void sequenceViolation(const char* file, int line) {
  std::fprintf(stderr, "fatal: %s:%d: core state used off its sequence\n", file, line);
  std::abort();
}

}  // namespace lumbara
