// The signed-in account: /me, its stores, switching and adding stores.
#include <httplib.h>

#include "base/diagnostics.hpp"
#include "base/id.hpp"
#include "contract/service_contract.hpp"
#include "platform/demo_seed.hpp"
#include "platform/routes.hpp"
#include "platform/store_model.hpp"

namespace lumbara::service {

namespace {

// Everything in the answer comes from meBody, which is handed the caller held in the context.
// renameMe ends by calling this handler, so both routes return the same shape.
Reply me(Context& c) {
  ASSIGN_OR_RETURN(wire::Me body, meBody(c.db, *c.caller));
  return Reply{200, toJson(body)};
}

Reply renameMe(Context& c) {
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", "Nama wajib diisi"));
  // The limit goes by characters(), not by the size of the string: 100 passes and 101 is refused.
  if (name.empty() || characters(name) > 100) return invalid("Nama wajib diisi (maks 100 karakter)");
  RETURN_IF_ERROR(plainText(name, "Nama"));
  RETURN_IF_ERROR(c.db.exec("UPDATE accounts SET name = $2 WHERE id = $1", {c.caller->accountId, name}));
  // The database already has the new name, but me() builds its body from this in-memory caller.
  // Without the assignment the reply could still carry the old name.
  c.caller->name = name;
  return me(c);
}

Reply markTourSeen(Context& c) {
  // coalesce keeps the first recorded time, so repeating the request changes nothing.
  RETURN_IF_ERROR(c.db.exec("UPDATE accounts SET tour_seen_at = coalesce(tour_seen_at, now()) WHERE id = $1",
                            {c.caller->accountId}));
  return noContent();
}

Reply sendPasswordLink(Context& c) {
  // The link has the kind "password", the same one setPasswordFromLink redeems; a link of another
  // kind is not accepted there.
  ASSIGN_OR_RETURN(std::string secret, oneTimeLink(c.db, c.caller->accountId, "password", 1));
  diag::info("[mail]", "no mail server: password link for {} is /atur-password?token={}", c.caller->email, secret);
  return Reply{200, Json{{"mailed", false}, {"email", c.caller->email}}};
}

Reply memberships(Context& c) {
  // A role without a code shows its name instead. False sorts before true in PostgreSQL, so real
  // stores come first and sample stores after them, each group by name.
  ASSIGN_OR_RETURN(
      auto rows,
      c.db.exec("SELECT m.tenant_id, t.name, coalesce(r.code, r.name) AS role, t.demo FROM memberships m "
                "JOIN tenants t ON t.id = m.tenant_id JOIN roles r ON r.tenant_id = m.tenant_id AND r.id = m.role_id "
                "WHERE m.account_id = $1 AND m.status = 'AKTIF' ORDER BY t.demo, t.name",
                {c.caller->accountId}));
  Json list = Json::array();
  for (std::size_t i = 0; i < rows.size(); ++i)
    list.push_back({{"tenantId", rows.text(i, "tenant_id")},
                    {"name", rows.text(i, "name")},
                    {"role", rows.text(i, "role")},
                    {"active", rows.text(i, "tenant_id") == c.caller->tenantId},
                    {"demo", rows.boolean(i, "demo")}});
  return Reply{200, Json{{"memberships", list}}};
}

// Switching is a new signInto for the chosen store, so the client gets a whole SignInAnswer, just
// as after a password sign-in.
Reply switchStore(Context& c) {
  ASSIGN_OR_RETURN(std::string tenantId, requiredText(c.body, "tenantId", "tenantId wajib diisi"));
  if (!isUuid(tenantId)) return notFound("Toko tidak ditemukan.");
  // No row means either that the store does not exist or that the caller has no active membership;
  // both get the same 403.
  ASSIGN_OR_RETURN(
      auto member,
      c.db.exec("SELECT t.seeded_until < now() AS lapsed FROM memberships m JOIN tenants t ON t.id = m.tenant_id "
                "WHERE m.tenant_id = $1 AND m.account_id = $2 AND m.status = 'AKTIF'",
                {tenantId, c.caller->accountId}));
  if (member.empty()) return forbidden("Anda bukan anggota toko itu.");
  // A sample store whose time ran out is not entered again; the program makes a fresh one.
  if (member.boolean(0, "lapsed")) return refuse(409, "Masa toko contoh sudah habis.", "demo_gagal");
  ASSIGN_OR_RETURN(wire::SignInAnswer answer, signInto(c, tenantId, c.caller->accountId));
  return Reply{200, toJson(answer)};
}

// A sample store beside the owner's real store, filled with the sample shop's goods for two weeks. It
// is made anew each time: the owner's earlier sample store for the same real store is left.
Reply createSampleStore(Context& c) {
  // From real store A this gives A; from a sample store whose demo_for is A it also gives A. A new
  // sample therefore hangs off the real store, not off another sample.
  ASSIGN_OR_RETURN(auto current, c.db.exec("SELECT coalesce(demo_for, id) AS real_store FROM tenants WHERE id = $1",
                                           {c.caller->tenantId}));
  if (current.empty()) return notFound("Toko tidak ditemukan.");
  std::string realStore = current.text(0, "real_store");
  // Ownership is read from owner_id of the real store, since the caller may be signed in to a
  // sample store at this moment.
  ASSIGN_OR_RETURN(auto owned, c.db.exec("SELECT 1 FROM tenants WHERE id = $1 AND owner_id = $2 AND NOT demo",
                                         {realStore, c.caller->accountId}));
  if (owned.empty()) return forbidden("Hanya pemilik toko yang bisa membuat toko contoh.");
  RETURN_IF_ERROR(
      c.db.exec("UPDATE memberships SET status = 'NONAKTIF' WHERE account_id = $1 AND tenant_id IN "
                "(SELECT id FROM tenants WHERE demo AND demo_for = $2)",
                {c.caller->accountId, realStore}));
  const std::string name = "Toko Contoh";
  ASSIGN_OR_RETURN(std::string tenantId, createTenant(c.db, name, c.caller->accountId, /*demo=*/true));
  // This must follow the update that sets older samples to NONAKTIF, which picks stores by
  // demo_for and would otherwise match the new one too. switchStore reads seeded_until: a sample
  // made on 1 March can be entered until the same time on 15 March.
  RETURN_IF_ERROR(c.db.exec("UPDATE tenants SET demo_for = $2, seeded_until = now() + interval '14 days' WHERE id = $1",
                            {tenantId, realStore}));
  RETURN_IF_ERROR(seedSampleGoods(c.db, tenantId, name));
  // Signing in comes last, so the caller moves to the sample store only once its goods are in
  // place.
  ASSIGN_OR_RETURN(wire::SignInAnswer answer, signInto(c, tenantId, c.caller->accountId));
  Json body = toJson(answer);
  body["tokoName"] = name;
  return Reply{201, body};
}

Reply addStore(Context& c) {
  // This test asks the caller's context, whereas createSampleStore looks up owner_id in the
  // tenants table.
  if (!c.caller->owner()) return forbidden("Hanya pemilik toko yang bisa menambah toko.");
  ASSIGN_OR_RETURN(std::string name, requiredText(c.body, "name", "Nama toko wajib diisi."));
  if (name.empty() || characters(name) > 80) return invalid("Nama toko wajib diisi.");
  RETURN_IF_ERROR(plainText(name, "Nama toko"));
  ASSIGN_OR_RETURN(std::string tenantId, createTenant(c.db, name, c.caller->accountId));
  ASSIGN_OR_RETURN(wire::SignInAnswer answer, signInto(c, tenantId, c.caller->accountId));
  Json body = toJson(answer);
  body["tokoName"] = name;
  return Reply{201, body};
}

}  // namespace

// The handlers read c.caller without testing for it, so they have to stay behind MEMBER access.
void addAccountRoutes(Router& router) {
  router.add("GET", std::string(contract::ME), MEMBER, me);
  router.add("PATCH", std::string(contract::ME), MEMBER, renameMe);
  router.add("POST", std::string(contract::ME_TOUR_SEEN), MEMBER, markTourSeen);
  router.add("POST", std::string(contract::ME_PASSWORD_LINK), MEMBER, sendPasswordLink);
  router.add("GET", std::string(contract::MEMBERSHIPS), MEMBER, memberships);
  router.add("POST", std::string(contract::TENANTS_SWITCH), MEMBER, switchStore);
  router.add("POST", std::string(contract::TENANTS), MEMBER, addStore);
  router.add("POST", std::string(contract::TENANTS_DEMO), MEMBER, createSampleStore);
}

}  // namespace lumbara::service
