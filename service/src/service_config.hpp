#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "base/version.hpp"

namespace lumbara::service {

struct ServiceConfig {
  std::filesystem::path dataDir;
  std::optional<std::string> databaseUrl;
  std::string listenHost = "127.0.0.1";
  int port = 6005;
  // Clients below the minimum for their platform are refused with 426.
  std::map<std::string, std::string> minVersions;
  std::string currentVersion = std::string(CLIENT_VERSION);
  std::string downloadUrl;
  std::string releaseNotesUrl;
  std::string updateMessage = "Versi aplikasi ini sudah tidak didukung. Perbarui untuk melanjutkan.";
  int tokenHours = 24;
  int deviceExpiryDays = 90;
  int failedSignInLimit = 5;             // per account, per 15 minutes
  int failedSignInLimitPerAddress = 20;  // per address, per 15 minutes
  bool seedDemo = false;
  std::string demoEmail = "pemilik@contoh.lumbara.id";
  std::optional<std::string> demoPassword;
};

}  // namespace lumbara::service
