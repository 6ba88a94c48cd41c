#pragma once
// The schema as the service carries it: the numbered steps of `service/migrations` and the stored
// functions of `service/functions.sql`, embedded when the service is built.
#include <span>
#include <string_view>

namespace lumbara::service {

struct SchemaStep {
  int version;
  std::string_view name;
  std::string_view sql;
};

std::span<const SchemaStep> schemaSteps();
std::string_view storedFunctions();

}  // namespace lumbara::service
