// Checks rules of the source tree that the compiler does not:
//  - layers: a file of src/{layer} includes only the layers below it (README.md, "Layers"); the
//    service includes only base, db, contract and web. Tests may include anything.
//  - coroutines: a statement with co_await holds no braced initialiser or lambda, and no coroutine
//    declares a `= {}` default argument (GCC 12 destroys such temporaries twice).
// Usage: source_check REPOSITORY_ROOT. Prints one line per finding; fails when there is any.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::set<std::string>>& allowedIncludes() {
  static const std::map<std::string, std::set<std::string>> rules = [] {
    std::map<std::string, std::set<std::string>> r;
    r["base"] = {"base"};
    r["db"] = {"base", "db"};
    r["contract"] = {"base", "contract"};
    r["web"] = {"base", "web"};
    r["net"] = {"base", "contract", "net"};
    r["store"] = {"base", "db", "contract", "store"};
    r["device"] = {"base", "db", "contract", "net", "store", "device"};
    r["sync"] = r["device"];
    r["sync"].insert("sync");
    r["session"] = r["sync"];
    r["session"].insert("session");
    r["selling"] = r["session"];
    r["selling"].insert("selling");
    r["stock"] = r["selling"];
    r["stock"].insert("stock");
    r["printing"] = r["stock"];
    r["printing"].insert("printing");
    r["reports"] = r["printing"];
    r["reports"].insert("reports");
    r["assistant"] = r["reports"];
    r["assistant"].insert("assistant");
    r["app"] = r["assistant"];
    r["app"].insert("app");
    return r;
  }();
  return rules;
}

const std::set<std::string> SERVICE_MAY_INCLUDE = {"base", "db", "contract", "web"};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool isTestFile(const fs::path& path) {
  std::string name = path.filename().string();
  return name.ends_with("_test.cpp") || name.find("test_support") != std::string::npos ||
         name.ends_with("_fixture.hpp");
}

bool isSource(const fs::path& path) { return path.extension() == ".cpp" || path.extension() == ".hpp"; }

int lineOf(const std::string& text, std::size_t offset) {
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n'));
}

// Blanks comments and string literals so that their contents are never taken for code.
std::string codeOnly(const std::string& text) {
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

void checkIncludes(const fs::path& root, const fs::path& file, const std::set<std::string>& allowed,
                   const std::string& who, std::vector<std::string>& findings) {
  std::string text = readFile(file);
  static const std::regex include(R"re(#include "([a-z_]+)/[^"]+")re");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), include); it != std::sregex_iterator(); ++it) {
    std::string layer = (*it)[1];
    if (!allowedIncludes().contains(layer)) continue;  // a folder of its own (printer plugin …)
    if (!allowed.contains(layer))
      findings.push_back(fs::relative(file, root).string() + ":" + std::to_string(lineOf(text, it->position())) + ": " +
                         who + " may not include " + layer + "/");
  }
}

void checkCoroutines(const fs::path& root, const fs::path& file, std::vector<std::string>& findings) {
  std::string code = codeOnly(readFile(file));
  auto where = [&](std::size_t at) {
    return fs::relative(file, root).string() + ":" + std::to_string(lineOf(code, at));
  };
  // The statement around each co_await: from the previous ';', '{' or '}' to the next ';'.
  for (std::size_t at = code.find("co_await"); at != std::string::npos; at = code.find("co_await", at + 8)) {
    std::size_t begin = code.find_last_of(";{}", at);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::size_t end = code.find(';', at);
    std::string statement = code.substr(begin, end - begin);
    static const std::regex lambda(R"(\[[^\[\]]*\]\s*(\(|\{|mutable))");
    if (statement.find('{') != std::string::npos || std::regex_search(statement, lambda))
      findings.push_back(where(at) + ": a braced temporary or a lambda in a statement with co_await (name it first)");
  }
  static const std::regex defaulted(R"(Task<[^;{]*=\s*\{\s*\})");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), defaulted); it != std::sregex_iterator(); ++it)
    findings.push_back(where(it->position()) + ": a coroutine's default argument is written T(), not {}");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: source_check REPOSITORY_ROOT\n");
    return 2;
  }
  fs::path root = argv[1];
  std::vector<std::string> findings;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    if (!entry.is_regular_file() || !isSource(entry.path())) continue;
    std::string layer = fs::relative(entry.path(), root / "src").begin()->string();
    checkCoroutines(root, entry.path(), findings);
    if (isTestFile(entry.path())) continue;
    auto rules = allowedIncludes().find(layer);
    if (rules == allowedIncludes().end()) {
      findings.push_back(fs::relative(entry.path(), root).string() + ": src/" + layer + " is no known layer");
      continue;
    }
    checkIncludes(root, entry.path(), rules->second, "src/" + layer, findings);
  }
  for (const char* dir : {"service", "host"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / dir)) {
      if (!entry.is_regular_file() || !isSource(entry.path())) continue;
      checkCoroutines(root, entry.path(), findings);
      if (std::string(dir) == "service" && !isTestFile(entry.path()) &&
          entry.path().string().find("/tests/") == std::string::npos)
        checkIncludes(root, entry.path(), SERVICE_MAY_INCLUDE, "the service", findings);
    }
  }
  for (const auto& finding : findings) std::printf("%s\n", finding.c_str());
  return findings.empty() ? 0 : 1;
}
