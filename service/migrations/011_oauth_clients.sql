-- Outside applications reading a store on a member's behalf: registered clients, one-time
-- authorization codes (PKCE), the member's connections (a refresh token's digest) and the
-- read-only sessions each connection holds.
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
