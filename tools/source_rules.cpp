/*
 * Scans the repository's text for breaches of its own rules and answers them as printable
 * findings. checkRepository first builds two references: which areas each area may reach, taken
 * from the CMake declarations, and the set of contract names. It then walks the source trees and
 * passes each file's text to the checks that apply to its place: includes, co_await statements and
 * repeated contract names. The checks share no state, and they work with patterns and small
 * scanners rather than a parser, so they depend on how the code is written.
 */
#include "source_rules.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

namespace lumbara::source_rules {

namespace fs = std::filesystem;

namespace {

// Used as it stands and not extended through the area graph: listing an area here does not admit
// the areas it depends on.
const std::set<std::string> SERVICE_MAY_INCLUDE = {"base", "db", "contract", "web"};

// A file that cannot be opened reads as empty text, not as an error.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Test files are held to the coroutine rule alone; checkRepository skips their includes and
// literals.
bool isTestFile(const fs::path& path) {
  std::string name = path.filename().string();
  return name.ends_with("_test.cpp") || name.find("test_support") != std::string::npos ||
         name.ends_with("_fixture.hpp");
}

bool isSource(const fs::path& path) { return path.extension() == ".cpp" || path.extension() == ".hpp"; }

int lineOf(const std::string& text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

}  // namespace

AreaGraph readAreaGraph(const fs::path& srcRoot) {
  std::map<std::string, std::vector<std::string>> depends;
  static const std::regex declaration(R"(lumbara_area\(\s*([a-z_]+)([^)]*)\))");
  for (const auto& entry : fs::directory_iterator(srcRoot)) {
    fs::path lists = entry.path() / "CMakeLists.txt";
    if (!entry.is_directory() || !fs::exists(lists)) continue;
    std::string text = readFile(lists);
    std::smatch match;
    if (!std::regex_search(text, match, declaration)) continue;
    // Creates the entry even when no dependencies follow, so an area without any still counts as
    // declared.
    std::vector<std::string>& deps = depends[match[1]];
    std::istringstream words(match[2].str());
    bool inDepends = false;
    for (std::string word; words >> word;) {
      // Words count only between DEPENDS and LIBS: "team DEPENDS base sync LIBS x" gives team the
      // areas base and sync. Another keyword placed after DEPENDS would have to be added here, or
      // its values would be taken for areas.
      if (word == "DEPENDS" || word == "LIBS") {
        inDepends = word == "DEPENDS";
        continue;
      }
      if (inDepends) deps.push_back(word);
    }
  }
  AreaGraph graph;
  for (const auto& [area, deps] : depends)
    for (const auto& dep : deps)
      if (!depends.contains(dep)) graph.problems.push_back("area " + area + " depends on unknown area " + dep);
  for (const auto& [area, deps] : depends) {
    std::set<std::string> reached;
    // Collects everything reachable from an area. The insert succeeds only the first time, which
    // also ends the recursion when the declarations form a circle.
    std::function<void(const std::string&)> visit = [&](const std::string& from) {
      auto found = depends.find(from);
      if (found == depends.end()) return;
      for (const auto& dep : found->second)
        if (reached.insert(dep).second) visit(dep);
    };
    visit(area);
    // The area itself was not put in before the walk, so finding it here proves a circle: with a
    // on b and b on a, a reaches {b, a}. It is added afterwards so that its own includes are
    // allowed.
    if (reached.contains(area)) graph.problems.push_back("area " + area + " depends on itself through its DEPENDS");
    reached.insert(area);
    graph.reach[area] = std::move(reached);
  }
  return graph;
}

// Takes the raw text, because codeOnly would blank the quoted paths. With an ownRoot, a path that
// exists below it belongs to the caller and is passed over, even when its folder is named like an
// area.
std::vector<std::string> includeFindings(const AreaGraph& graph, const std::set<std::string>& allowed,
                                         std::string_view who, std::string_view where, const std::string& text,
                                         const fs::path& ownRoot) {
  std::vector<std::string> findings;
  static const std::regex include(R"re(#include "(([a-z_]+)/[^"]+)")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), include); it != std::sregex_iterator(); ++it) {
    std::string area = (*it)[2];
    if (!graph.reach.contains(area)) continue;  // a folder of its own (printer plugin …)
    if (!ownRoot.empty() && fs::exists(ownRoot / std::string((*it)[1]))) continue;  // its own folder of that name
    if (!allowed.contains(area))
      findings.push_back(std::string(where) + ":" + std::to_string(lineOf(text, it->position())) + ": " +
                         std::string(who) + " may not include " + area + "/");
  }
  return findings;
}

// Blanks comments and string literals so that their contents are never taken for code.
std::string codeOnly(const std::string& text) {
  // Characters are replaced one for one and line breaks in comments and strings are kept, so the
  // offsets found in the result give the right line numbers. The quotes stay: "a;b" becomes a pair
  // of quotes around three blanks, and its semicolon no longer ends a statement.
  std::string out = text;
  enum { Code, Line, Block, String, Char } state = Code;
  for (std::size_t i = 0; i < out.size(); ++i) {
    char c = out[i], next = i + 1 < out.size() ? out[i + 1] : '\0';
    switch (state) {
      case Code:
        if (c == '/' && next == '/')
          state = Line;
        else if (c == '/' && next == '*')
          state = Block;
        else if (c == '"' && !(i > 0 && out[i - 1] == 'R'))
          state = String;
        else if (c == '\'')
          state = Char;
        break;
      case Line:
        if (c == '\n')
          state = Code;
        else
          out[i] = ' ';
        break;
      case Block:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          ++i;
          state = Code;
        } else if (c != '\n')
          out[i] = ' ';
        break;
      case String:
        if (c == '\\') {
          out[i] = ' ';
          // Steps over the escaped character too, so that \" does not end the string.
          if (i + 1 < out.size() && out[i + 1] != '\n') out[++i] = ' ';
        } else if (c == '"')
          state = Code;
        else if (c != '\n')
          out[i] = ' ';
        break;
      case Char:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size()) out[++i] = ' ';
        } else if (c == '\'')
          state = Code;
        else
          out[i] = ' ';
        break;
    }
  }
  return out;
}

