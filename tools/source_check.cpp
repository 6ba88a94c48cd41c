// Checks the rules of the source tree that the compiler does not (source_rules.hpp).
// Usage: source_check REPOSITORY_ROOT. Prints one line per finding; fails when there is any.
#include <cstdio>

#include "source_rules.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: source_check REPOSITORY_ROOT\n");
    return 2;
  }
  auto findings = lumbara::source_rules::checkRepository(argv[1]);
  for (const auto& finding : findings) std::printf("%s\n", finding.c_str());
  return findings.empty() ? 0 : 1;
}
