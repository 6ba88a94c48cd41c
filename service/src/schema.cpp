#include "schema.hpp"

#include <fmt/format.h>

namespace lumbara::service {

namespace {
// Every row of a store carries tenant_id first in its key, so the tables can be distributed by store.
const char* const STEPS[] = {
    R"SQL(
CREATE TABLE accounts (
  id uuid PRIMARY KEY,
  email text NOT NULL UNIQUE,
  name text NOT NULL,
  phone text,
  password_hash text,
  email_verified_at timestamptz,
  tour_seen_at timestamptz,
  last_tenant_id uuid,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE tenants (
  id uuid PRIMARY KEY,
  name text NOT NULL,
  owner_id uuid NOT NULL REFERENCES accounts(id),
  demo boolean NOT NULL DEFAULT false,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE roles (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  id uuid NOT NULL,
  name text NOT NULL,
  code text,
  is_system boolean NOT NULL DEFAULT false,
  PRIMARY KEY (tenant_id, id)
);
CREATE TABLE role_policies (
  tenant_id uuid NOT NULL,
  role_id uuid NOT NULL,
  policy text NOT NULL,
  granted_at timestamptz NOT NULL DEFAULT now(),
  granted_by uuid,
  PRIMARY KEY (tenant_id, role_id, policy),
  FOREIGN KEY (tenant_id, role_id) REFERENCES roles(tenant_id, id) ON DELETE CASCADE
);
CREATE TABLE memberships (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  account_id uuid NOT NULL REFERENCES accounts(id),
  role_id uuid NOT NULL,
  status text NOT NULL DEFAULT 'AKTIF',
  last_login_at timestamptz,
  PRIMARY KEY (tenant_id, account_id),
  FOREIGN KEY (tenant_id, role_id) REFERENCES roles(tenant_id, id)
);
CREATE TABLE devices (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  id uuid NOT NULL,
  secret_digest text NOT NULL,
  slot integer NOT NULL,
  name text NOT NULL DEFAULT '',
  account_id uuid REFERENCES accounts(id),
  status text NOT NULL DEFAULT 'AKTIF',
  revoked_at timestamptz,
  last_seen_at timestamptz NOT NULL DEFAULT now(),
  last_synced_at timestamptz,
  pending_count integer NOT NULL DEFAULT 0,
  PRIMARY KEY (tenant_id, id),
  UNIQUE (tenant_id, slot)
);
CREATE TABLE sessions (
  id uuid PRIMARY KEY,
  tenant_id uuid NOT NULL,
  account_id uuid NOT NULL REFERENCES accounts(id),
  device_id uuid,
  created_at timestamptz NOT NULL DEFAULT now(),
  ended_at timestamptz
);
CREATE INDEX sessions_account ON sessions (account_id);
CREATE TABLE tenant_settings (
  tenant_id uuid PRIMARY KEY REFERENCES tenants(id),
  row jsonb NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE one_time_links (
  digest text PRIMARY KEY,
  account_id uuid NOT NULL REFERENCES accounts(id),
  kind text NOT NULL,
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
CREATE TABLE failed_sign_ins (
  key text NOT NULL,
  at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX failed_sign_ins_key ON failed_sign_ins (key, at);
)SQL",
    // Rows of the replicated tables (catalog, customers, stock) as the pull will deliver them.
    R"SQL(
CREATE TABLE replicated_rows (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  table_name text NOT NULL,
  id text NOT NULL,
  row jsonb NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (tenant_id, table_name, id)
);
)SQL",
    // Accounts remember the store that added them: only that store may give a first password.
    R"SQL(
ALTER TABLE accounts ADD COLUMN created_by_tenant uuid;
CREATE INDEX failed_sign_ins_at ON failed_sign_ins (at);
)SQL",
    // Every change to a replicated row takes the next number of its store's change sequence. The
    // store's counter row stays locked until the writing transaction ends, so a store's numbers are
    // committed in order and a pull cursor never passes a change that commits later.
    R"SQL(
CREATE TABLE store_changes (
  tenant_id uuid PRIMARY KEY REFERENCES tenants(id),
  seq bigint NOT NULL
);
CREATE FUNCTION next_store_change(store uuid) RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE
  number bigint;
BEGIN
  INSERT INTO store_changes AS s (tenant_id, seq) VALUES (store, 1)
    ON CONFLICT (tenant_id) DO UPDATE SET seq = s.seq + 1
    RETURNING s.seq INTO number;
  RETURN number;
END $$;
CREATE FUNCTION stamp_store_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.seq := next_store_change(NEW.tenant_id);
  RETURN NEW;
END $$;
ALTER TABLE replicated_rows ADD COLUMN seq bigint;
ALTER TABLE tenant_settings ADD COLUMN seq bigint;
CREATE TRIGGER replicated_rows_change BEFORE INSERT OR UPDATE ON replicated_rows
  FOR EACH ROW EXECUTE FUNCTION stamp_store_change();
CREATE TRIGGER tenant_settings_change BEFORE INSERT OR UPDATE ON tenant_settings
  FOR EACH ROW EXECUTE FUNCTION stamp_store_change();
UPDATE replicated_rows SET seq = 0;
UPDATE tenant_settings SET seq = 0;
ALTER TABLE replicated_rows ALTER COLUMN seq SET NOT NULL;
ALTER TABLE tenant_settings ALTER COLUMN seq SET NOT NULL;
CREATE INDEX replicated_rows_changes ON replicated_rows (tenant_id, table_name, seq);
)SQL",
    // Events pushed by devices: an event id is held once per store, so a retried push never applies
    // twice, whichever connection it arrives on.
    R"SQL(
CREATE TABLE sync_events (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  event_id text NOT NULL,
  kind text NOT NULL,
  device_id uuid,
  account_id uuid REFERENCES accounts(id),
  body jsonb NOT NULL,
  received_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (tenant_id, event_id)
);
)SQL",
    // The stock ledger in its own table. A layer (a row that brings goods in) keeps how much of it is
    // still on the shelf; the constraint makes consuming more than a layer holds impossible. Moving
    // that figure is bookkeeping, not a change a device sees: only inserts and edits of what devices
    // read take a new change number.
    R"SQL(
CREATE TABLE stock_movements (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  id text NOT NULL,
  item_id text NOT NULL,
  type text NOT NULL CHECK (type IN ('PENJUALAN', 'PEMBELIAN', 'KOREKSI', 'OPNAME', 'BATAL', 'RUSAK', 'RETUR_BELI')),
  delta_milli bigint NOT NULL CHECK (delta_milli <> 0),
  unit_cost bigint,
  layer_id text,
  remaining_milli bigint NOT NULL DEFAULT 0,
  reason text,
  note text,
  user_id text,
  sale_item_id text,
  sale_return_line_id text,
  purchase_line_id text,
  opname_line_id text,
  purchase_return_line_id text,
  origin_layer_id text,
  restores_id text,
  event_id text,
  occurred_at timestamptz NOT NULL,
  seq bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (tenant_id, id),
  CHECK (remaining_milli >= 0 AND remaining_milli <= greatest(delta_milli, 0))
);
INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, layer_id, reason, note, user_id,
    sale_item_id, sale_return_line_id, purchase_line_id, opname_line_id, purchase_return_line_id, origin_layer_id,
    occurred_at, seq)
  SELECT tenant_id, id, row->>'itemId',
    CASE WHEN row->>'type' IN ('PENJUALAN', 'PEMBELIAN', 'KOREKSI', 'OPNAME', 'BATAL', 'RUSAK', 'RETUR_BELI')
      THEN row->>'type' ELSE 'KOREKSI' END,
    round(coalesce(row->>'delta', row->>'stock')::numeric * 1000)::bigint,
    (row->>'unitCost')::bigint, row->>'layerId', row->>'reason', row->>'note', row->>'userId', row->>'saleItemId',
    row->>'saleReturnLineId', row->>'purchaseLineId', row->>'opnameLineId', row->>'purchaseReturnLineId',
    row->>'originLayerId', coalesce((row->>'occurredAt')::timestamptz, updated_at), seq
  FROM replicated_rows
  WHERE table_name = 'stockMovements' AND row->>'itemId' IS NOT NULL
    AND jsonb_typeof(coalesce(row->'delta', row->'stock')) = 'number'
    AND (coalesce(row->>'delta', row->>'stock'))::numeric <> 0;
UPDATE stock_movements l SET remaining_milli = greatest(0, least(l.delta_milli, l.delta_milli + coalesce(
    (SELECT sum(c.delta_milli) FROM stock_movements c WHERE c.tenant_id = l.tenant_id AND c.layer_id = l.id), 0)))
  WHERE l.delta_milli > 0;
DELETE FROM replicated_rows WHERE table_name = 'stockMovements';
CREATE TRIGGER stock_movements_change BEFORE INSERT OR UPDATE OF unit_cost, reason, note ON stock_movements
  FOR EACH ROW EXECUTE FUNCTION stamp_store_change();
CREATE INDEX stock_movements_changes ON stock_movements (tenant_id, seq);
CREATE INDEX stock_movements_open_layers ON stock_movements (tenant_id, item_id, occurred_at, id)
  WHERE remaining_milli > 0;
CREATE INDEX stock_movements_sale_line ON stock_movements (tenant_id, sale_item_id) WHERE sale_item_id IS NOT NULL;
CREATE INDEX stock_movements_restores ON stock_movements (tenant_id, restores_id) WHERE restores_id IS NOT NULL;
CREATE INDEX replicated_rows_recipe_item ON replicated_rows (tenant_id, (row->>'itemId'))
  WHERE table_name = 'recipeLines';
CREATE INDEX replicated_rows_recipe_option ON replicated_rows (tenant_id, (row->>'optionId'))
  WHERE table_name = 'recipeLines';

-- Takes a quantity out of an item's open layers, oldest first, writing one outgoing row per layer it
-- touches and, when the layers run out, one row without layer and cost for the rest. The item's lock
-- is held until the transaction ends, so two writers never take the same goods.
CREATE FUNCTION consume_layers(store uuid, item text, wanted bigint, movement_type text, sale_item text,
                               happened timestamptz, event text, who text, why text, remark text)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  layer record;
  left_over bigint := wanted;
  taken bigint;
  written integer := 0;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtextextended(store::text || '/' || item, 0));
  FOR layer IN SELECT id, remaining_milli, unit_cost FROM stock_movements
      WHERE tenant_id = store AND item_id = item AND remaining_milli > 0
      ORDER BY occurred_at, id LOOP
    EXIT WHEN left_over <= 0;
    taken := least(left_over, layer.remaining_milli);
    UPDATE stock_movements SET remaining_milli = remaining_milli - taken WHERE tenant_id = store AND id = layer.id;
    INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, layer_id, reason, note,
                                 user_id, sale_item_id, event_id, occurred_at)
      VALUES (store, gen_random_uuid()::text, item, movement_type, -taken, layer.unit_cost, layer.id, why, remark,
              who, sale_item, event, happened);
    left_over := left_over - taken;
    written := written + 1;
  END LOOP;
  IF left_over > 0 THEN
    INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, reason, note, user_id, sale_item_id,
                                 event_id, occurred_at)
      VALUES (store, gen_random_uuid()::text, item, movement_type, -left_over, why, remark, who, sale_item, event,
              happened);
    written := written + 1;
  END IF;
  RETURN written;
