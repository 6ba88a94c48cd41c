/*
 * Builds and upgrades the PostgreSQL schema by running numbered SQL scripts in order and recording
 * each one in schema_migrations. The scripts create the tables and also hold logic that runs
 * inside the database: triggers number every store's changes for the pull, functions take stock
 * out of layers, and constraints guard sales, payments and returns. Later scripts replace
 * functions of earlier ones and move rows out of the generic replicated_rows table into tables of
 * their own, so a script is understood only together with those before it. The migrate function
 * applies whatever a database still lacks.
 */
#include "schema.hpp"

#include <algorithm>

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
    // Sales, cash entries and customers (devices create all three offline) in their own tables. The
    // record a device sent stays the truth (a sale's lines, payments and returns each apart); the
    // columns the rules need are derived from it by the database, so they cannot drift, and the
    // constraints hold on them: a quantity is above zero, a payment's sign matches its kind, a sale
    // never refunds more than it took in, a return names a line of its sale and never takes back more
    // than the line sold, a cash entry moves money, a customer has a name.
    R"SQL(
CREATE TABLE sales (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  id text NOT NULL,
  doc jsonb NOT NULL CHECK (jsonb_typeof(doc) = 'object'),
  nota text GENERATED ALWAYS AS (doc->>'nota') STORED NOT NULL CHECK (nota <> ''),
  status text GENERATED ALWAYS AS (doc->>'status') STORED NOT NULL CHECK (status IN ('PESANAN', 'DIAMBIL')),
  customer_id text GENERATED ALWAYS AS (doc->>'customerId') STORED,
  order_date text GENERATED ALWAYS AS (doc->>'orderDate') STORED,
  canceled_at text GENERATED ALWAYS AS (doc->>'canceledAt') STORED,
  deleted_at text GENERATED ALWAYS AS (doc->>'deletedAt') STORED,
  updated_at timestamptz NOT NULL DEFAULT now(),
  seq bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (tenant_id, id),
  CHECK (doc->>'id' = id)
);
CREATE TABLE sale_lines (
  tenant_id uuid NOT NULL,
  sale_id text NOT NULL,
  position integer NOT NULL,
  doc jsonb NOT NULL CHECK (jsonb_typeof(doc) = 'object'),
  id text GENERATED ALWAYS AS (doc->>'id') STORED,
  item_id text GENERATED ALWAYS AS (doc->>'itemId') STORED,  -- none for a charge such as delivery
  qty_milli bigint GENERATED ALWAYS AS (
    CASE WHEN jsonb_typeof(doc->'qty') = 'number' THEN round((doc->>'qty')::numeric * 1000)::bigint END
  ) STORED NOT NULL CHECK (qty_milli > 0),
  PRIMARY KEY (tenant_id, sale_id, position),
  UNIQUE (tenant_id, sale_id, id),
  FOREIGN KEY (tenant_id, sale_id) REFERENCES sales (tenant_id, id) ON DELETE CASCADE
);
CREATE TABLE sale_payments (
  tenant_id uuid NOT NULL,
  sale_id text NOT NULL,
  position integer NOT NULL,
  doc jsonb NOT NULL CHECK (jsonb_typeof(doc) = 'object'),
  id text GENERATED ALWAYS AS (doc->>'id') STORED,
  kind text GENERATED ALWAYS AS (coalesce(doc->>'kind', 'PAYMENT')) STORED NOT NULL
    CHECK (kind IN ('PAYMENT', 'REFUND')),
  method text GENERATED ALWAYS AS (coalesce(doc->>'method', 'CASH')) STORED NOT NULL,
  amount bigint GENERATED ALWAYS AS (
    CASE WHEN jsonb_typeof(doc->'amount') = 'number' THEN (doc->>'amount')::bigint END
  ) STORED NOT NULL,
  user_id text GENERATED ALWAYS AS (doc->>'userId') STORED,
  return_id text GENERATED ALWAYS AS (doc->>'returnId') STORED,
  PRIMARY KEY (tenant_id, sale_id, position),
  FOREIGN KEY (tenant_id, sale_id) REFERENCES sales (tenant_id, id) ON DELETE CASCADE,
  CHECK (CASE kind WHEN 'REFUND' THEN amount <= 0 ELSE amount >= 0 END)
);
CREATE TABLE sale_returns (
  tenant_id uuid NOT NULL,
  sale_id text NOT NULL,
  position integer NOT NULL,
  doc jsonb NOT NULL CHECK (jsonb_typeof(doc) = 'object'),
  id text GENERATED ALWAYS AS (doc->>'id') STORED,
  PRIMARY KEY (tenant_id, sale_id, position),
  UNIQUE (tenant_id, sale_id, id),
  FOREIGN KEY (tenant_id, sale_id) REFERENCES sales (tenant_id, id) ON DELETE CASCADE
);
CREATE TABLE sale_return_lines (
  tenant_id uuid NOT NULL,
  sale_id text NOT NULL,
  return_position integer NOT NULL,
  position integer NOT NULL,
  doc jsonb NOT NULL CHECK (jsonb_typeof(doc) = 'object'),
  sale_line_id text GENERATED ALWAYS AS (doc->>'saleItemId') STORED NOT NULL,
  qty_milli bigint GENERATED ALWAYS AS (
    CASE WHEN jsonb_typeof(doc->'qty') = 'number' THEN round((doc->>'qty')::numeric * 1000)::bigint END
  ) STORED NOT NULL CHECK (qty_milli > 0),
  PRIMARY KEY (tenant_id, sale_id, return_position, position),
  FOREIGN KEY (tenant_id, sale_id, return_position) REFERENCES sale_returns (tenant_id, sale_id, position)
    ON DELETE CASCADE,
  FOREIGN KEY (tenant_id, sale_id, sale_line_id) REFERENCES sale_lines (tenant_id, sale_id, id)
);
CREATE TABLE customers (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  id text NOT NULL,
  row jsonb NOT NULL CHECK (jsonb_typeof(row) = 'object'),
  name text GENERATED ALWAYS AS (row->>'name') STORED NOT NULL CHECK (name <> ''),
  phone text GENERATED ALWAYS AS (row->>'phone') STORED,
  category_id text GENERATED ALWAYS AS (row->>'categoryId') STORED,
  deleted_at text GENERATED ALWAYS AS (row->>'deletedAt') STORED,
  updated_at timestamptz NOT NULL DEFAULT now(),
  seq bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (tenant_id, id),
  CHECK (row->>'id' = id)
);
CREATE TABLE cash_entries (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  id text NOT NULL,
  doc jsonb NOT NULL CHECK (jsonb_typeof(doc) = 'object'),
  amount bigint GENERATED ALWAYS AS (
    CASE WHEN jsonb_typeof(doc->'amount') = 'number' THEN (doc->>'amount')::bigint END
  ) STORED NOT NULL CHECK (amount > 0),
  user_id text GENERATED ALWAYS AS (doc->>'userId') STORED,
  deleted_at text GENERATED ALWAYS AS (doc->>'deletedAt') STORED,
  updated_at timestamptz NOT NULL DEFAULT now(),
  seq bigint NOT NULL DEFAULT 0,
  PRIMARY KEY (tenant_id, id),
  CHECK (doc->>'id' = id)
);

