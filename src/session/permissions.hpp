#pragma once
// Who may open a page or use a control: the owner always; a staff member when some policy of their
// role matches the gate, by module prefix or exactly.
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/records.hpp"
#include "contract/policies.hpp"
#include "session/session_state.hpp"

namespace lumbara {

struct PolicyGateSpec {
  std::optional<std::string> startsWith;
  std::optional<std::string> equal;
  static constexpr std::string_view kRecordName = "PolicyGateSpec";
  static constexpr auto fields() {
    return std::tuple{field("startsWith", &PolicyGateSpec::startsWith), field("equal", &PolicyGateSpec::equal)};
  }
};

// The prefix "sale" matches policy::SALE_LIST_READ and a bare "sale", never "salesman:list".
bool can(const SessionState& state, const PolicyGateSpec& gate);
bool canModule(const SessionState& state, std::string_view prefix);
bool canSeeCost(const SessionState& state);

}  // namespace lumbara
