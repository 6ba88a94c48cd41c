// Updates: minisign checks with a key made for the test, the updater against a manifest and a
// package served on loopback, and the swap at the next start with its rollback.
#include "updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sodium.h>

#include <fstream>

#include "base/base64.hpp"
#include "base/test_support.hpp"
#include "minisign.hpp"
#include "update_install.hpp"

using namespace lumbara;
using namespace lumbara::host;
namespace fs = std::filesystem;

namespace {

// A minisign key pair and the texts minisign itself would write.
struct SigningKey {
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
  std::string keyId;
  // The id is one character repeated eight times, so two keys made with the same character share
  // an id yet have different key pairs.
  explicit SigningKey(char id) : keyId(8, id) {
    // libsodium must be initialised before it makes keys. A repeated call returns 1, not a
    // negative value, so creating several keys is fine.
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(publicKey, secretKey);
  }
  // 2 + 8 + 32 bytes give the 42 that parseMinisignKey demands.
  std::string publicKeyText() const {
    std::string raw = "Ed" + keyId + std::string(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
    return "untrusted comment: minisign public key\n" + encodeBase64(raw) + "\n";
  }
  // Signs exactly the bytes given. sign() uses it twice, for the file or its digest and for the
  // global signature.
  std::string detached(std::string_view message) const {
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secretKey);
    return std::string(reinterpret_cast<const char*>(signature), sizeof signature);
  }
  // The .minisig text of `data`, prehashed ("ED") unless `legacy`.
  std::string sign(std::string_view data, bool legacy = false, std::string trusted = "timestamp:1 file:lumbara") const {
    std::string message(data);
    if (!legacy) {
      unsigned char digest[64];
      crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    std::string signature = detached(message);
    // The global signature covers the raw 64 signature bytes plus the comment without its "trusted
    // comment: " prefix, the same bytes verifyMinisign puts together.
    std::string global = detached(signature + trusted);
    return "untrusted comment: signature from minisign secret key\n" +
           encodeBase64((legacy ? "Ed" : "ED") + keyId + signature) + "\ntrusted comment: " + trusted + "\n" +
           encodeBase64(global) + "\n";
  }
};

// A file that cannot be opened reads as an empty string, so a comparison with real content fails
// instead of throwing.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of its statement, so the file is complete before it is
// made executable and run.
void writeProgram(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

}  // namespace

// Starts from signatures that pass in both forms, then changes one thing at a time: the file, the
// key id, the key behind an equal id, the trusted comment and the format.
TEST(Minisign, OnlyTheRightKeyOverTheUntouchedFilePasses) {
  // `sameIdOtherKey` shares the id "aaaaaaaa" with `ours`, so it gets past the id comparison and
  // has to be stopped by the signature check.
  SigningKey ours('a'), theirs('b'), sameIdOtherKey('a');
  auto key = parseMinisignKey(ours.publicKeyText());
  ASSERT_TRUE(key) << key.error().message;
  std::string program =
      "\x7f"
      "ELF program bytes";

  EXPECT_TRUE(verifyMinisign(program, ours.sign(program), *key)) << "prehashed";
  EXPECT_TRUE(verifyMinisign(program, ours.sign(program, true), *key)) << "legacy";
  EXPECT_FALSE(verifyMinisign(program + "!", ours.sign(program), *key)) << "a changed byte";
  // The exact message shows that the id comparison refused it, before any signature was checked.
  EXPECT_EQ(verifyMinisign(program, theirs.sign(program), *key).error().message,
            "Pembaruan ini ditandatangani dengan kunci lain; tidak dipasang.");
  EXPECT_FALSE(verifyMinisign(program, sameIdOtherKey.sign(program), *key)) << "the same key id is not enough";
  std::string swappedComment = ours.sign(program);
  // Both texts are 12 characters long, so the layout stays the same and the file's own signature
  // still passes; the global signature is what fails.
  swappedComment.replace(swappedComment.find("file:lumbara"), 12, "file:lainnya");
  EXPECT_FALSE(verifyMinisign(program, swappedComment, *key)) << "the trusted comment is signed";
  EXPECT_FALSE(verifyMinisign(program, "bukan tanda tangan", *key));
  // "AAAA" decodes to three bytes, not 42, so the length check refuses it although the first line
  // is right.
  EXPECT_FALSE(parseMinisignKey("untrusted comment: x\nAAAA\n"));
}

// Uses one offer twice: first against a changed file, then, after other updaters have been
// refused, against the right one. In between, a missing pending.json is the sign that nothing was
// staged.
TEST(Updater, AGoodUpdateIsStagedATamperedOneNever) {
  SigningKey ours('k'), theirs('z');
  std::string program = "#!/bin/sh\necho baru\n";
  std::string served = program;
  std::string signature = ours.sign(program);
  std::string version = "99.1.0";
  lumbara::testing::FakeService site;
  // The handlers capture `version`, `served` and `signature` by reference, so assigning to these
  // later changes what the next request gets without restarting the service.
  site.route("GET", "/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    Json manifest = {
        {"version", version},
        {"notes", "Perbaikan"},
        {"pub_date", "2026-12-16T00:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", site.baseUrl() + "/lumbara"}, {"signature", encodeBase64(signature)}}}}}};
    res.set_content(manifest.dump(), "application/json");
  });
  site.route("GET", "/lumbara", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(served, "application/octet-stream");
  });
  site.start();
  lumbara::testing::TempDir dir;
  HttpTransport http;
  // `executable` keeps its empty default, so download() skips the folder check. The updater is
  // built directly in the caller's variable, which matters because its mutex can be neither copied
  // nor moved.
  auto updaterWith = [&](std::string key) {
    return Updater(UpdaterConfig{manifestAddressOf(site.baseUrl()), encodeBase64(key), dir.path(), "0.9.0"}, http);
  };

  Updater updater = updaterWith(ours.publicKeyText());
  auto offered = updater.check();
  ASSERT_TRUE(offered) << offered.error().message;
  EXPECT_EQ((*offered)["version"], "99.1.0");
  EXPECT_EQ((*offered)["currentVersion"], "0.9.0");
  std::string rid = std::to_string((*offered)["rid"].get<int>());

  // The manifest still carries the signature of the original program, so the extra line makes the
  // digest differ.
  served = program + "# disisipkan\n";
  auto tampered = updater.downloadAndInstall(rid);
  ASSERT_FALSE(tampered);
  EXPECT_EQ(tampered.error().message, "Tanda tangan pembaruan tidak cocok; berkasnya tidak dipasang.");
  EXPECT_FALSE(fs::exists(dir.path() / "updates" / "pending.json"));

  served = program;
  // Each Updater has its own offers and counter, so this one needs a check() of its own before it
  // has a rid to use. The file is the right one again, which leaves the key as the sole reason for
  // refusal.
  Updater stranger = updaterWith(theirs.publicKeyText());
  auto wrongKey = stranger.downloadAndInstall(std::to_string((*stranger.check())["rid"].get<int>()));
  ASSERT_FALSE(wrongKey);
  EXPECT_FALSE(fs::exists(dir.path() / "updates" / "pending.json")) << "a wrong key installs nothing";

  // Without a key, check() still finds the release; the refusal comes from download().
  Updater keyless(UpdaterConfig{manifestAddressOf(site.baseUrl()), "", dir.path(), "0.9.0"}, http);
  auto refused = keyless.downloadAndInstall(std::to_string((*keyless.check())["rid"].get<int>()));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().message.find("tanpa kunci pembaruan"), std::string::npos);

  // The same rid still works because a failed download leaves its offer in place.
  auto installed = updater.downloadAndInstall(rid);
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(readFile(dir.path() / "updates" / "lumbara-99.1.0"), program);
  // install() erased the offer after staging it, so the rid is no longer found.
  EXPECT_FALSE(updater.install(rid)) << "an offer is used once";

  // The manifest now names the version already running, which compares as 0.
  version = "0.9.0";
  auto same = updater.check();
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->is_null()) << "nothing newer: null";
  EXPECT_EQ(compareVersions("1.10.0", "1.9.3"), 1);
  EXPECT_EQ(compareVersions("v2.0", "2.0.0"), 0);
}

