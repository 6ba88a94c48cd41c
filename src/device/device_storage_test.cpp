/*
 * Checks both stores through their public interface: values must survive closing and reopening the
 * database, its folder and files must be closed to other users, and session values live in the
 * object alone. The permission checks read the real mode bits with `stat`, so they need a POSIX
 * system.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "base/test_support.hpp"
#include "device/token_store.hpp"

using namespace lumbara;

TEST(LocalStorage, SurvivesReopenAndIsPrivateToTheUser) {
  lumbara::testing::TempDir dir;
  auto dataDir = dir.path() / "lumbara";
  {
    auto storage = LocalStorage::open(dataDir);
    ASSERT_TRUE(storage) << storage.error().message;
    ASSERT_TRUE((*storage)->setItem(storage_keys::TOKEN, "header.payload.sig"));
    ASSERT_TRUE((*storage)->setItem("lumbara.tema", "gelap"));
    // A second write to the same key must replace the value, not fail on the primary key.
    ASSERT_TRUE((*storage)->setItem("lumbara.tema", "sistem"));
    (*storage)->removeItem("lumbara.tidak-ada");
  }
  // The block above has closed the first connection, so what is read now comes from disk.
  auto storage = LocalStorage::open(dataDir);
  ASSERT_TRUE(storage);
  EXPECT_EQ((*storage)->getItem(storage_keys::TOKEN), "header.payload.sig");
  EXPECT_EQ((*storage)->getItem("lumbara.tema"), "sistem");
  EXPECT_EQ((*storage)->keys(), (std::vector<std::string>{"lumbara.tema", "lumbara.token"}));
  (*storage)->removeItem(storage_keys::TOKEN);
  EXPECT_EQ((*storage)->getItem(storage_keys::TOKEN), std::nullopt);

  struct stat info {};
  ASSERT_EQ(stat(dataDir.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700);
  // The write-ahead log holds recently written values too, so it needs the same 0600. It is there
  // to check because `storage` is still open.
  for (const char* name : {"local-storage.sqlite", "local-storage.sqlite-wal"}) {
    ASSERT_EQ(stat((dataDir / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600) << name;
  }
}

TEST(LocalStorage, AnExistingLooseFileIsTightened) {
  lumbara::testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "d");
  chmod((dir.path() / "d").c_str(), 0755);
  { std::ofstream((dir.path() / "d" / "local-storage.sqlite").string()); }
  // Both modes are set explicitly, so the starting point does not depend on the umask.
  chmod((dir.path() / "d" / "local-storage.sqlite").c_str(), 0644);
  ASSERT_TRUE(LocalStorage::open(dir.path() / "d"));
  struct stat info {};
  stat((dir.path() / "d" / "local-storage.sqlite").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  stat((dir.path() / "d").c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0700);
}

TEST(SessionStorage, LivesInMemory) {
  SessionStorage session;
  EXPECT_EQ(session.getItem(storage_keys::IMPERSONATION_TOKEN), std::nullopt);
  ASSERT_TRUE(session.setItem(storage_keys::IMPERSONATION_TOKEN, "t"));
  EXPECT_EQ(session.getItem(storage_keys::IMPERSONATION_TOKEN), "t");
  session.removeItem(storage_keys::IMPERSONATION_TOKEN);
  EXPECT_TRUE(session.keys().empty());
}
