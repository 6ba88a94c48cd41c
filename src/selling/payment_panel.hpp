/*
 * Plain records that carry the panel's state in and out of two functions: the input goes in whole,
 * and a newly built result comes back, with nothing kept between calls. Every record pairs its
 * members with their names in fields(), so a new member needs an entry there too.
 */
#pragma once
// The payment panel ("Pembayaran"): payments set aside by method, the payment being counted, the
// change, what is still missing and what the cashier is told about it, and whether it may be saved.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "base/money.hpp"
#include "base/records.hpp"

namespace lumbara {

// One payment already set aside, counted before the amount still being entered.
struct PaymentSplit {
  std::string method = "CASH";
  std::optional<std::string> accountId;
  Rupiah amount = 0;
  static constexpr std::string_view kRecordName = "PaymentSplit";
  static constexpr auto fields() {
    return std::tuple{fieldOr("method", &PaymentSplit::method), field("accountId", &PaymentSplit::accountId),
                      fieldOr("amount", &PaymentSplit::amount)};
  }
};

// What the cashier has entered so far. paymentPanelOf reads only splits, method, typed and
// pickupLater; the other members do not change its result.
struct PaymentInput {
  std::vector<PaymentSplit> splits;
  std::string method = "CASH";
  std::optional<std::string> accountId;
  // Null and 0 differ: for a method other than cash, null pays everything that remains and 0 pays
  // nothing. Fractions are rounded to whole rupiah, and negative or non-finite values count as 0.
  std::optional<double> typed;  // null while the amount field is untouched
  // Turns a shortfall from a reason to refuse saving into a down payment.
  bool pickupLater = false;
  std::optional<std::string> promiseDate;
  std::optional<std::string> backdate;  // "Tanggal nota" of the Transaksi Baru window; none = today
  static constexpr std::string_view kRecordName = "PaymentInput";
  static constexpr auto fields() {
    return std::tuple{
        fieldOr("splits", &PaymentInput::splits),           fieldOr("method", &PaymentInput::method),
        field("accountId", &PaymentInput::accountId),       field("typed", &PaymentInput::typed),
        fieldOr("pickupLater", &PaymentInput::pickupLater), field("promiseDate", &PaymentInput::promiseDate),
        field("backdate", &PaymentInput::backdate)};
  }
};

struct PaymentPanel {
  // payingNow never exceeds amount or remaining. Total 100,000 with 40,000 set aside leaves
  // remaining 60,000; 70,000 typed in cash gives amount 70,000, payingNow 60,000 and change
  // 10,000.
  Rupiah total = 0, splitsTotal = 0, remaining = 0, amount = 0, payingNow = 0;
  // Set only for cash that covers what remained; exact cash gives 0, not null.
  std::optional<Rupiah> change;
  // dp means shortfall and isOrder together. canSplit needs a part payment, more than 0 and less
  // than remaining. fullyPaidBySplits needs at least one split, so a total of 0 alone does not set
  // it.
  bool shortfall = false, fullyPaidBySplits = false, canSplit = false, isOrder = false, dp = false;
  std::string amountLabel;
  // Only error blocks saving; message and warning inform, and all three can be set at once.
  std::optional<std::string> message, warning, error;
  std::string saveLabel;
  // Starts as true, so a panel that was never computed does not offer saving.
  bool saveDisabled = true;
  static constexpr std::string_view kRecordName = "PaymentPanel";
  static constexpr auto fields() {
    return std::tuple{field("total", &PaymentPanel::total),
                      field("splitsTotal", &PaymentPanel::splitsTotal),
                      field("remaining", &PaymentPanel::remaining),
                      field("amount", &PaymentPanel::amount),
                      field("payingNow", &PaymentPanel::payingNow),
                      field("change", &PaymentPanel::change),
                      field("shortfall", &PaymentPanel::shortfall),
                      field("fullyPaidBySplits", &PaymentPanel::fullyPaidBySplits),
                      field("canSplit", &PaymentPanel::canSplit),
                      field("isOrder", &PaymentPanel::isOrder),
                      field("dp", &PaymentPanel::dp),
                      field("amountLabel", &PaymentPanel::amountLabel),
                      field("message", &PaymentPanel::message),
                      field("warning", &PaymentPanel::warning),
                      field("error", &PaymentPanel::error),
                      field("saveLabel", &PaymentPanel::saveLabel),
                      field("saveDisabled", &PaymentPanel::saveDisabled)};
  }
};

// A minDpPercent of 0 or less switches the minimum off, and it is checked for orders only.
PaymentPanel paymentPanelOf(Rupiah total, const PaymentInput& input, bool hasCustomer, bool cartEmpty,
                            std::int64_t minDpPercent);

// What the "Tanggal nota" picker says: a day in the future is refused; today is not backdated.
struct BackdateNote {
  // Stays false when the day is refused, so check error first.
  bool backdated = false;
  std::optional<std::string> error;
  // Left empty when error is set.
  std::string hint;
  static constexpr std::string_view kRecordName = "BackdateNote";
  static constexpr auto fields() {
    return std::tuple{field("backdated", &BackdateNote::backdated), field("error", &BackdateNote::error),
                      field("hint", &BackdateNote::hint)};
  }
};
// A missing or empty day means today.
BackdateNote backdateNoteOf(const std::optional<std::string>& day, const std::string& today);

}  // namespace lumbara