std::vector<std::string> coroutineFindings(std::string_view file, const std::string& text) {
  std::vector<std::string> findings;
  std::string code = codeOnly(text);
  auto where = [&](std::size_t at) { return std::string(file) + ":" + std::to_string(lineOf(code, at)); };
  // The statement around each co_await: from the previous ';', '{' or '}' to the next ';'.
  for (std::size_t at = code.find("co_await"); at != std::string::npos; at = code.find("co_await", at + 8)) {
    std::size_t begin = code.find_last_of(";{}", at);
    // With no earlier separator the statement starts at the top of the text. A missing ';' is fine
    // as well: the length then runs to the end.
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::size_t end = code.find(';', at);
    std::string statement = code.substr(begin, end - begin);
    static const std::regex lambda(R"(\[[^\[\]]*\]\s*(\(|\{|mutable))");
    if (statement.find('{') != std::string::npos || std::regex_search(statement, lambda))
      findings.push_back(where(at) + ": a braced temporary or a lambda in a statement with co_await (name it first)");
  }
  // Catches a form like "Task<int> load(Options o = {})". No ';' or '{' may stand between Task<
  // and the default, which keeps the match within one declaration.
  static const std::regex defaulted(R"(Task<[^;{]*=\s*\{\s*\})");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), defaulted); it != std::sregex_iterator(); ++it)
    findings.push_back(where(it->position()) + ": a coroutine's default argument is written T(), not {}");
  return findings;
}

std::set<std::string> contractTexts(const fs::path& contractDir) {
  std::set<std::string> texts;
  // Matches only constants written on one line with exactly this spacing; one wrapped onto a
  // second line would not be collected.
  static const std::regex constant(R"re(inline constexpr std::string_view [A-Z_0-9]+ = "([^"]*)";)re");
  for (const char* file : {"policies.hpp", "event_kinds.hpp", "service_contract.hpp"}) {
    std::string text = readFile(contractDir / file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), constant); it != std::sregex_iterator(); ++it) {
      std::string value = (*it)[1];
      // Of the service contract, only its endpoints (headers, claims and words are not names of the API).
      if (std::string(file) != "service_contract.hpp" || value.starts_with("/")) texts.insert(value);
    }
  }
  return texts;
}

