// Prints the TypeScript client of the core's command table (see typescript_client.hpp).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/core.hpp"
#include "app/typescript_client.hpp"

int main() {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "lumbara-gen-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on the string names the new folder.
  if (!mkdtemp(pattern.data())) return 1;
  int code = 0;
  {
    // The inner block destroys the core before its folder is removed.
    auto core = lumbara::Core::create({pattern, "", 1, nullptr});
    if (!core) {
      std::fprintf(stderr, "core_client_gen: %s\n", core.error().message.c_str());
      code = 1;
    } else {
      std::fputs(lumbara::typescriptClient((*core)->commands()).c_str(), stdout);
    }
  }
  std::error_code ec;
  // With an error code, a failed cleanup does not throw or change the exit code.
  fs::remove_all(pattern, ec);
  return code;
}
