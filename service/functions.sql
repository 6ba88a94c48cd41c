-- The stored functions, each defined once here and applied again at every start, before the
-- numbered steps (their bodies are checked when they run, so a step's triggers and data moves find
-- them). Change a function here, never in a step; one whose result type changes is dropped first,
-- at the head of this file.

CREATE OR REPLACE FUNCTION next_store_change(store uuid) RETURNS bigint LANGUAGE plpgsql AS $$
DECLARE
  number bigint;
BEGIN
  INSERT INTO store_changes AS s (tenant_id, seq) VALUES (store, 1)
    ON CONFLICT (tenant_id) DO UPDATE SET seq = s.seq + 1
    RETURNING s.seq INTO number;
  RETURN number;
END $$;

-- Every change to a replicated row takes the next number of its store's change sequence. A
-- transaction that writes many rows of one store reserves its numbers in blocks; the store's counter
-- row stays locked until commit, so numbers commit in order and a pull cursor never passes a change
-- that commits later. A block's unused numbers are only a gap.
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

-- A list field of a record, or an empty list when it holds anything else.
CREATE OR REPLACE FUNCTION list_of(record jsonb, field text) RETURNS jsonb LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN jsonb_typeof(record->field) = 'array' THEN record->field ELSE '[]'::jsonb END
$$;

-- Writes a sale's lines, payments and returns (with their lines) in their order. (PL/pgSQL keeps
-- its statements' plans for the connection; pushes call this once per sale.)
CREATE OR REPLACE FUNCTION put_sale_parts(store uuid, sale jsonb) RETURNS void LANGUAGE plpgsql AS $$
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
CREATE OR REPLACE FUNCTION put_sale(store uuid, sale jsonb) RETURNS void LANGUAGE plpgsql AS $$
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
CREATE OR REPLACE FUNCTION check_refunds_covered() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF (SELECT sum(amount) FROM sale_payments WHERE tenant_id = NEW.tenant_id AND sale_id = NEW.sale_id) < 0 THEN
    RAISE EXCEPTION 'sale % refunds more than it took in', NEW.sale_id USING ERRCODE = 'check_violation';
  END IF;
  RETURN NULL;
END $$;

CREATE OR REPLACE FUNCTION check_return_within_sold() RETURNS trigger LANGUAGE plpgsql AS $$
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

-- Every draw [item, thousandths, sale line, event, instant] (in order) out of its item's open
-- layers. Seen per item, the draws ask for consecutive stretches of the item's goods and the layers
-- hold consecutive stretches; a draw takes from each layer the overlap of the two, and what lies
-- beyond the last layer is a shortage. Every item's lock is taken first, in one order.
CREATE OR REPLACE FUNCTION take_from_layers(store uuid, draws jsonb, movement_type text, who text, why text, remark text)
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
