/*
 * Serves what signed-in people do with their own account: read and rename it, ask for a password
 * link, list their stores, switch to one or add one. These routes name no policy, so a session is
 * enough to reach them, and the handlers check membership or ownership where it matters. Switching
 * and adding end alike: a device is issued for the target store, then a session bound to that
 * device, and the client goes on with the new token.
 */
#include <httplib.h>

#include "lib/diagnostics.hpp"
#include "lib/id.hpp"
#include "routes.hpp"
#include "store_model.hpp"

namespace lumbara::service {

void addAccountRoutes(Router& router) {
  router.add("GET", "/me", {true}, [](Context& c) { return Reply{200, meBody(c.db, *c.caller)}; });

  router.add("PATCH", "/me", {true}, [](Context& c) -> Reply {
    auto name = textField(c.body, "name", "Nama wajib diisi");
    if (!name) return name.error();
    if (name->empty() || name->size() > 100) return refuse(400, "Nama wajib diisi (maks 100 karakter)");
    c.db.must("UPDATE accounts SET name = $2 WHERE id = $1", {c.caller->accountId, *name});
    // The caller was loaded before the UPDATE, so its copy of the name is brought up to date
    // before meBody receives it.
    c.caller->name = *name;
    return Reply{200, meBody(c.db, *c.caller)};
  });

  router.add("POST", "/me/tour-seen", {true}, [](Context& c) {
    // coalesce keeps the first time, so repeated calls change nothing.
    c.db.must("UPDATE accounts SET tour_seen_at = coalesce(tour_seen_at, now()) WHERE id = $1", {c.caller->accountId});
    return Reply{204, nullptr};
  });

  router.add("POST", "/me/password/kirim", {true}, [](Context& c) {
    std::string secret = oneTimeLink(c.db, c.caller->accountId, "password", 1);
    diag::info("[mail]", "no mail server: password link for {} is /atur-password?token={}", c.caller->email, secret);
    return Reply{200, Json{{"mailed", false}, {"email", c.caller->email}}};
  });

  router.add("GET", "/memberships", {true}, [](Context& c) {
    // Built-in roles show their code, such as OWNER, and custom ones, whose code is null, show
    // their name. Ordering by t.demo puts false first, so real stores come before demo ones.
    auto rows = c.db.must(
        "SELECT m.tenant_id, t.name, coalesce(r.code, r.name) AS role, t.demo FROM memberships m "
        "JOIN tenants t ON t.id = m.tenant_id JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id "
        "WHERE m.account_id = $1 AND m.status = 'AKTIF' ORDER BY t.demo, t.name",
        {c.caller->accountId});
    Json list = Json::array();
    for (std::size_t i = 0; i < rows.size(); ++i)
      list.push_back({{"tenantId", rows.text(i, "tenant_id")},
                      {"name", rows.text(i, "name")},
                      {"role", rows.text(i, "role")},
                      {"active", rows.text(i, "tenant_id") == c.caller->tenantId},
                      {"demo", rows.text(i, "demo") == "t"}});
    return Reply{200, Json{{"memberships", list}}};
  });

  router.add("POST", "/tenants/switch", {true}, [](Context& c) -> Reply {
    auto tenantId = textField(c.body, "tenantId", "tenantId wajib diisi");
    if (!tenantId) return tenantId.error();
    // The id comes from the body, so its form is checked before the query; a malformed one is
    // answered as an unknown store.
    if (!isUuid(*tenantId)) return refuse(404, "Toko tidak ditemukan.");
    // Asks about the target store, because the caller's loaded role and policies belong to the
    // current one. An invited or deactivated member is refused too.
    auto member = c.db.must("SELECT 1 FROM memberships WHERE tenant_id = $1 AND account_id = $2 AND status = 'AKTIF'",
                            {*tenantId, c.caller->accountId});
    if (member.empty()) return refuse(403, "Anda bukan anggota toko itu.");
    // Comes before issueSession, which needs the new deviceId. A body without "device" passes a
    // null.
    Json device = issueDevice(c.db, c.config, *tenantId, c.caller->accountId, c.body.value("device", Json()));
    std::string token = issueSession(c.db, c.signer, c.config, *tenantId, c.caller->accountId,
                                     device["deviceId"].get<std::string>());
    return Reply{200, Json{{"token", token}, {"tenantId", *tenantId}, {"device", device}}};
  });

  router.add("POST", "/tenants", {true}, [](Context& c) -> Reply {
    // Ownership is a role, not a policy, so it cannot be stated in the Access value and is tested
    // here, against the store of the current session.
    if (!c.caller->owner()) return refuse(403, "Hanya pemilik toko yang bisa menambah toko.");
    auto name = textField(c.body, "name", "Nama toko wajib diisi.");
    if (!name) return name.error();
    if (name->empty() || name->size() > 80) return refuse(400, "Nama toko wajib diisi.");
    // The store must exist first, since the device and the session are both issued for its id.
    std::string tenantId = createTenant(c.db, *name, c.caller->accountId);
    Json device = issueDevice(c.db, c.config, tenantId, c.caller->accountId, c.body.value("device", Json()));
    std::string token =
        issueSession(c.db, c.signer, c.config, tenantId, c.caller->accountId, device["deviceId"].get<std::string>());
    return Reply{201, Json{{"token", token}, {"tenantId", tenantId}, {"device", device}, {"tokoName", *name}}};
  });
}

}  // namespace lumbara::service
