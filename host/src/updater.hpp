#pragma once
// The `updater` namespace: looks for a newer release in the update manifest, downloads it, checks
// its minisign signature against the key built into this program, and stages it for the next start.
// Nothing that fails the signature check is ever kept. Every failure answers one sentence.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "base/event_loop.hpp"
#include "base/json.hpp"
#include "bridge.hpp"
#include "net/http_transport.hpp"

namespace lumbara::host {

inline constexpr std::string_view UPDATE_PLATFORM = "linux-x86_64";

struct UpdaterConfig {
  std::string manifestUrl;  // ends in "/latest.json"
  std::string publicKey;    // Base64 of the two-line minisign public-key text; empty: no installs at all
  std::filesystem::path dataDir;
  std::string currentVersion;
  // The program an install replaces; its folder must be writable before anything is downloaded.
  // Empty: not checked (tests that only stage).
  std::filesystem::path executable = {};
};

// The manifest address of an update endpoint (the manifest itself, or the folder holding it).
std::string manifestAddressOf(std::string_view endpoint);
// < 0, 0, > 0 as `a` is older than, the same as, or newer than `b` (numeric parts, dot-separated).
int compareVersions(std::string_view a, std::string_view b);

class Updater {
 public:
  Updater(UpdaterConfig config, HttpTransport& http);

  // null when nothing newer is offered; else {rid, available, currentVersion, version, date, body}.
  Result<Json> check();
  Result<Json> download(const std::string& rid);  // fetched and verified, kept in memory
  Result<Json> install(const std::string& rid);   // staged for the next start
  Result<Json> downloadAndInstall(const std::string& rid);

 private:
  struct Offer {
    std::string version, url, signature;
    std::optional<std::string> verified;
  };
  Result<Offer> offer(const std::string& rid);

  UpdaterConfig config_;
  HttpTransport& http_;
  std::mutex mutex_;
  std::map<std::string, Offer> offers_;
  int nextRid_ = 1;
};

// Commands run on `workers`: a download may take minutes.
void registerUpdater(Bridge& bridge, Updater& updater, WorkerPool& workers);

}  // namespace lumbara::host
