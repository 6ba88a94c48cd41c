/*
 * Publishes the token claim readers to the command table, each as a pure command with one text
 * argument.
 */
#include "contract/contract_commands.hpp"

#include "contract/token_claims.hpp"

namespace lumbara {

void registerContractCommands(CommandTable& table) {
  // These lambdas only forward, so results and failures are those of the called function.
  table.pure("tokenClaims", {"token"}, [](std::string token) { return tokenClaims(token); });
  table.pure("isReadOnlyToken", {"token"}, [](std::string token) { return isReadOnlyToken(token); });
  table.pure("tenantIdFromToken", {"token"}, [](std::string token) { return tenantIdFromToken(token); });
}

}  // namespace lumbara
