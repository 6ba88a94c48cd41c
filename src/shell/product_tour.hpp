#pragma once
// The product tour: a few steps through the program for a member who has not seen it, opened by the
// shell and closed with "Lewati" or "Selesai" (either marks it seen on the account).
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/records.hpp"
#include "session/session_state.hpp"

namespace lumbara {

inline constexpr std::string_view OPEN_PRODUCT_TOUR_EVENT = "lumbara:open-product-tour";

struct TourStep {
  std::string title, body;
  std::optional<std::string> href;  // the page the step is about
  static constexpr std::string_view kRecordName = "TourStep";
  static constexpr auto fields() {
    return std::tuple{field("title", &TourStep::title), field("body", &TourStep::body), field("href", &TourStep::href)};
  }
};

struct ProductTourView {
  bool open = false;
  std::vector<TourStep> steps;
  static constexpr std::string_view kRecordName = "ProductTourView";
  static constexpr auto fields() {
    return std::tuple{field("open", &ProductTourView::open), field("steps", &ProductTourView::steps)};
  }
};

// Opens for a signed-in member (not a read-only view) whose tour is not seen, while the shell shows
// (`shellView` "shell", not the grace lock), no update is required, the store is not a sample store
// and the page is not a /mulai page. The steps are those the member's role may use.
ProductTourView productTourViewFor(const SessionState& state, std::string_view shellView, bool updateRequired,
                                   std::string_view path);

}  // namespace lumbara
