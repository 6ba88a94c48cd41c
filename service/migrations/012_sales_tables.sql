-- Sales, cash entries and customers (devices create all three offline) in their own tables. The
-- record a device sent stays the truth (a sale's lines, payments and returns each apart); the
-- columns the rules need are derived from it by the database, so they cannot drift, and the
-- constraints hold on them: a quantity is above zero, a payment's sign matches its kind, a sale
-- never refunds more than it took in, a return names a line of its sale and never takes back more
-- than the line sold, a cash entry moves money, a customer has a name.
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

CREATE CONSTRAINT TRIGGER sale_refunds_covered AFTER INSERT ON sale_payments DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW WHEN (NEW.amount < 0) EXECUTE FUNCTION check_refunds_covered();
CREATE CONSTRAINT TRIGGER sale_return_within_sold AFTER INSERT ON sale_return_lines DEFERRABLE INITIALLY DEFERRED
  FOR EACH ROW EXECUTE FUNCTION check_return_within_sold();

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
