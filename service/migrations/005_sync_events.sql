-- Events pushed by devices: an event id is held once per store, so a retried push never applies
-- twice, whichever connection it arrives on.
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
