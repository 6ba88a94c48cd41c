#pragma once
// Every permission string the client checks, with its Indonesian label, and the role templates.
#include <string>
#include <string_view>
#include <vector>

namespace lumbara::service {

struct PolicyInfo {
  std::string_view name, label;
};
struct RoleTemplate {
  std::string_view code, label, description;
  std::vector<std::string_view> keys;
};

const std::vector<PolicyInfo>& policyCatalog();
const std::vector<RoleTemplate>& roleTemplates();
const RoleTemplate* findTemplate(std::string_view code);
bool isKnownPolicy(std::string_view name);
// The permission's Indonesian label ("Catat Kas"), or the name itself when it has none.
std::string_view policyLabel(std::string_view name);

}  // namespace lumbara::service
