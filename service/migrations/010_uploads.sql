-- Pictures: staged uploads (a one-time token's digest, the bytes once put) and the files kept
-- for items and logos, served by id.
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