-- A list field of a record, or an empty list when it holds anything else.
CREATE FUNCTION list_of(record jsonb, field text) RETURNS jsonb LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN jsonb_typeof(record->field) = 'array' THEN record->field ELSE '[]'::jsonb END
$$;

-- Writes a sale's lines, payments and returns (with their lines) in their order. (PL/pgSQL keeps
-- its statements' plans for the connection; pushes call this once per sale.)
CREATE FUNCTION put_sale_parts(store uuid, sale jsonb) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO sale_lines (tenant_id, sale_id, position, doc)
    SELECT store, sale->>'id', part.position, part.doc
    FROM jsonb_array_elements(list_of(sale, 'items')) WITH ORDINALITY AS part(doc, position);
  IF jsonb_array_length(list_of(sale, 'payments')) > 0 THEN
    INSERT INTO sale_payments (tenant_id, sale_id, position, doc)
      SELECT store, sale->>'id', part.position, part.doc
      FROM jsonb_array_elements(list_of(sale, 'payments')) WITH ORDINALITY AS part(doc, position);
  END IF;
  IF jsonb_array_length(list_of(sale, 'returns')) > 0 THEN
    INSERT INTO sale_returns (tenant_id, sale_id, position, doc)
      SELECT store, sale->>'id', part.position, part.doc - 'lines'
      FROM jsonb_array_elements(list_of(sale, 'returns')) WITH ORDINALITY AS part(doc, position);
    INSERT INTO sale_return_lines (tenant_id, sale_id, return_position, position, doc)
      SELECT store, sale->>'id', retur.position, line.position, line.doc
      FROM jsonb_array_elements(list_of(sale, 'returns')) WITH ORDINALITY AS retur(doc, position),
           jsonb_array_elements(list_of(retur.doc, 'lines')) WITH ORDINALITY AS line(doc, position);
  END IF;
