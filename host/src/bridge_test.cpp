/*
 * Checks the bridge's gatekeeping with small handlers that answer at once. One test sends allowed
 * and refused calls and compares the exact sentences, using a counter to prove that refused calls
 * ran nothing; the other feeds the name parser good and malformed names.
 */
#include <gtest/gtest.h>

#include "bridge.hpp"

using namespace lumbara;
using namespace lumbara::host;

namespace {
Result<Json> call(const Bridge& bridge, std::string_view window, std::string_view name, const Json& args) {
  std::optional<Result<Json>> answer;
  // The answer is read as soon as dispatch returns, so this helper suits only handlers that reply
  // before returning.
  bridge.dispatch(window, name, args, [&](Result<Json> result) { answer = std::move(result); });
  return std::move(*answer);
}
}  // namespace

TEST(Bridge, OnlyAllowedCommandsReachTheirHandlers) {
  Permissions permissions = Permissions::defaults();
  Bridge bridge(permissions);
  int ran = 0;
  // "secret" gets a handler too, so its refusal below can come only from the permissions.
  for (const char* ns : {"printer", "core", "secret"})
    bridge.registerCommand(ns, "list_system_printers", [&](const Json&, Reply reply) {
      ++ran;
      reply(Json::array());
    });
  bridge.registerCommand("core", "appInfo", [](const Json&, Reply reply) { reply(Json{{"version", "0.2.32"}}); });

  EXPECT_EQ(*call(bridge, "main", "plugin:printer|list_system_printers", Json::object()), Json::array());
  EXPECT_EQ((*call(bridge, "main", "plugin:core|appInfo", Json::object()))["version"], "0.2.32");

  struct Refusal {
    std::string window, name, message;
  };
  // The sentences also pin the order of the checks. format_disk has neither permission nor handler
  // and is answered as not permitted, while updater|check is permitted by default but has no
  // handler, so it is answered as not available.
  for (const auto& r : std::vector<Refusal>{
           {"main", "plugin:secret|list_system_printers",
            "Perintah plugin:secret|list_system_printers tidak diizinkan di jendela ini"},
           {"other", "plugin:printer|list_system_printers",
            "Perintah plugin:printer|list_system_printers tidak diizinkan di jendela ini"},
           {"main", "plugin:printer|format_disk", "Perintah plugin:printer|format_disk tidak diizinkan di jendela ini"},
           {"main", "printer|print", "Perintah tidak dikenal: printer|print"},
           {"main", "plugin:printer|", "Perintah tidak dikenal: plugin:printer|"},
           {"main", "plugin:core|a b", "Perintah tidak dikenal: plugin:core|a b"},
           {"main", "plugin:updater|check", "Perintah plugin:updater|check belum tersedia di versi ini"},
       }) {
    auto result = call(bridge, r.window, r.name, Json::object());
    ASSERT_FALSE(result) << r.name;
    EXPECT_EQ(result.error().message, r.message);
  }
  // Only the first printer call counts, since appInfo has a handler that leaves the counter alone.
  EXPECT_EQ(ran, 1) << "refused commands never ran";

  // The command is permitted and registered, so only the array in place of an object is refused.
  auto notAnObject = call(bridge, "main", "plugin:core|appInfo", Json::array());
  EXPECT_EQ(notAnObject.error().message, "invalid args for command `appInfo`: expected a JSON object");
}

TEST(Bridge, CommandNamesParse) {
  auto parsed = parseCommandName("plugin:printer|print_spool");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->ns, "printer");
  EXPECT_EQ(parsed->command, "print_spool");
  // These cover a missing prefix, bar or part, a second bar, and a prefix in the wrong case.
  for (const char* bad : {"", "plugin:", "plugin:|x", "plugin:x", "plugin:x|y|z", "PLUGIN:x|y"})
    EXPECT_FALSE(parseCommandName(bad)) << bad;
}