END $$;

-- Hands over goods: takes every item's lock in one order (so two writers never wait on each other in
-- a circle), then each draw [item, thousandths, sale line] out of its item's layers, in order.
CREATE FUNCTION consume_draws(store uuid, draws jsonb, movement_type text, happened timestamptz, event text)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  item text;
  draw jsonb;
  written integer := 0;
BEGIN
  FOR item IN SELECT DISTINCT d->>0 FROM jsonb_array_elements(draws) AS d ORDER BY 1 LOOP
    PERFORM pg_advisory_xact_lock(hashtextextended(store::text || '/' || item, 0));
  END LOOP;
  FOR draw IN SELECT d FROM jsonb_array_elements(draws) AS d LOOP
    written := written + consume_layers(store, draw->>0, (draw->>1)::bigint, movement_type, draw->>2, happened, event,
                                        NULL, NULL, NULL);
  END LOOP;
  RETURN written;
END $$;
)SQL",
    // A transaction that writes many rows of one store reserves its change numbers in blocks instead
    // of updating the store's counter row once per row. The counter row stays locked until commit as
    // before, so numbers still commit in order; a block's unused numbers are only a gap.
    R"SQL(
CREATE OR REPLACE FUNCTION stamp_store_change() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  slot text := 'lumbara.change_' || replace(NEW.tenant_id::text, '-', '');
  held text := current_setting(slot, true);
  number bigint;
  last_of_block bigint;
