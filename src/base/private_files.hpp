#pragma once
// Files that may hold secrets (session token, device secret) live in directories only the user
// can enter (0700) and are readable by the user only (0600).
#include <filesystem>

namespace lumbara {

// Creates the directory (and parents) when missing and restricts it to the user.
void ensurePrivateDir(const std::filesystem::path& dir);

// Creates the file empty when missing; restricts an existing file to the user.
void ensurePrivateFile(const std::filesystem::path& file);

// $XDG_DATA_HOME/lumbara, else $HOME/.local/share/lumbara.
std::filesystem::path defaultDataDir();

}  // namespace lumbara