END $$;

-- A sale as a whole, new or changed: the parts are written again as the record lists them.
CREATE FUNCTION put_sale(store uuid, sale jsonb) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO sales (tenant_id, id, doc) VALUES (store, sale->>'id', sale - 'items' - 'payments' - 'returns')
    ON CONFLICT (tenant_id, id) DO UPDATE SET doc = EXCLUDED.doc, updated_at = now();
  DELETE FROM sale_return_lines WHERE tenant_id = store AND sale_id = sale->>'id';
  DELETE FROM sale_returns WHERE tenant_id = store AND sale_id = sale->>'id';
  DELETE FROM sale_payments WHERE tenant_id = store AND sale_id = sale->>'id';
  DELETE FROM sale_lines WHERE tenant_id = store AND sale_id = sale->>'id';
  PERFORM put_sale_parts(store, sale);
END $$;

-- Checked when the writing transaction commits, once the sale's parts are all written again.
CREATE FUNCTION check_refunds_covered() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (SELECT sum(amount) FROM sale_payments WHERE tenant_id = NEW.tenant_id AND sale_id = NEW.sale_id) < 0 THEN
    RAISE EXCEPTION 'sale % refunds more than it took in', NEW.sale_id USING ERRCODE = 'check_violation';
  END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER sale_refunds_covered AFTER INSERT ON sale_payments DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW WHEN (NEW.amount < 0) EXECUTE FUNCTION check_refunds_covered();
CREATE FUNCTION check_return_within_sold() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (SELECT sum(qty_milli) FROM sale_return_lines WHERE tenant_id = NEW.tenant_id AND sale_id = NEW.sale_id
        AND sale_line_id = NEW.sale_line_id)
     > (SELECT qty_milli FROM sale_lines WHERE tenant_id = NEW.tenant_id AND sale_id = NEW.sale_id
        AND id = NEW.sale_line_id) THEN
    RAISE EXCEPTION 'sale % returns more than line % sold', NEW.sale_id, NEW.sale_line_id
      USING ERRCODE = 'check_violation';
  END IF;
  RETURN NULL;
END $$;
CREATE CONSTRAINT TRIGGER sale_return_within_sold AFTER INSERT ON sale_return_lines DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION check_return_within_sold();

-- Sales pushed together: each one's receipt, the sale with its lines and payments, and the stock its
-- hand-over takes, each once. A receipt held already (a retry) or a sale here under another event
-- applies nothing again. The entries are {sale, body, draws, handedOver}, a sale's id being its
-- event's; written set by set, as a statement per sale costs more than the work itself.
CREATE FUNCTION push_sales(store uuid, device uuid, account uuid, batch jsonb) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
  handed_over jsonb;
  entry jsonb;
