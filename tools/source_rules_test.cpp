// The source rules against the repository's own area declarations.
#include "source_rules.hpp"

#include <gtest/gtest.h>

using namespace lumbara::source_rules;

namespace {

const AreaGraph& repositoryAreas() {
  static const AreaGraph graph = readAreaGraph(std::filesystem::path(SOURCE_ROOT) / "src");
  return graph;
}

}  // namespace

TEST(SourceRules, AnAreaIncludesOnlyWhatItsDeclarationsReach) {
  const AreaGraph& graph = repositoryAreas();
  EXPECT_TRUE(graph.problems.empty()) << graph.problems.front();
  struct Case {
    const char* area;
    const char* include;
    bool allowed;
  };
  for (const Case& c :
       {Case{"catalog", "selling/cart.hpp", false}, Case{"catalog", "stock/stock_costing.hpp", true},
        Case{"catalog", "session/permissions.hpp", true}, Case{"stock", "catalog/catalog_model.hpp", false},
        Case{"customers", "shop/payment_accounts.hpp", true}, Case{"base", "db/sqlite.hpp", false},
        Case{"team", "shell/app_gates.hpp", false}, Case{"app", "printing/print_router.hpp", true}}) {
    std::string text = std::string("#include <vector>\n#include \"") + c.include + "\"\n";
    auto findings = includeFindings(graph, graph.reach.at(c.area), std::string("src/") + c.area, "made_up.cpp", text);
    EXPECT_EQ(findings.empty(), c.allowed) << c.area << " → " << c.include;
    if (!c.allowed && !findings.empty())
      EXPECT_EQ(findings.front(), std::string("made_up.cpp:2: src/") + c.area + " may not include " +
                                      std::string(c.include).substr(0, std::string(c.include).find('/') + 1));
  }
}

TEST(SourceRules, TheRepositoryFollowsItsRules) {
  auto findings = checkRepository(SOURCE_ROOT);
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, the first: " << findings.front();
}
