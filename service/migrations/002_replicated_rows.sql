-- Rows of the replicated tables (catalog, customers, stock) as the pull will deliver them.
CREATE TABLE replicated_rows (
  tenant_id uuid NOT NULL REFERENCES tenants(id),
  table_name text NOT NULL,
  id text NOT NULL,
  row jsonb NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (tenant_id, table_name, id)
);