BEGIN
  WITH held AS (
    INSERT INTO sync_events (tenant_id, event_id, kind, device_id, account_id, body)
      SELECT store, e->'sale'->>'id', 'sale.create', device, account, e->'body' FROM jsonb_array_elements(batch) e
      ON CONFLICT DO NOTHING RETURNING event_id
  ), added AS (
    INSERT INTO sales (tenant_id, id, doc)
      SELECT store, e->'sale'->>'id', (e->'sale') - 'items' - 'payments' - 'returns'
      FROM jsonb_array_elements(batch) e WHERE e->'sale'->>'id' IN (SELECT event_id FROM held)
      ON CONFLICT DO NOTHING RETURNING id
  ), lines AS (
    INSERT INTO sale_lines (tenant_id, sale_id, position, doc)
      SELECT store, e->'sale'->>'id', part.position, part.doc
      FROM jsonb_array_elements(batch) e,
           jsonb_array_elements(list_of(e->'sale', 'items')) WITH ORDINALITY AS part(doc, position)
      WHERE e->'sale'->>'id' IN (SELECT id FROM added)
  ), payments AS (
    INSERT INTO sale_payments (tenant_id, sale_id, position, doc)
      SELECT store, e->'sale'->>'id', part.position, part.doc
      FROM jsonb_array_elements(batch) e,
           jsonb_array_elements(list_of(e->'sale', 'payments')) WITH ORDINALITY AS part(doc, position)
      WHERE e->'sale'->>'id' IN (SELECT id FROM added)
  )
  SELECT jsonb_agg(e.value ORDER BY e.ordinality) INTO handed_over
    FROM jsonb_array_elements(batch) WITH ORDINALITY e
    WHERE e.value->'sale'->>'id' IN (SELECT id FROM added) AND jsonb_array_length(e.value->'draws') > 0;
  FOR entry IN SELECT value FROM jsonb_array_elements(coalesce(handed_over, '[]'::jsonb)) LOOP
    PERFORM consume_draws(store, entry->'draws', 'PENJUALAN', (entry->>'handedOver')::timestamptz,
                          entry->'sale'->>'id');
  END LOOP;
END $$;

-- What was kept as documents moves over with its change numbers, so devices' cursors stay valid.
INSERT INTO sales (tenant_id, id, doc, updated_at, seq)
  SELECT tenant_id, id, row - 'items' - 'payments' - 'returns', updated_at, seq
  FROM replicated_rows WHERE table_name = 'sales';
SELECT put_sale_parts(tenant_id, row) FROM replicated_rows WHERE table_name = 'sales';
INSERT INTO cash_entries (tenant_id, id, doc, updated_at, seq)
  SELECT tenant_id, id, row, updated_at, seq FROM replicated_rows WHERE table_name = 'cashEntries';
INSERT INTO customers (tenant_id, id, row, updated_at, seq)
  SELECT tenant_id, id, row, updated_at, seq FROM replicated_rows WHERE table_name = 'customers';
DELETE FROM replicated_rows WHERE table_name IN ('sales', 'cashEntries', 'customers');

CREATE TRIGGER sales_change BEFORE INSERT OR UPDATE ON sales FOR EACH ROW EXECUTE FUNCTION stamp_store_change();
CREATE TRIGGER cash_entries_change BEFORE INSERT OR UPDATE ON cash_entries
  FOR EACH ROW EXECUTE FUNCTION stamp_store_change();
