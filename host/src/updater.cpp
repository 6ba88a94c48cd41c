/*
 * Turns a release manifest into numbered offers and takes one offer through download, verification
 * and staging. check() stores an offer under a new rid, download() attaches the program bytes once
 * their signature passes, and install() hands those bytes to stageUpdate and drops the offer. The
 * offers and the rid counter are shared between threads under one mutex, which is not held during
 * network or disk work. registerUpdater exposes the steps as bridge commands that run on the
 * worker pool.
 */
#include "updater.hpp"

#include <fmt/format.h>

#include <charconv>

#include "base/base64.hpp"
#include "minisign.hpp"
#include "update_install.hpp"

namespace lumbara::host {

namespace {

constexpr std::string_view NO_KEY =
    "Versi ini dibuat tanpa kunci pembaruan, jadi pembaruan otomatis tidak bisa dipasang. Unduh versi terbaru secara "
    "manual.";

std::unexpected<Error> failed(std::string message) { return fail(ErrorCategory::Unavailable, std::move(message)); }

// An unreachable server and a status other than 200 each become an Unavailable error; `what` is
// the subject that opens the sentence.
Result<std::string> fetch(HttpTransport& http, const std::string& url, double timeoutMs, std::string_view what) {
  HttpRequest request;
  request.url = url;
  request.timeoutMs = timeoutMs;
  HttpResponse response = http.perform(request);
  if (response.outcome != HttpResponse::Outcome::Answered)
    return failed(fmt::format("{} tidak bisa diunduh: server pembaruan tidak terjangkau.", what));
  if (response.status != 200) return failed(fmt::format("{} tidak bisa diunduh (status {}).", what, response.status));
  return std::move(response.body);
}

// Reads up to four numbers after an optional "v" and stops at the first thing that is not a number
// or a dot: "v1.10.0-beta" gives 1, 10, 0 and "beta" gives an empty list. Suffixes therefore play
// no part in comparisons.
std::vector<long> versionParts(std::string_view version) {
  std::vector<long> parts;
  std::size_t start = version.starts_with('v') ? 1 : 0;
  while (start < version.size() && parts.size() < 4) {
    long value = 0;
    auto [end, error] = std::from_chars(version.data() + start, version.data() + version.size(), value);
    if (error != std::errc()) break;
    parts.push_back(value);
    start = static_cast<std::size_t>(end - version.data());
    if (start >= version.size() || version[start] != '.') break;
    ++start;
  }
  return parts;
}

}  // namespace

std::string manifestAddressOf(std::string_view endpoint) {
  std::string address(endpoint);
  if (address.ends_with("/latest.json")) return address;
  while (!address.empty() && address.back() == '/') address.pop_back();
  // Trailing slashes are stripped first, so "host/updates//" gives "host/updates/latest.json".
  return address + "/latest.json";
}

int compareVersions(std::string_view a, std::string_view b) {
  auto left = versionParts(a), right = versionParts(b);
  // Missing parts count as 0, so "2.0" equals "2.0.0". Parts compare as numbers: 1.10.0 is newer
  // than 1.9.3 because 10 is greater than 9.
  for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
    long x = i < left.size() ? left[i] : 0, y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

// The transport is kept by reference and must outlive the updater.
Updater::Updater(UpdaterConfig config, HttpTransport& http) : config_(std::move(config)), http_(http) {}

Result<Json> Updater::check() {
  ASSIGN_OR_RETURN(std::string text, fetch(http_, config_.manifestUrl, 15000, "Daftar pembaruan"));
  auto manifest = parseJson(text);
  if (!manifest || !manifest->is_object()) return failed("Daftar pembaruan rusak.");
  const Json& entry = manifest->value("platforms", Json::object()).value(std::string(UPDATE_PLATFORM), Json());
  std::string version = manifest->value("version", std::string());
  // A version without a leading number would compare as 0 and look like nothing new; here it is
  // reported as a broken manifest instead.
  if (version.empty() || versionParts(version).empty())
    return failed("Daftar pembaruan rusak: versinya tidak terbaca.");
  // The same version, an older one or a manifest without an entry for this platform is a normal
  // answer, null, not an error.
  if (compareVersions(version, config_.currentVersion) <= 0 || !entry.is_object()) return Json(nullptr);
  std::string url = entry.value("url", std::string()), signature = entry.value("signature", std::string());
  if (url.empty() || signature.empty()) return failed("Daftar pembaruan rusak: berkas atau tanda tangannya tidak ada.");

  std::lock_guard lock(mutex_);
  // Each newer release found gets a fresh rid, even if an earlier check offered the same version;
  // earlier offers stay usable.
  std::string rid = std::to_string(nextRid_++);
  offers_[rid] = Offer{version, url, signature, std::nullopt};
  // The rid leaves as a number although the map is keyed by text; `ridOf` in registerUpdater turns
  // it back.
  return Json{{"rid", std::stoi(rid)},
              {"available", true},
              {"currentVersion", config_.currentVersion},
              {"version", version},
              {"date", manifest->value("pub_date", Json())},
              {"body", manifest->value("notes", Json())}};
}

// Returns a copy, so callers can work for minutes without the lock while other threads change the
// map. The copy includes the verified program if there is one.
Result<Updater::Offer> Updater::offer(const std::string& rid) {
  std::lock_guard lock(mutex_);
  auto found = offers_.find(rid);
  if (found == offers_.end())
    return fail(ErrorCategory::NotFound, "Pembaruan ini tidak dikenal lagi. Periksa pembaruan sekali lagi.");
  return found->second;
}

// Refusals that need no network come first: no key, a folder that cannot be written, an unknown
// rid, an unreadable key or signature. The key and the signature are both Base64 around a whole
// minisign text, which has Base64 lines of its own.
Result<Json> Updater::download(const std::string& rid) {
  if (config_.publicKey.empty()) return failed(std::string(NO_KEY));
  if (!config_.executable.empty()) RETURN_IF_ERROR(checkInstallable(config_.executable));
  ASSIGN_OR_RETURN(Offer wanted, offer(rid));
  auto keyText = decodeBase64(config_.publicKey);
  if (!keyText) return failed(std::string(NO_KEY));
  ASSIGN_OR_RETURN(MinisignKey key, parseMinisignKey(*keyText));
  auto signatureText = decodeBase64(wanted.signature);
  if (!signatureText) return fail(ErrorCategory::Rejected, "Tanda tangan pembaruan rusak.");
  ASSIGN_OR_RETURN(std::string program, fetch(http_, wanted.url, 10 * 60 * 1000, "Berkas pembaruan"));
  // Must stay before the assignment below: install() takes a filled `verified` as proof that the
  // signature passed and does not check again.
  RETURN_IF_ERROR(verifyMinisign(program, *signatureText, key));
  std::lock_guard lock(mutex_);
  offers_[rid].verified = std::move(program);
  return Json(nullptr);
}

// The offer is erased only after staging succeeds, so a storage failure can be retried without
// another download. After success the rid is unknown.
Result<Json> Updater::install(const std::string& rid) {
  ASSIGN_OR_RETURN(Offer wanted, offer(rid));
  if (!wanted.verified) return fail(ErrorCategory::Invalid, "Pembaruan belum diunduh.");
  RETURN_IF_ERROR(stageUpdate(config_.dataDir, wanted.version, *wanted.verified));
  std::lock_guard lock(mutex_);
  offers_.erase(rid);
  return Json(nullptr);
}

Result<Json> Updater::downloadAndInstall(const std::string& rid) {
  RETURN_IF_ERROR(download(rid));
  return install(rid);
}

void registerUpdater(Bridge& bridge, Updater& updater, WorkerPool& workers) {
  // The reply is sent from the worker thread when the work ends. The pool and the updater are
  // captured by reference, so both must outlive the registered commands.
  auto onWorker = [&workers](Reply reply, std::function<Result<Json>()> work) {
    workers.submit([reply = std::move(reply), work = std::move(work)] { reply(work()); });
  };
  // Accepts the number 7 or the text "7", both giving the key "7". A missing rid or another type
  // gives nothing.
  auto ridOf = [](const Json& args) -> std::optional<std::string> {
    auto rid = args.find("rid");
    if (rid == args.end()) return std::nullopt;
    if (rid->is_number_integer()) return std::to_string(rid->get<long long>());
    if (rid->is_string()) return rid->get<std::string>();
    return std::nullopt;
  };
  bridge.registerCommand("updater", "check", [&updater, onWorker](const Json&, Reply reply) {
    onWorker(std::move(reply), [&updater] { return updater.check(); });
  });
  // The progress channel (`onEvent`) is accepted; the page listens to none.
  for (auto [name, run] : std::initializer_list<std::pair<const char*, Result<Json> (Updater::*)(const std::string&)>>{
           {"download", &Updater::download},
           {"install", &Updater::install},
           {"download_and_install", &Updater::downloadAndInstall}}) {
    // The three commands share one signature, so a member pointer picks the step. A bad rid is
    // answered at once, without using a worker.
    bridge.registerCommand("updater", name, [&updater, onWorker, ridOf, run](const Json& args, Reply reply) {
      auto rid = ridOf(args);
      if (!rid) {
        reply(fail(ErrorCategory::Invalid, "missing field `rid`"));
        return;
      }
      onWorker(std::move(reply), [&updater, run, rid = *rid] { return (updater.*run)(rid); });
    });
  }
}

}  // namespace lumbara::host
