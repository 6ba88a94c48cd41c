#pragma once
// For service tests: a counter device signed in to the service, with its replica, puller and outbox
// drainer, recording sales the way the cashier screen does.
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/text.hpp"
#include "device/credential.hpp"
#include "device/device_fixture.hpp"
#include "selling/checkout.hpp"
#include "selling/sale_actions.hpp"
#include "selling/sale_outbox_kinds.hpp"
#include "sync/outbox.hpp"
#include "sync/outbox_drain.hpp"
#include "sync/pull.hpp"

namespace lumbara::testing {

struct CounterDevice : lumbara::testing::TestDevice {
  // A device with its own data directory, or the one given (a restarted program).
  CounterDevice(const std::string& serviceUrl, const std::string& networkUrl, const std::string& email,
                const std::string& password, const std::filesystem::path& dataDir = {})
      : TestDevice(networkUrl, dataDir) {
    registerSaleOutboxKinds();  // as the program does at start: a restarted device drains what it kept
    TestDevice direct(serviceUrl);
    // A loaded machine may keep every password check slot busy for a while: that is a wait, not a
    // wrong password.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    ApiResult signedIn;
    do {
      signedIn =
          direct.post("/auth/login", {{"email", email}, {"password", password}, {"device", {{"name", "PC"}}}}, "");
      if (signedIn.ok || (signedIn.status != 0 && signedIn.status != 429 && signedIn.status < 500)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (std::chrono::steady_clock::now() < giveUp);
    if (!signedIn.ok) throw std::runtime_error("sign-in failed (HTTP " + std::to_string(signedIn.status) + ")");
    tenant = signedIn.data["tenantId"];
    on([&] {
      tokens->set(signedIn.data["token"].get<std::string>());
      replica = *replicas->openReplica(tenant);
      (void)replica->write([&](ReplicaTx& tx) {
        setDeviceCredential(tx, DeviceCredential{signedIn.data["device"]["deviceId"], signedIn.data["device"]["secret"],
                                                 signedIn.data["device"]["slot"], "PC"});
      });
      status->hydrateDevice(*replica);
      puller = std::make_unique<Puller>(*api, [this] { return tokens->get(); });
      drainer = std::make_unique<OutboxDrainer>(*api, *status, data);
    });
  }
  ~CounterDevice() {
    on([&] {
      drainer.reset();
      puller.reset();
      replica.reset();
    });
  }
  // Cash sales of one unit, each paid by a later event: both must arrive exactly once.
  void recordSales(int count, const Json& unit, std::vector<std::string>& ids) {
    on([&] {
      for (int i = 0; i < count; ++i) {
        SaleRequest request;
        request.notaPrefix = "CH";
        LineDraft line;
        line.itemId = textField(unit, "itemId");
        if (!line.itemId) line.name = "Barang bebas";
        line.unitId = line.itemId ? textField(unit, "id") : std::nullopt;
        line.qty = 1;
        line.price = unit["sellPrice"].get<Rupiah>();
        request.items = {line};
        request.orderDate = "2026-12-15";
        request.pickedUpDate = "2026-12-15";
        request.occurredAt = "2026-12-15T03:00:00.000Z";
        auto saved = replica->write([&](ReplicaTx& tx) -> Result<std::string> {
          ASSIGN_OR_RETURN(EnqueuedSale sale, enqueueSale(tx, request));
          PaymentDraft paid;
          paid.amount = line.price;
          RETURN_IF_ERROR(enqueueSalePayment(tx, sale.sale["id"], paid));
          return sale.sale["id"].get<std::string>();
        });
        if (!saved) throw std::runtime_error(saved.error().message);
        ids.push_back(*saved);
      }
    });
  }
  std::int64_t outstanding() {
    return on([&] { return *replica->read([](ReplicaTx& tx) { return outstandingCount(tx); }); });
  }
  std::set<std::string> idsOf(const std::string& table) {
    return on([&] {
      std::set<std::string> ids;
      (void)replica->read([&](ReplicaTx& tx) {
        for (const auto& row : tx.all(table)) ids.insert(row["id"].get<std::string>());
      });
      return ids;
    });
  }
  std::string tenant;
  ReplicaHandle replica;
  std::unique_ptr<Puller> puller;
  std::unique_ptr<OutboxDrainer> drainer;
};

}  // namespace lumbara::testing