CREATE TRIGGER customers_change BEFORE INSERT OR UPDATE ON customers FOR EACH ROW EXECUTE FUNCTION stamp_store_change();
CREATE INDEX customers_changes ON customers (tenant_id, seq);
CREATE INDEX sales_changes ON sales (tenant_id, seq);
CREATE INDEX sales_customer ON sales (tenant_id, customer_id) WHERE customer_id IS NOT NULL;
CREATE INDEX cash_entries_changes ON cash_entries (tenant_id, seq);
)SQL",
    // Sample stores an owner makes beside a real store: which store each is for, and until when its
    // sample goods stand (after that, switching into it is refused and a fresh one is made).
    R"SQL(
ALTER TABLE tenants ADD COLUMN demo_for uuid REFERENCES tenants(id);
ALTER TABLE tenants ADD COLUMN seeded_until timestamptz;
)SQL",
    // Taking goods out of layers, set by set: a whole push's draws in one statement instead of a
    // loop of statements per layer, which cost more than the work itself. The result is the one the
    // loop gave: draws in order, each item's open layers oldest first, a shortage row when they run out.
    R"SQL(
-- Every draw [item, thousandths, sale line, event, instant] (in order) out of its item's open
-- layers. Seen per item, the draws ask for consecutive stretches of the item's goods and the layers
-- hold consecutive stretches; a draw takes from each layer the overlap of the two, and what lies
-- beyond the last layer is a shortage. Every item's lock is taken first, in one order.
CREATE FUNCTION take_from_layers(store uuid, draws jsonb, movement_type text, who text, why text, remark text)
RETURNS integer LANGUAGE plpgsql AS $$
DECLARE
  written integer;
BEGIN
  -- Locked in the order of the sorted names, one after another as the rows come.
  PERFORM pg_advisory_xact_lock(hashtextextended(store::text || '/' || s.item, 0))
    FROM (SELECT DISTINCT d->>0 AS item FROM jsonb_array_elements(draws) AS d WHERE (d->>1)::bigint > 0
          ORDER BY 1) AS s;
  WITH wanted AS (
    SELECT d.value->>0 AS item, (d.value->>1)::bigint AS qty, d.value->>2 AS sale_item, d.value->>3 AS event,
           (d.value->>4)::timestamptz AS happened, d.ordinality AS n
    FROM jsonb_array_elements(draws) WITH ORDINALITY AS d
    WHERE (d.value->>1)::bigint > 0
  ), asked AS (
    SELECT w.*, sum(w.qty) OVER (PARTITION BY w.item ORDER BY w.n) AS upto FROM wanted w
  ), layers AS (
    SELECT m.id, m.item_id, m.remaining_milli, m.unit_cost,
           sum(m.remaining_milli) OVER (PARTITION BY m.item_id ORDER BY m.occurred_at, m.id) AS upto
    FROM stock_movements m
    WHERE m.tenant_id = store AND m.item_id IN (SELECT DISTINCT w.item FROM wanted w) AND m.remaining_milli > 0
  ), held AS (
    SELECT l.item_id, sum(l.remaining_milli) AS total FROM layers l GROUP BY l.item_id
  ), taken AS (
    SELECT a.n, a.item, a.sale_item, a.event, a.happened, l.id AS layer_id, l.unit_cost, l.upto AS layer_order,
           least(a.upto, l.upto) - greatest(a.upto - a.qty, l.upto - l.remaining_milli) AS qty
    FROM asked a JOIN layers l ON l.item_id = a.item
      AND l.upto - l.remaining_milli < a.upto AND a.upto - a.qty < l.upto
  ), short AS (
    SELECT a.n, a.item, a.sale_item, a.event, a.happened,
           a.upto - greatest(a.upto - a.qty, coalesce(h.total, 0)) AS qty
    FROM asked a LEFT JOIN held h ON h.item_id = a.item
    WHERE a.upto > coalesce(h.total, 0)
  ), drained AS (
    UPDATE stock_movements m SET remaining_milli = m.remaining_milli - t.qty
    FROM (SELECT layer_id, sum(qty) AS qty FROM taken GROUP BY layer_id) t
    WHERE m.tenant_id = store AND m.id = t.layer_id
  ), moved AS (
    INSERT INTO stock_movements (tenant_id, id, item_id, type, delta_milli, unit_cost, layer_id, reason, note,
                                 user_id, sale_item_id, event_id, occurred_at)
      SELECT store, gen_random_uuid()::text, o.item, movement_type, -o.qty, o.unit_cost, o.layer_id, why, remark,
             who, o.sale_item, o.event, o.happened
      FROM (SELECT n, item, sale_item, event, happened, layer_id, unit_cost, layer_order, qty FROM taken
            UNION ALL
            SELECT n, item, sale_item, event, happened, NULL, NULL, NULL, qty FROM short) AS o
      ORDER BY o.n, o.layer_order NULLS LAST
    RETURNING 1
  )
  SELECT count(*) INTO written FROM moved;
  RETURN written;
