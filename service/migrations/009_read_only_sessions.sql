-- Read-only views for support staff: one-time codes (digests only), and sessions marked read-only
-- with who opened them and when they end.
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
