#pragma once
// Rules of the source tree that the compiler does not check:
//  - areas: a file of src/{area} includes only its own area and the areas it reaches through the
//    DEPENDS of the `lumbara_area` declarations in src/*/CMakeLists.txt; the service includes only
//    base, db, contract and web. Tests may include anything.
//  - contract names: a policy name, an event kind or an endpoint path is written as its constant of
//    src/contract (or the page's generated POLICY and EVENT_KIND), never as a literal elsewhere.
//  - coroutines: a statement with co_await holds no braced initialiser or lambda, and no coroutine
//    declares a `= {}` default argument (GCC 12 destroys such temporaries twice).
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumbara::source_rules {

// Each area with every area it may include (itself among them).
struct AreaGraph {
  std::map<std::string, std::set<std::string>> reach;
  std::vector<std::string> problems;  // cycles, unknown dependencies
};

// Reads the `lumbara_area(NAME DEPENDS …)` declarations of src/*/CMakeLists.txt.
AreaGraph readAreaGraph(const std::filesystem::path& srcRoot);

// The includes of `text` (the file `where`, of `who`) that name a known area outside `allowed`; an
// include found under `ownRoot` is the includer's own.
std::vector<std::string> includeFindings(const AreaGraph& graph, const std::set<std::string>& allowed,
                                         std::string_view who, std::string_view where, const std::string& text,
                                         const std::filesystem::path& ownRoot = {});

// Comments and string literals blanked, so that their contents are never taken for code.
std::string codeOnly(const std::string& text);

std::vector<std::string> coroutineFindings(std::string_view where, const std::string& text);

// The texts only the contract may write as literals: the values of its policy, event-kind and
// endpoint constants.
std::set<std::string> contractTexts(const std::filesystem::path& contractDir);
// The string literals of `text` (C++, or TypeScript when `script`) that equal one of `texts`.
std::vector<std::string> literalFindings(std::string_view where, const std::string& text,
                                         const std::set<std::string>& texts, bool script);

// Every finding of the repository at `root`.
std::vector<std::string> checkRepository(const std::filesystem::path& root);

}  // namespace lumbara::source_rules
