/*
 * Checks when the tour opens by itself and which steps a role gets. One signed-in owner is the
 * base case; each variant changes a single condition from it, so a failure points at that
 * condition.
 */
#include "shell/product_tour.hpp"

#include <gtest/gtest.h>

using namespace lumbara;

TEST(ProductTour, OpensOnlyForAMemberWhoHasNotSeenItInTheShell) {
  SessionState state;
  state.status = "authenticated";
  state.session = SessionInfo{"u1", "t1", "r1", "Warung Baru", "OWNER"};
  EXPECT_TRUE(productTourViewFor(state, "shell", false, "/dashboard").open);
  // No policies are set on this state, so all five steps rest on the OWNER role.
  EXPECT_EQ(productTourViewFor(state, "shell", false, "/dashboard").steps.size(), 5u);

  EXPECT_FALSE(productTourViewFor(state, "locked", false, "/dashboard").open);
  EXPECT_FALSE(productTourViewFor(state, "shell", true, "/dashboard").open) << "an update comes first";
  EXPECT_FALSE(productTourViewFor(state, "shell", false, "/mulai/siap").open);
  SessionState seen = state;
  seen.tourSeenAt = "2026-12-16T08:00:00.000Z";
  EXPECT_FALSE(productTourViewFor(seen, "shell", false, "/dashboard").open);
  SessionState viewing = state;
  viewing.impersonating = true;
  EXPECT_FALSE(productTourViewFor(viewing, "shell", false, "/dashboard").open);
  SessionState sample = state;
  sample.demo = wire::DemoStore{};
  EXPECT_FALSE(productTourViewFor(sample, "shell", false, "/dashboard").open);

  // A cashier is shown what a cashier uses.
  SessionState cashier = state;
  // With only sale:list:create, the steps for goods and for the sales list drop out. The first and
  // last remain because they have no policy.
  cashier.session->role = "KASIR";
  cashier.policies = {"sale:list:create"};
  std::vector<std::string> titles;
  for (const auto& step : productTourViewFor(cashier, "shell", false, "/kasir").steps) titles.push_back(step.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Selamat datang di Lumbara", "Kasir", "Pengaturan"}));
}
