/*
 * Checks the messages for a faulty new-user form, the default role picked from a list and one
 * status label.
 */
#include "session/users_admin.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

TEST(UsersAdmin, TheAddFormAndTheStartingRole) {
  struct Case {
    NewStoreUser user;
    std::optional<std::string> problem;
  };
  // The first six rows each expect a message. An empty password passes while "pendek", with 6
  // characters, does not; "cukup123" has exactly 8, the least allowed.
  for (const auto& c : std::vector<Case>{
           {{" ", "a@b.id", "r", std::nullopt}, "Nama wajib diisi (maks 100 karakter)."},
           {{"Dewi", "dewi kasir@b.id", "r", std::nullopt}, "Email tidak valid."},
           {{"Dewi", "dewi@b", "r", std::nullopt}, "Email tidak valid."},
           {{"Dewi", "dewi@@b.id", "r", std::nullopt}, "Email tidak valid."},
           {{"Dewi", "dewi@b.id", "", std::nullopt}, "Pilih peran."},
           {{"Dewi", "dewi@b.id", "r", "pendek"}, "Kata sandi minimal 8 karakter."},
           {{"Dewi", "dewi@b.id", "r", ""}, std::nullopt},
           {{"Dewi", "dewi@b.id", "r", "cukup123"}, std::nullopt},
       })
    EXPECT_EQ(newUserProblem(c.user), c.problem) << c.user.email;
  // KASIR wins even when listed last; without it the pick is Gudang, not the owner role ahead of
  // it.
  EXPECT_EQ(defaultRoleId({{"o", "Pemilik", "OWNER"}, {"g", "Gudang", std::nullopt}, {"k", "Kasir", "KASIR"}}), "k");
  EXPECT_EQ(defaultRoleId({{"o", "Pemilik", "OWNER"}, {"g", "Gudang", std::nullopt}}), "g");
  EXPECT_EQ(userStatusLabel("DIUNDANG"), "Belum bisa masuk");
}
