#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <set>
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
  // Sign-in: failures allowed before each kind of attempt must wait, and the longest wait (seconds).
  int freeFailuresPerAccountAndAddress = 3, longestWaitPerAccountAndAddress = 900;
  int freeFailuresPerAccount = 10, longestWaitPerAccount = 60;
  int freeFailuresPerAddress = 20, longestWaitPerAddress = 300;
  // Proxies (TLS terminators) whose X-Forwarded-For is believed.
  std::set<std::string> trustedProxies;
  // Requests: largest body, time to send one request, workers.
  std::size_t bodyLimit = 1024 * 1024;
  // The address clients reach the service at, for links to stored pictures; empty → the listening
  // address once bound.
  std::string publicUrl;
  int readDeadlineMs = 5000;
  std::size_t workers = 32;
  bool seedDemo = false;
  std::optional<std::string> bumpEpochOf;  // an operator command instead of serving
  std::optional<std::string> viewLinkFor;  // operator: a one-time read-only view link for this store
  std::string viewedBy = "Dukungan Lumbara";
  std::string demoEmail = "pemilik@contoh.lumbara.id";
  std::optional<std::string> demoPassword;
};

}  // namespace lumbara::service