// Each prepareStart call plays one start of the program. Restart means the file on disk was
// replaced, Continue that the current program goes on. Three staged versions cover a failed
// self-check, a confirmed start and a start that is never confirmed.
TEST(Updater, TheNextStartSwapsInAWorkingVersionAndRollsBackOneThatNeverStarts) {
  lumbara::testing::TempDir dir;
  fs::path program = dir.path() / "bin" / "lumbara", data = dir.path() / "data";
  fs::create_directories(program.parent_path());
  // Shell scripts serve as programs: the exit code answers the self-check, and the trailing
  // comment makes each content different so the file comparisons can tell versions apart.
  writeProgram(program, "#!/bin/sh\nexit 0\n# lama\n");
  const std::string old = readFile(program);

  // One that cannot even answer --self-check is never swapped in.
  ASSERT_TRUE(stageUpdate(data, "2.0.0", "#!/bin/sh\nexit 3\n"));
  // Exit code 3 is a clean exit but not 0, so the self-check is false.
  EXPECT_FALSE(runSelfCheck(data / "updates" / "lumbara-2.0.0"));
  StartDecision refused = prepareStart(program, data, runSelfCheck);
  EXPECT_EQ(refused.action, StartDecision::Action::Continue);
  EXPECT_EQ(readFile(program), old);
  // The staged file is deleted along with its record, so later starts do not test it again.
  EXPECT_FALSE(fs::exists(data / "updates" / "lumbara-2.0.0"));

  // A working one is swapped in; its confirmed start keeps it.
  const std::string fresh = "#!/bin/sh\nexit 0\n# baru\n";
  ASSERT_TRUE(stageUpdate(data, "2.0.1", fresh));
  // The staged script exits 0, so this start installs it and asks for a restart.
  EXPECT_EQ(prepareStart(program, data, runSelfCheck).action, StartDecision::Action::Restart);
  EXPECT_EQ(readFile(program), fresh);
  EXPECT_EQ(readFile(program.string() + ".previous"), old);
  // This start finds swapped.json with attempted=false, marks it true and continues, as no other
  // update is pending.
  EXPECT_EQ(prepareStart(program, data, runSelfCheck).action, StartDecision::Action::Continue) << "its first start";
  confirmStarted(data);
  // With the record deleted by confirmStarted, a further start has nothing to do. Without that
  // call this one would have rolled back.
  EXPECT_EQ(prepareStart(program, data, runSelfCheck).action, StartDecision::Action::Continue);
  EXPECT_EQ(readFile(program), fresh);

  // One that never confirms its start goes back to the previous version on the start after.
  fs::rename(program, program.string() + ".previous");
  // Puts the old program back in place. The .previous file now holds 2.0.1, and the next swap
  // overwrites it with this old program, which is what the rollback below must restore.
  writeProgram(program, old);
  const std::string broken = "#!/bin/sh\nexit 0\n# rusak saat jalan\n";
  ASSERT_TRUE(stageUpdate(data, "2.0.2", broken));
  // Three starts without confirmStarted: this one installs 2.0.2, the second marks it attempted,
  // the third finds the mark and restores .previous.
  EXPECT_EQ(prepareStart(program, data, runSelfCheck).action, StartDecision::Action::Restart);
  EXPECT_EQ(prepareStart(program, data, runSelfCheck).action, StartDecision::Action::Continue)
      << "it starts, then dies";
  StartDecision back = prepareStart(program, data, runSelfCheck);
  EXPECT_EQ(back.action, StartDecision::Action::Restart);
  EXPECT_EQ(readFile(program), old);
  // The note names the version that failed, read from swapped.json, not the one restored.
  EXPECT_NE(back.note.find("2.0.2"), std::string::npos);
}

