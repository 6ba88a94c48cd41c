/*
 * Checks the view-building half of the role settings on plain in-memory data, with no server call.
 * One test feeds fixed roles and a made-up session to rolesTabOf and reads the order, wording and
 * flags of the resulting cards. The other runs policyEditorView over a small catalog with several
 * searches. The expected strings are the Indonesian texts users see, so a change of wording must
 * be made here too.
 */
#include "team/roles_admin.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

namespace {

// SessionInfo is filled by position, with roleId third and role last; two strings swapped by
// mistake would still compile.
SessionState signedIn(const std::string& role, const std::string& roleId, std::vector<std::string> policies) {
  SessionState state;
  state.status = "authenticated";
  state.session = SessionInfo{"u1", "t1", roleId, "Toko Ani", role};
  state.policies = std::move(policies);
  return state;
}

// Listed in the reverse of the expected tab order, so the order checks fail unless rolesTabOf
// sorts. The owner's policy list is nullopt, yet its card must still say it holds everything.
std::vector<wire::Role> storeRoles() {
  return {
      {"r-gudang", "Gudang", std::nullopt, false, std::vector<std::string>{"item:list:read"}, {}},
      {"r-kasir", "Kasir toko", "KASIR", true, std::vector<std::string>{"sale:list:create", "sale:list:read"}, {}},
      {"r-owner", "Owner", "OWNER", true, std::nullopt, {}},
  };
}

}  // namespace

TEST(RolesTab, WhatEachUserMayDoToEachRole) {
  // The owner's session lists no policies, so the rights expected below must come from the role
  // itself.
  RolesTab asOwner = rolesTabOf(storeRoles(), {}, signedIn("OWNER", "r-owner", {}));
  // ASSERT ends the test on a wrong count, because the lines below index into the vector.
  ASSERT_EQ(asOwner.roles.size(), 3u);
  EXPECT_EQ(asOwner.roles[2].name, "Gudang") << "the owner first, the built-in roles next, the shop's own last";
  const RoleCard& owner = asOwner.roles[0];
  EXPECT_EQ(owner.name, "Pemilik");
  EXPECT_EQ(owner.summary, "Memegang semua izin (pemilik toko)");
  EXPECT_EQ(owner.locked, "Memegang semua izin — tidak dapat diubah");
  EXPECT_FALSE(owner.mayEdit || owner.mayDelete || owner.mayReset);
  const RoleCard& kasir = asOwner.roles[1];
  EXPECT_EQ(kasir.name, "Kasir");
  EXPECT_EQ(kasir.summary, "2 izin aktif");
  EXPECT_TRUE(kasir.mayEdit && kasir.mayReset);
  EXPECT_FALSE(kasir.mayDelete) << "a built-in role stays";
  EXPECT_TRUE(asOwner.roles[2].mayDelete && !asOwner.roles[2].mayReset);
  EXPECT_TRUE(asOwner.mayCreate);

  // A manager who may edit roles, but not the one they hold, and may not create or delete.
  RolesTab asManager =
      rolesTabOf(storeRoles(), {}, signedIn("Gudang", "r-gudang", {"admin:role:list", "admin:role:update:policy"}));
  EXPECT_FALSE(asManager.mayCreate);
  EXPECT_TRUE(asManager.roles[1].mayEdit);
  EXPECT_FALSE(asManager.roles[1].mayDelete);
  // The card's id equals the session's roleId, so the update policy that opens the cashier role
  // has no effect here.
  const RoleCard& own = asManager.roles[2];
  EXPECT_FALSE(own.mayEdit || own.mayDelete);
  EXPECT_EQ(own.locked, "Izin role Anda sendiri hanya bisa diubah oleh pemilik toko");
}

TEST(RolesTab, TheEditorGroupsByModuleSearchesAndCountsEveryTick) {
  PolicyCatalog catalog;
  catalog.policies = {{"admin:role:list", "admin:role:list", "Lihat Role"},
                      {"sale:list:create", "sale:list:create", "Buat Penjualan"},
                      {"sale:drawer:open", "sale:drawer:open", "Buka Laci Kas"},
                      {"item:list:read", "item:list:read", "Lihat Barang & Stok"},
                      {"custom:thing:do", "custom:thing:do", ""}};
  // Ten in the morning local time, so the local date is 16 December whatever the machine's time
  // zone.
  std::string grantedAt = isoInstant(*localDayStart("2026-12-16") + std::chrono::hours(10));
  std::vector<wire::RoleGrant> grants = {{"sale:drawer:open", grantedAt, "Ani"},
                                         {"item:list:read", grantedAt, std::nullopt}};
  std::vector<std::string> ticked = {"sale:drawer:open", "item:list:read", "admin:role:list"};

  PolicyEditorView all = policyEditorView(catalog, ticked, grants, "");
  std::vector<std::string> labels;
  for (const auto& group : all.groups) labels.push_back(group.label);
  // The admin policy comes first in the catalog but its group third, and the unknown module goes
  // last.
  EXPECT_EQ(labels, (std::vector<std::string>{"Penjualan", "Barang & Stok", "Role & Izin", "custom"}));
  EXPECT_EQ(all.counter, "3 izin");
  EXPECT_FALSE(all.emptyText);
  const PolicyLine& drawer = all.groups[0].policies[1];
  EXPECT_TRUE(drawer.ticked);
  EXPECT_EQ(drawer.granted, "diberikan 16 Des 2026 · Ani");
  EXPECT_EQ(drawer.hint, "Laci tetap terbuka sendiri saat nota tunai disimpan, juga tanpa izin ini");
  EXPECT_EQ(all.groups[1].policies[0].granted, "diberikan 16 Des 2026");
  EXPECT_FALSE(all.groups[0].policies[0].granted) << "not ticked, nothing granted";
  EXPECT_EQ(all.groups[3].policies[0].label, "custom:thing:do") << "no label: the policy itself";

  struct Case {
    const char* query;
    std::vector<std::string> names;
  };
  // The searches cover a label in another case, a policy string with leading spaces and capitals,
  // and a second label match.
  for (const Case& c : {Case{"laci", {"sale:drawer:open"}}, Case{"  SALE:LIST", {"sale:list:create"}},
                        Case{"barang", {"item:list:read"}}}) {
    PolicyEditorView found = policyEditorView(catalog, ticked, grants, c.query);
    std::vector<std::string> names;
    for (const auto& group : found.groups)
      for (const auto& line : group.policies) names.push_back(line.name);
    EXPECT_EQ(names, c.names) << c.query;
    EXPECT_EQ(found.counter, "3 izin") << "the counter is over every policy";
  }
  EXPECT_EQ(policyEditorView(catalog, ticked, grants, "diskon").emptyText,
            "Tidak ada izin yang cocok dengan “diskon”.");
}
