-- Every change to a replicated row takes the next number of its store's change sequence. The
-- store's counter row stays locked until the writing transaction ends, so a store's numbers are
-- committed in order and a pull cursor never passes a change that commits later.
CREATE TABLE store_changes (
  tenant_id uuid PRIMARY KEY REFERENCES tenants(id),
  seq bigint NOT NULL
);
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