END $$;

CREATE OR REPLACE FUNCTION consume_layers(store uuid, item text, wanted bigint, movement_type text, sale_item text,
                                          happened timestamptz, event text, who text, why text, remark text)
RETURNS integer LANGUAGE sql AS $$
  SELECT take_from_layers(store, jsonb_build_array(jsonb_build_array(item, wanted, sale_item, event, happened)),
                          movement_type, who, why, remark)
$$;

-- Draws [item, thousandths, sale line] of one event at one instant.
CREATE OR REPLACE FUNCTION consume_draws(store uuid, draws jsonb, movement_type text, happened timestamptz, event text)
RETURNS integer LANGUAGE sql AS $$
  SELECT take_from_layers(store,
                          coalesce((SELECT jsonb_agg(d || jsonb_build_array(event, happened) ORDER BY n)
                                    FROM jsonb_array_elements(draws) WITH ORDINALITY AS x(d, n)), '[]'::jsonb),
                          movement_type, NULL, NULL, NULL)
$$;

CREATE OR REPLACE FUNCTION push_sales(store uuid, device uuid, account uuid, batch jsonb) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  handed_over jsonb;
BEGIN
  WITH held AS (
    INSERT INTO sync_events (tenant_id, event_id, kind, device_id, account_id, body)
      SELECT store, e->'sale'->>'id', 'sale.create', device, account, e->'body' FROM jsonb_array_elements(batch) e
      ON CONFLICT DO NOTHING RETURNING event_id
  ), added AS (
    INSERT INTO sales (tenant_id, id, doc)
      SELECT store, e->'sale'->>'id', (e->'sale') - 'items' - 'payments' - 'returns'
      FROM jsonb_array_elements(batch) e WHERE e->'sale'->>'id' IN (SELECT event_id FROM held)
      ON CONFLICT DO NOTHING RETURNING id
  ), lines AS (
    INSERT INTO sale_lines (tenant_id, sale_id, position, doc)
      SELECT store, e->'sale'->>'id', part.position, part.doc
      FROM jsonb_array_elements(batch) e,
           jsonb_array_elements(list_of(e->'sale', 'items')) WITH ORDINALITY AS part(doc, position)
      WHERE e->'sale'->>'id' IN (SELECT id FROM added)
  ), payments AS (
    INSERT INTO sale_payments (tenant_id, sale_id, position, doc)
      SELECT store, e->'sale'->>'id', part.position, part.doc
      FROM jsonb_array_elements(batch) e,
           jsonb_array_elements(list_of(e->'sale', 'payments')) WITH ORDINALITY AS part(doc, position)
      WHERE e->'sale'->>'id' IN (SELECT id FROM added)
  )
  -- The hand-overs' draws, sale after sale, each with its sale's event and instant.
  SELECT jsonb_agg(d.draw || jsonb_build_array(e.value->'sale'->>'id', e.value->>'handedOver')
                   ORDER BY e.ordinality, d.n) INTO handed_over
    FROM jsonb_array_elements(batch) WITH ORDINALITY e,
         jsonb_array_elements(e.value->'draws') WITH ORDINALITY AS d(draw, n)
    WHERE e.value->'sale'->>'id' IN (SELECT id FROM added);
  IF handed_over IS NOT NULL THEN
    PERFORM take_from_layers(store, handed_over, 'PENJUALAN', NULL, NULL, NULL);
  END IF;
