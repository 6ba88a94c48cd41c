/*
 * Checks the staff helpers that work on plain values, so no ApiClient and no running coroutine is
 * needed. Both tests walk a table of inputs and expected answers, and a failing row is identified
 * by its e-mail or by its filter as JSON.
 */
#include "team/users_admin.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

TEST(UsersAdmin, TheAddFormAndTheStartingRole) {
  struct Case {
    NewStoreUser user;
    std::optional<std::string> problem;
  };
  // Each rejected row breaks one rule only, so the table does not fix the order of the checks. An
  // empty password counts as none given, "pendek" (6 characters) is too short, and "cukup123"
  // passes with exactly 8.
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
  // Gudang stands before Kasir here, so "k" has to come from the code KASIR and not from the
  // position.
  EXPECT_EQ(defaultRoleId({{"o", "Pemilik", "OWNER"}, {"g", "Gudang", std::nullopt}, {"k", "Kasir", "KASIR"}}), "k");
  EXPECT_EQ(defaultRoleId({{"o", "Pemilik", "OWNER"}, {"g", "Gudang", std::nullopt}}), "g");
  EXPECT_EQ(userStatusLabel("DIUNDANG"), "Belum bisa masuk");
}

TEST(UsersAdmin, TheListFiltersBySearchRoleStatusAndNeverSignedIn) {
  std::vector<StoreUser> users = {
      {"u1", "Ani Pemilik", "ani@toko.id", "r-owner", "Pemilik", "AKTIF", "2026-12-15T08:00:00.000Z", true},
      {"u2", "Dewi", "dewi.kasir@toko.id", "r-kasir", "Kasir", "AKTIF", std::nullopt, false},
      {"u3", "Budi", "budi@toko.id", "r-kasir", "Kasir", "NONAKTIF", "2026-11-01T08:00:00.000Z", false},
      {"u4", "Sari", "sari@toko.id", "r-gudang", "Gudang", "DIUNDANG", std::nullopt, false},
  };
  struct Case {
    StoreUserFilter filter;
    std::vector<std::string> ids;
  };
  // Conditions add up: r-kasir leaves u2 and u3, then AKTIF drops u3. u2 is AKTIF without a
  // lastLoginAt, so "never signed in" is not the same as DIUNDANG.
  for (const auto& c : std::vector<Case>{
           {{}, {"u1", "u2", "u3", "u4"}},
           {{" KASIR@ "}, {"u2"}},  // the e-mail, whatever the case
           {{"bud"}, {"u3"}},
           {{"", "r-kasir"}, {"u2", "u3"}},
           {{"", std::nullopt, "NONAKTIF"}, {"u3"}},
           {{"", std::nullopt, std::nullopt, true}, {"u2", "u4"}},
           {{"", "r-kasir", "AKTIF", true}, {"u2"}},
       }) {
    std::vector<std::string> ids;
    for (const auto& user : filterStoreUsers(users, c.filter)) ids.push_back(user.userId);
    EXPECT_EQ(ids, c.ids) << toJson(c.filter).dump();
  }
}