// Covers a failure after the self-check has passed: the program stays as it was, and the staged
// file and pending.json survive for another try.
TEST(Updater, ASwapThatFailsIsReportedAndTheUpdateKeptForTheNextStart) {
  lumbara::testing::TempDir dir;
  fs::path program = dir.path() / "bin" / "lumbara", data = dir.path() / "data";
  fs::create_directories(program.parent_path());
  writeProgram(program, "#!/bin/sh\nexit 0\n# lama\n");
  const std::string old = readFile(program);
  const std::string fresh = "#!/bin/sh\nexit 0\n# baru\n";
  ASSERT_TRUE(stageUpdate(data, "3.0.0", fresh));

  // Something in the way of the new program: nothing is swapped, the start says so, the update stays.
  fs::create_directories(program.string() + ".new/menghalangi");
  // copy_file cannot overwrite a directory, so the swap fails before the old program is renamed.
  // The entry inside keeps the directory from being empty, so the cleanup of ".new" cannot remove
  // it either.
  StartDecision blocked = prepareStart(program, data, runSelfCheck);
  EXPECT_EQ(blocked.action, StartDecision::Action::Continue);
  EXPECT_NE(blocked.note.find("tidak bisa dipasang"), std::string::npos) << blocked.note;
  EXPECT_EQ(readFile(program), old);
  EXPECT_TRUE(fs::exists(data / "updates" / "lumbara-3.0.0"));

  // Once the way is clear, the next start finishes the install from the same staged file, with no
  // new stageUpdate call.
  fs::remove_all(program.string() + ".new");
  StartDecision installed = prepareStart(program, data, runSelfCheck);
  EXPECT_EQ(installed.action, StartDecision::Action::Restart);
  EXPECT_EQ(installed.note, "versi 3.0.0 dipasang");
  EXPECT_EQ(readFile(program), fresh);
}