END $$;
)SQL",
};
}  // namespace

// Brings the database up to step upTo, or to the last step when upTo is larger. Applied steps are
// skipped, so calling it again is harmless, and there is no way back: with 8 steps recorded, an
// upTo of 5 changes nothing. Stops at the first failure and keeps the steps committed before it,
// so the next call resumes at the one that failed.
Result<void> migrate(pg::Connection& db, std::size_t upTo) {
  // Runs outside the step transactions, because each step locks this table and so needs it to
  // exist already.
  RETURN_IF_ERROR(db.exec("CREATE TABLE IF NOT EXISTS schema_migrations (version integer PRIMARY KEY)"));
  // The order of STEPS is part of the schema. Step 7, for example, replaces the body of
  // stamp_store_change while the triggers made in steps 4 and 6 stay attached to it, and step 14
  // replaces functions from steps 6 and 12. A change to a table or function belongs in a new step
  // at the end; editing an old one has no effect on databases that have already recorded it.
  for (std::size_t i = 0; i < std::min(std::size(STEPS), upTo); ++i) {
    // The version is the position in STEPS counted from 1, so the first script is "1". Putting a
    // script in the middle would shift the later ones: a database at version 14 would skip the new
    // script, because its number is already recorded, and run the old last one a second time as
    // 15.
    const std::string version = std::to_string(i + 1);
    // Each step has its own transaction. PostgreSQL can roll back table, function and trigger
    // changes along with data, so a step that fails halfway leaves nothing behind, and a step that
    // moves rows never leaves them in both places or in neither.
    RETURN_IF_ERROR(db.exec("BEGIN"));
    // The lambda catches the early returns of the macros inside it. Without it a failing statement
    // would leave migrate at once, skipping the ROLLBACK below and leaving the connection in an
    // aborted transaction.
    auto step = [&]() -> Result<void> {
      // One instance migrates at a time; the others wait here, then find the step done.
      RETURN_IF_ERROR(db.exec("LOCK TABLE schema_migrations IN EXCLUSIVE MODE"));
      // Must come after the lock. An instance that waited there then sees the version committed by
      // the one before it; a check made before the lock could miss that version, and the script
      // would run a second time and fail on tables that already exist.
      ASSIGN_OR_RETURN(auto done, db.exec("SELECT 1 FROM schema_migrations WHERE version = $1", {version}));
      // Success without work: the transaction still goes on to COMMIT, which releases the table
      // lock.
      if (!done.empty()) return {};
      RETURN_IF_ERROR(db.script(STEPS[i]));
      // Recorded in the same transaction as the script, so the version and its effects are
      // committed together or not at all.
      RETURN_IF_ERROR(db.exec("INSERT INTO schema_migrations (version) VALUES ($1)", {version}));
      return {};
    }();
    // The result of ROLLBACK is dropped on purpose, so that the caller gets the step's own error,
    // which tells what went wrong.
    if (!step) {
      (void)db.exec("ROLLBACK");
      return fail(ErrorCategory::Storage, fmt::format("migration {} failed: {}", version, step.error().message));
    }
    // Commit can still refuse a step whose statements all succeeded. Step 12 copies existing sales
    // after creating the deferred checks, so a stored sale that refunds more than it took in, or
    // takes back more than a line sold, is found here. The server then rolls the step back, and
    // the error is returned as it is, without the "migration ... failed" prefix. On success this
    // also releases the lock, and another instance may run the next step.
    RETURN_IF_ERROR(db.exec("COMMIT"));
  }
  return {};
}

}  // namespace lumbara::service
