/*
 * Puts a sale's payments in the order the money came in and names the stages it was paid in. Stage
 * numbers follow first appearance in the list, so the payments go through paymentsInPayOrder
 * before paymentStagesOf.
 */
#include "selling/sale_payments.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "base/clock.hpp"

namespace lumbara {

std::vector<std::string> paymentStagesOf(const std::vector<SalePayment>& payments) {
  std::vector<std::string> labels(payments.size());
  std::vector<std::string> instants;  // one per stage, in order of first appearance
  // Payments that share an instant share a stage; a deposit at one instant and two payments at the
  // next give "DP", "Pembayaran 1", "Pembayaran 1". Without the DP note on the first stage, the
  // same three read 1, 2, 2.
  std::vector<std::size_t> stageOf(payments.size(), 0);
  for (std::size_t i = 0; i < payments.size(); ++i) {
    if (payments[i].kind != "PAYMENT") continue;
    std::string at = payments[i].occurredAt.value_or("");
    auto found = std::find(instants.begin(), instants.end(), at);
    stageOf[i] = static_cast<std::size_t>(found - instants.begin());
    if (found == instants.end()) instants.push_back(at);
  }
  bool firstIsDp = false;
  for (std::size_t i = 0; i < payments.size(); ++i)
    if (payments[i].kind == "PAYMENT" && stageOf[i] == 0 && payments[i].note == "DP") firstIsDp = true;
  if (instants.size() < 2 && !firstIsDp) return labels;
  for (std::size_t i = 0; i < payments.size(); ++i) {
    if (payments[i].kind != "PAYMENT") continue;
    if (firstIsDp)
      labels[i] = stageOf[i] == 0 ? "DP" : fmt::format("Pembayaran {}", stageOf[i]);
    else
      labels[i] = fmt::format("Pembayaran {}", stageOf[i] + 1);
  }
  return labels;
}

std::vector<SalePayment> paymentsInPayOrder(std::vector<SalePayment> payments, const std::string& saleOccurredAt) {
  auto saleAt = parseInstant(saleOccurredAt);
  std::optional<std::size_t> withSale;
  for (std::size_t i = 0; i < payments.size(); ++i) {
    if (payments[i].kind != "PAYMENT") continue;
    if (!withSale || payments[i].occurredAt.value_or("") < payments[*withSale].occurredAt.value_or("")) withSale = i;
  }
  if (withSale) {
    auto at = parseInstant(payments[*withSale].occurredAt.value_or(""));
    // Without two readable instants the gap can't be measured, so no payment is pulled to the
    // front and all are sorted by day.
    if (!saleAt || !at || std::llabs((*at - *saleAt).count()) > 5000) withSale.reset();
  }
  std::vector<SalePayment> out;
  if (withSale) out.push_back(payments[*withSale]);
  std::vector<SalePayment> rest;
  for (std::size_t i = 0; i < payments.size(); ++i)
    if (!withSale || i != *withSale) rest.push_back(payments[i]);
  // An empty payDate or occurredAt sorts ahead of a filled one, and full ties keep their incoming
  // order.
  std::ranges::stable_sort(rest, [](const SalePayment& a, const SalePayment& b) {
    return std::tie(a.payDate, a.occurredAt) < std::tie(b.payDate, b.occurredAt);
  });
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

}  // namespace lumbara
