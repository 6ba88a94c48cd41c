-- The discount password (a slow salted hash, never sent to anyone), the failed attempts that
-- limit guessing per store, and the approvals a sale's push checks its discount against.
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