BEGIN
  IF held IS NOT NULL AND held <> '' THEN
    number := split_part(held, '/', 1)::bigint + 1;
    last_of_block := split_part(held, '/', 2)::bigint;
  END IF;
  IF number IS NULL OR number > last_of_block THEN
    INSERT INTO store_changes AS s (tenant_id, seq) VALUES (NEW.tenant_id, 64)
      ON CONFLICT (tenant_id) DO UPDATE SET seq = s.seq + 64
      RETURNING s.seq INTO last_of_block;
    number := last_of_block - 63;
  END IF;
  PERFORM set_config(slot, number || '/' || last_of_block, true);
  NEW.seq := number;
  RETURN NEW;
END $$;
)SQL",
    // The discount password (a slow salted hash, never sent to anyone), the failed attempts that
    // limit guessing per store, and the approvals a sale's push checks its discount against.
    R"SQL(
CREATE TABLE discount_passwords (
  tenant_id uuid PRIMARY KEY REFERENCES tenants(id),
  password_hash text NOT NULL,
  set_by uuid REFERENCES accounts(id),
  updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE discount_attempts (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  account_id uuid REFERENCES accounts(id),
  attempted_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX discount_attempts_store ON discount_attempts (tenant_id, attempted_at);
CREATE TABLE discount_approvals (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  sale_id text NOT NULL,
  amount bigint NOT NULL CHECK (amount > 0),
  approved_for uuid REFERENCES accounts(id),
  approved_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (tenant_id, sale_id)
);
)SQL",
    // Read-only views for support staff: one-time codes (digests only), and sessions marked read-only
    // with who opened them and when they end.
    R"SQL(
ALTER TABLE sessions ADD COLUMN read_only boolean NOT NULL DEFAULT false;
ALTER TABLE sessions ADD COLUMN viewed_by text;
ALTER TABLE sessions ADD COLUMN expires_at timestamptz;
CREATE TABLE view_codes (
  code_digest text PRIMARY KEY,
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  viewed_by text NOT NULL,
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
)SQL",
    // Pictures: staged uploads (a one-time token's digest, the bytes once put) and the files kept
    // for items and logos, served by id.
    R"SQL(
CREATE TABLE uploads (
  id uuid PRIMARY KEY,
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  kind text NOT NULL,
  content_type text NOT NULL,
  token_digest text NOT NULL,
  max_bytes bigint NOT NULL,
  expires_at timestamptz NOT NULL,
  data bytea
);
CREATE INDEX uploads_expiry ON uploads (expires_at);
CREATE TABLE stored_files (
  id uuid PRIMARY KEY,
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  content_type text NOT NULL,
  data bytea NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
)SQL",
    // Outside applications reading a store on a member's behalf: registered clients, one-time
    // authorization codes (PKCE), the member's connections (a refresh token's digest) and the
    // read-only sessions each connection holds.
    R"SQL(
CREATE TABLE oauth_clients (
  id text PRIMARY KEY,
  name text NOT NULL,
  redirect_uris jsonb NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE oauth_codes (
  code_digest text PRIMARY KEY,
  client_id text NOT NULL REFERENCES oauth_clients(id),
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  account_id uuid NOT NULL REFERENCES accounts(id),
  redirect_uri text NOT NULL,
  code_challenge text NOT NULL,
  scope text,
  expires_at timestamptz NOT NULL,
  used_at timestamptz
);
CREATE TABLE oauth_connections (
  id uuid PRIMARY KEY,
  client_id text NOT NULL REFERENCES oauth_clients(id),
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  account_id uuid NOT NULL REFERENCES accounts(id),
  refresh_digest text NOT NULL UNIQUE,
  scope text,
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX oauth_connections_member ON oauth_connections (tenant_id, account_id);
ALTER TABLE sessions ADD COLUMN connection_id uuid;
)SQL",
};
}  // namespace

Result<void> migrate(pg::Connection& db) {
  RETURN_IF_ERROR(db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY)"));
  for (std::size_t i = 0; i < std::size(STEPS); ++i) {
    const std::string version = std::to_string(i + 1);
    RETURN_IF_ERROR(db.exec("BEGIN"));
    auto step = [&]() -> Result<void> {
      // One instance migrates at a time; the others wait here, then find the step done.
      RETURN_IF_ERROR(db.exec("LOCK TABLE schema_migrations IN EXCLUSIVE MODE"));
      ASSIGN_OR_RETURN(auto done, db.exec("SELECT 1 FROM schema_migrations WHERE version = $1", {version}));
      if (!done.empty()) return {};
      RETURN_IF_ERROR(db.script(STEPS[i]));
      RETURN_IF_ERROR(db.exec("INSERT INTO schema_migrations (version) VALUES ($1)", {version}));
      return {};
    }();
    if (!step) {
      (void)db.exec("ROLLBACK");
      return fail(ErrorCategory::Storage, fmt::format("migration {} failed: {}", version, step.error().message));
    }
    RETURN_IF_ERROR(db.exec("COMMIT"));
  }
  return {};
}

}  // namespace lumbara::service
