# Writes OUT: the numbered steps of MIGRATIONS_DIR ("NNN_name.sql", numbered from 1 without gaps)
# and the stored functions of FUNCTIONS, as text the service carries.
file(GLOB steps "${MIGRATIONS_DIR}/*.sql")
list(SORT steps)
set(expected 1)
set(entries "")
foreach(step ${steps})
  get_filename_component(name "${step}" NAME_WE)
  if(NOT name MATCHES "^([0-9]+)_([a-z0-9_]+)$")
    message(FATAL_ERROR "${step}: a step is named NNN_name.sql")
  endif()
  math(EXPR number "${CMAKE_MATCH_1}")
  set(title "${CMAKE_MATCH_2}")
  if(NOT number EQUAL expected)
    message(FATAL_ERROR "${step}: step ${expected} is missing")
  endif()
  math(EXPR expected "${expected} + 1")
  file(READ "${step}" sql)
  string(APPEND entries "    {${number}, \"${title}\", R\"LUMBARA_SQL(${sql})LUMBARA_SQL\"},\n")
endforeach()
file(READ "${FUNCTIONS}" functions)
file(WRITE "${OUT}.new" "// Generated from service/migrations and service/functions.sql; edit those.
#include \"platform/schema_files.hpp\"

namespace lumbara::service {

namespace {
constexpr SchemaStep STEPS[] = {
${entries}};
}  // namespace

std::span<const SchemaStep> schemaSteps() { return STEPS; }

std::string_view storedFunctions() {
  return R\"LUMBARA_SQL(${functions})LUMBARA_SQL\";
}

}  // namespace lumbara::service
")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
