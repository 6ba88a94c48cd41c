/*
 * Decides access from the session's role and policies. Both helpers only build a gate for `can`,
 * so its order holds for them too: signed in, owner, then policies.
 */
#include "session/permissions.hpp"
#include "contract/policies.hpp"

namespace lumbara {

bool can(const SessionState& state, const PolicyGateSpec& gate) {
  if (!state.authenticated()) return false;
  if (state.session->role == ROLE_OWNER) return true;
  // An empty gate refuses staff, while the owner has already passed.
  if (!gate.startsWith && !gate.equal) return false;
  std::optional<std::string> prefix;
  if (gate.startsWith) prefix = gate.startsWith->ends_with(':') ? *gate.startsWith : *gate.startsWith + ":";
  for (const auto& policy : state.policies) {
    if (gate.equal && policy == *gate.equal) return true;
    // The bare match compares the gate as given: "sale" admits the policy "sale", but "sale:" does
    // not.
    if (prefix && (policy.starts_with(*prefix) || policy == *gate.startsWith)) return true;
  }
  return false;
}

bool canModule(const SessionState& state, std::string_view prefix) {
  return can(state, PolicyGateSpec{std::string(prefix), std::nullopt});
}

bool canSeeCost(const SessionState& state) {
  return can(state, PolicyGateSpec{std::nullopt, std::string(policy::ITEM_COST_READ)});
}

}  // namespace lumbara