std::vector<std::string> literalFindings(std::string_view where, const std::string& text,
                                         const std::set<std::string>& texts, bool script) {
  // Needs the contents of the strings, so it cannot work on codeOnly's result and skips comments
  // itself.
  std::vector<std::string> findings;
  enum { Code, Line, Block } state = Code;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (state == Line) {
      if (c == '\n') state = Code;
      continue;
    }
    if (state == Block) {
      if (c == '*' && next == '/') state = Code, ++i;
      continue;
    }
    if (c == '/' && next == '/') {
      state = Line;
      continue;
    }
    if (c == '/' && next == '*') {
      state = Block;
      continue;
    }
    bool quote = c == '"' || (script && (c == '\'' || c == '`'));
    if (c == '\'' && !script) {  // a character literal
      // Starts looking past the character, or past the escape, so that a quote as the content is
      // not taken for the end: for '\'' the search begins at i + 3, the closing quote.
      std::size_t end = text.find('\'', i + (next == '\\' ? 3 : 2));
      if (end != std::string::npos) i = end;
      continue;
    }
    if (!quote || (c == '"' && i > 0 && text[i - 1] == 'R')) continue;
    std::string value;
    std::size_t j = i + 1;
    // Stops at the line's end, so an unclosed quote cannot swallow the rest of the file. An escape
    // keeps just the character after the backslash.
    for (; j < text.size() && text[j] != c && text[j] != '\n'; ++j) {
      if (text[j] == '\\' && j + 1 < text.size()) ++j;
      value += text[j];
    }
    // The whole literal must equal a name: with "/items" in the set, "/items" is reported and
    // "/items/2" is not.
    if (texts.contains(value))
      findings.push_back(std::string(where) + ":" + std::to_string(lineOf(text, i)) + ": \"" + value +
                         "\" is a contract name: use its constant");
    // j is at the closing quote and the loop steps past it; otherwise that quote would open a new
    // string.
    i = j;
  }
  return findings;
}

// The folders src, service/src, service, host and ui/src must exist under root, since the
// directory iterators throw when one is missing.
std::vector<std::string> checkRepository(const fs::path& root) {
  AreaGraph graph = readAreaGraph(root / "src");
  std::set<std::string> contract = contractTexts(root / "src" / "contract");
  std::vector<std::string> findings = graph.problems;
  auto add = [&](std::vector<std::string> more) { findings.insert(findings.end(), more.begin(), more.end()); };
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file() || !isSource(entry.path())) continue;
    std::string where = fs::relative(entry.path(), root).string();
    // The first part of the path below src is the area: src/team/users_admin.hpp belongs to team.
    // A source file directly in src would yield its own name and be reported as undeclared.
    std::string area = fs::relative(entry.path(), root / "src").begin()->string();
    std::string text = readFile(entry.path());
    add(coroutineFindings(where, text));
    if (isTestFile(entry.path())) continue;
    auto reach = graph.reach.find(area);
    if (reach == graph.reach.end()) {
      findings.push_back(where + ": src/" + area + " is no declared area (lumbara_area in its CMakeLists.txt)");
      continue;
    }
    add(includeFindings(graph, reach->second, "src/" + area, where, text));
    // The contract area defines the constants, so the names have to appear there as literals.
    if (area != "contract") add(literalFindings(where, text, contract, false));
  }
  // The service's folders share names with the core's areas; one header path in both would make an
  // include mean whichever the compiler finds first.
  for (const auto& entry : fs::recursive_directory_iterator(root / "service" / "src")) {
    fs::path own = fs::relative(entry.path(), root / "service" / "src");
    if (entry.is_regular_file() && fs::exists(root / "src" / own))
      findings.push_back("service/src/" + own.string() + ": src/" + own.string() + " has the same include path");
  }
  for (const char* dir : {"service", "host"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      std::string where = fs::relative(entry.path(), root).string();
      std::string text = readFile(entry.path());
      add(coroutineFindings(where, text));
      if (isTestFile(entry.path()) || entry.path().string().find("/tests/") != std::string::npos) continue;
      // The include rule applies to the service only; host is checked for coroutines and contract
      // names.
      if (std::string(dir) == "service")
        add(includeFindings(graph, SERVICE_MAY_INCLUDE, "the service", where, text, root / "service" / "src"));
      add(literalFindings(where, text, contract, false));
    }
  }
  for (const auto& entry : fs::recursive_directory_iterator(root / "ui" / "src")) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || path.filename() == "core.gen.ts") continue;
    if (path.extension() != ".ts" && path.extension() != ".tsx") continue;
    // The last argument makes single quotes and backticks count as string quotes, as they do in
    // TypeScript.
    add(literalFindings(fs::relative(path, root).string(), readFile(path), contract, true));
  }
  return findings;
}

}  // namespace lumbara::source_rules