// Shows that the folder check comes before the download by counting requests for the program file.
TEST(Updater, AnInstallThisAccountCannotWriteIsRefusedBeforeDownloading) {
  int fetched = 0;
  lumbara::testing::FakeService site;
  site.route("GET", "/latest.json", [&](const httplib::Request&, httplib::Response& res) {
    // check() needs just a non-empty signature to make an offer; this one is never decoded, as
    // download() stops at the folder check.
    Json manifest = {{"version", "99.2.0"},
                     {"platforms", {{"linux-x86_64", {{"url", site.baseUrl() + "/lumbara"}, {"signature", "eA=="}}}}}};
    res.set_content(manifest.dump(), "application/json");
  });
  site.route("GET", "/lumbara", [&](const httplib::Request&, httplib::Response& res) {
    // Counts requests for the program alone; the manifest has its own route and is fetched by
    // check().
    ++fetched;
    res.set_content("x", "application/octet-stream");
  });
  site.start();
  lumbara::testing::TempDir dir;
  HttpTransport http;
  SigningKey ours('k');
  // The "tidak-ada" folder is not created, so the write check fails for any account, even one that
  // may write everywhere.
  Updater updater(UpdaterConfig{manifestAddressOf(site.baseUrl()), encodeBase64(ours.publicKeyText()), dir.path(),
                                "0.9.0", dir.path() / "tidak-ada" / "lumbara"},
                  http);
  auto offered = updater.check();
  ASSERT_TRUE(offered && offered->is_object());
  auto refused = updater.downloadAndInstall(std::to_string((*offered)["rid"].get<int>()));
  ASSERT_FALSE(refused);
  // Forbidden comes from checkInstallable; a failed download would be Unavailable and a bad
  // signature Rejected.
  EXPECT_EQ(refused.error().category, ErrorCategory::Forbidden);
  EXPECT_NE(refused.error().message.find("Pembaruan otomatis tidak bisa dipasang"), std::string::npos);
  EXPECT_EQ(fetched, 0) << "refused before anything is downloaded";
}
