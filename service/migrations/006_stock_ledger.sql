-- The stock ledger in its own table. A layer (a row that brings goods in) keeps how much of it is
-- still on the shelf; the constraint makes consuming more than a layer holds impossible. Moving
-- that figure is bookkeeping, not a change a device sees: only inserts and edits of what devices
-- read take a new change number.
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
