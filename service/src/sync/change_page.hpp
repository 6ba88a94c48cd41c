#pragma once
// One table's page of a pull: rows changed after a change number, oldest change first.
#include <algorithm>
#include <cstdint>

#include "base/json.hpp"
#include "db/pg.hpp"

namespace lumbara::service {

struct ChangePage {
  Json rows = Json::array();
  std::int64_t last = 0;  // the change number of the last row given (the cursor asked when none)
  bool more = false;
};

// The page of rows kept as JSON text: columns `row` and `seq`, asked with one row more than `take` to
// learn whether more follow.
inline ChangePage documentPage(const pg::Rows& found, std::int64_t after, std::size_t take) {
  ChangePage page;
  page.last = after;
  page.more = found.size() > take;
  for (std::size_t i = 0; i < std::min(found.size(), take); ++i) {
    page.rows.push_back(Json::parse(found.text(i, "row")));
    page.last = found.integer(i, "seq");
  }
  return page;
}

}  // namespace lumbara::service
