// The source rules against the repository's own area declarations.
#include "source_rules.hpp"

#include <gtest/gtest.h>

using namespace lumbara::source_rules;

namespace {

const AreaGraph& repositoryAreas() {
  // Built on the first call and kept for the whole test run, so the declarations are read from
  // disk only once.
  static const AreaGraph graph = readAreaGraph(std::filesystem::path(SOURCE_ROOT) / "src");
  return graph;
}

}  // namespace

TEST(SourceRules, AnAreaIncludesOnlyWhatItsDeclarationsReach) {
  const AreaGraph& graph = repositoryAreas();
  // The message after << is evaluated only when the expectation fails, so front() is never called
  // on an empty list.
  EXPECT_TRUE(graph.problems.empty()) << graph.problems.front();
  struct Case {
    const char* area;
    const char* include;
    bool allowed;
  };
  // Reach runs one way: catalog may include stock, but stock may not include catalog.
  for (const Case& c :
       {Case{"catalog", "selling/cart.hpp", false}, Case{"catalog", "stock/stock_costing.hpp", true},
        Case{"catalog", "session/permissions.hpp", true}, Case{"stock", "catalog/catalog_model.hpp", false},
        Case{"customers", "shop/payment_accounts.hpp", true}, Case{"base", "db/sqlite.hpp", false},
        Case{"team", "shell/app_gates.hpp", false}, Case{"app", "printing/print_router.hpp", true}}) {
    // The forbidden include sits on the second line, which is why the finding must say ":2:";
    // <vector> before it must yield no finding.
    std::string text = std::string("#include <vector>\n#include \"") + c.include + "\"\n";
    // at() throws for an area that has no declaration, so a renamed area fails the test here
    // instead of passing with an empty set.
    auto findings = includeFindings(graph, graph.reach.at(c.area), std::string("src/") + c.area, "made_up.cpp", text);
    EXPECT_EQ(findings.empty(), c.allowed) << c.area << " → " << c.include;
    // The finding names the area up to and including its slash: for "selling/cart.hpp", find gives
    // 7 and substr(0, 8) gives "selling/".
    if (!c.allowed && !findings.empty())
      EXPECT_EQ(findings.front(), std::string("made_up.cpp:2: src/") + c.area + " may not include " +
                                      std::string(c.include).substr(0, std::string(c.include).find('/') + 1));
  }
}

TEST(SourceRules, TheRepositoryFollowsItsRules) {
  auto findings = checkRepository(SOURCE_ROOT);
  EXPECT_TRUE(findings.empty()) << findings.size() << " findings, the first: " << findings.front();
}

TEST(SourceRules, ContractNamesAreWrittenAsTheirConstants) {
  auto texts = contractTexts(std::filesystem::path(SOURCE_ROOT) / "src" / "contract");
  for (const char* name :
       {"sale:list:create", "item:cost:read", "sale.create", "cash-entry.create", "/sync/push", "/me"})
    EXPECT_TRUE(texts.contains(name)) << name;
  EXPECT_FALSE(texts.contains("X-App-Version")) << "headers are no names of the API";

  struct Case {
    const char* code;
    bool script;
    std::size_t findings;
  };
  for (const Case& c : {
           Case{R"(bool ok = can(state, "sale:list:create");)", false, 1},
           Case{R"(bool ok = can(state, policy::SALE_LIST_CREATE);)", false, 0},
           Case{R"(Json e = {{"kind", "sale.create"}};)", false, 1},
           Case{R"(auto me = api.get("/me");)", false, 1},
           Case{R"(// the push ("/sync/push") says so)", false, 0},
           Case{R"(char quote = '"'; auto path = "/sync/pushes";)", false, 0},
           Case{R"(const gate = { equal: 'item:cost:read' };)", true, 1},
           Case{"const gate = { equal: `sale:list:read` };", true, 1},
           Case{R"(const gate = { equal: POLICY.ITEM_COST_READ };)", true, 0},
       }) {
    auto findings = literalFindings("made_up.cpp", c.code, texts, c.script);
    EXPECT_EQ(findings.size(), c.findings) << c.code;
  }
}
