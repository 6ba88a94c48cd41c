// "Stok" on the item page: the stock as this device sees it, corrections and write-offs, and the
// item's history ("Riwayat Pergerakan Stok").
import { useEffect, useState } from "preact/hooks";
import { Button, Sheet, TextField, errorText, toast } from "../../components/ui";
import { type CatalogRow, type SessionState, type StockFormState, type StockTrailRow, core, POLICY } from "../../lib/core";
import { formatQty, formatRupiah, useCoreValue, useLive } from "../../lib/catalog";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";
import { formatTyped, parseNumber } from "../../lib/numbers";

const KOREKSI_REASONS = ["Hasil hitung fisik", "Salah input", "Retur pelanggan", "Stok awal"];
const RUSAK_REASONS = ["Rusak / pecah", "Kedaluwarsa", "Hilang", "Sampel / tester"];

function TrailRow(props: { row: StockTrailRow; unit: string; history: StockTrailRow[]; mayEdit: boolean }) {
  const [title, setTitle] = useState("");
  const [label, setLabel] = useState<string | null>(null);
  const [editable, setEditable] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  useEffect(() => {
    core.stockTrailTitle(props.row).then(setTitle);
    core.movementLabel(props.row.type).then(setLabel);
  }, [props.row.id]);
  useEffect(() => {
    if (props.mayEdit)
      core.layerCostEditable(props.row.movement, props.history.map((r) => r.movement)).then(setEditable);
  }, [props.row.id, props.row.unitCost, props.history.length, props.mayEdit]);

  async function saveCost() {
    const typed = (editing ?? "").trim();
    setEditing(null);
    const value = parseNumber(typed);
    if (value === null || value < 0) return;  // nothing to change
    try {
      await core.updateLayerCost(props.row.id, Math.round(value));
      toast("Harga modal diubah");
    } catch (e) {
      const message = errorText(e);
      toast(message && message !== "Terjadi kesalahan" ? message : "Harga modal gagal diubah");
    }
  }
  const incoming = props.row.delta > 0;
  const when = props.row.occurredAt ? new Date(props.row.occurredAt).toLocaleString("id-ID", { dateStyle: "medium", timeStyle: "short" }) : "";
  const cost =
    props.row.unitCost !== null ? `@ ${formatRupiah(props.row.unitCost)}${props.row.estimated ? " (taksiran)" : ""}` : null;
  return (
    <li class="trail-row">
      <span class={incoming ? "trail-dot in" : "trail-dot out"} aria-hidden="true" />
      <div class="trail-text">
        <div class="trail-title">{title}</div>
        <div class="muted small">
          {[label ?? props.row.type, when, props.row.userName, cost].filter(Boolean).join(" · ")}
          {editable && editing === null && (
            <button type="button" class="link pencil" aria-label="Ubah harga modal" title="Ubah harga modal"
              onClick={() => setEditing(String(props.row.unitCost ?? ""))}>
              ✎
            </button>
          )}
        </div>
        {editing !== null && (
          <form class="inline-add" onSubmit={(e) => (e.preventDefault(), saveCost())}>
            <input aria-label="Harga modal baru" class="num" inputMode="numeric" value={editing} autoFocus
              onInput={(e) => setEditing((e.target as HTMLInputElement).value)} />
            <Button type="submit" variant="primary">Simpan</Button>
            <Button onClick={() => setEditing(null)}>Batal</Button>
          </form>
        )}
      </div>
      <span class={incoming ? "trail-qty in" : "trail-qty out"}>
        {incoming ? "+" : "−"}
        {formatQty(Math.abs(props.row.delta))} {props.unit}
      </span>
    </li>
  );
}

export function StockSection(props: { row: CatalogRow; session: SessionState }) {
  const online = useOnline();
  const [mode, setMode] = useState<"KOREKSI" | "RUSAK" | null>(null);
  const [mayCorrect, setMayCorrect] = useState(false);
  const [mayWriteOff, setMayWriteOff] = useState(false);
  const trail = useLive(() => core.loadStockTrail(props.row.id, null), [props.row.id], ["stockMovements", "sales", "users"]);
  useEffect(() => {
    core.can(props.session, { startsWith: null, equal: POLICY.ITEM_STOCK_ADJUSTMENT_CREATE }).then(setMayCorrect);
    core.can(props.session, { startsWith: null, equal: POLICY.ITEM_STOCK_WRITEOFF_CREATE }).then(setMayWriteOff);
  }, [props.session]);
  const unit = props.row.baseUnit?.name ?? "";
  const rows = trail.value ?? [];
  const offline = online ? undefined : PERLU_KONEKSI;
  return (
    <section class="card form-section">
      <div class="section-head">
        <div>
          <h2>Stok</h2>
          <p class="stock-figure">
            <strong>{formatQty(props.row.stock)}</strong> {unit}
            {props.row.reserved > 0 && <span class="muted"> · {formatQty(props.row.reserved)} dipesan</span>}
          </p>
        </div>
        <div class="actions">
          {mayCorrect && <Button disabled={!online} title={offline} onClick={() => setMode("KOREKSI")}>Koreksi Stok</Button>}
          {mayWriteOff && <Button disabled={!online} title={offline} onClick={() => setMode("RUSAK")}>Catat Barang Rusak</Button>}
        </div>
      </div>
      <h3>
        Riwayat Pergerakan Stok <span class="muted small">{rows.length} transaksi</span>
      </h3>
      {trail.value && rows.length === 0 && <p class="muted">Belum ada pergerakan stok</p>}
      <ul class="trail">
        {rows.map((row) => (
          <TrailRow key={row.id} row={row} unit={unit} history={rows} mayEdit={mayCorrect && online} />
        ))}
      </ul>
      {mode && <StockDialog mode={mode} row={props.row} onClose={() => setMode(null)} />}
    </section>
  );
}

function StockDialog(props: { mode: "KOREKSI" | "RUSAK"; row: CatalogRow; onClose: () => void }) {
  const writeOff = props.mode === "RUSAK";
  const [quantity, setQuantity] = useState("");
  const [reason, setReason] = useState("");
  const [note, setNote] = useState("");
  const [unitCost, setUnitCost] = useState(props.row.costPrice !== null ? String(props.row.costPrice) : "");

  const [shownError, setShownError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const state: StockFormState | null = useCoreValue(
    () => core.checkStockForm(props.mode, quantity, reason, unitCost, props.row.stock, props.row.costPrice),
    [quantity, reason, unitCost],
  );
  const unit = props.row.baseUnit?.name ?? "";

  async function submit(event: Event) {
    event.preventDefault();
    const checked = await core.checkStockForm(props.mode, quantity, reason, unitCost, props.row.stock, props.row.costPrice);
    if (checked.error) {
      setShownError(checked.error);
      document.getElementById(`stok-${checked.focus}`)?.focus();
      return;
    }
    setBusy(true);
    try {
      const after = await core.recordStockMovement(props.row.id, props.mode, {
        delta: checked.change,
        qty: Math.abs(checked.change),
        unitCost: checked.costEnabled ? Math.round(parseNumber(unitCost) ?? 0) : null,
        reason: reason.trim(),
        note: note.trim() || null,
      });
      toast(`Stok ${props.row.name} sekarang ${formatQty(after.stock)} ${unit}`);
      props.onClose();
    } catch (e) {
      setShownError(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Sheet title={writeOff ? "Catat Barang Rusak" : "Koreksi Stok"} subtitle={props.row.name} onClose={props.onClose}>
      <form class="form-section" onSubmit={submit}>
        <div class="field">
          <label for="stok-quantity">{state?.quantityLabel ?? "Perubahan (+ / −)"}</label>
          <div class="with-button">
            {!writeOff && <Button onClick={() => setQuantity(formatTyped((parseNumber(quantity) ?? 0) - 1))}>−1</Button>}
            <input id="stok-quantity" class="num" inputMode="decimal" value={quantity} autoFocus
              onInput={(e) => (setShownError(null), setQuantity((e.target as HTMLInputElement).value))} />
            <Button onClick={() => setQuantity(formatTyped((parseNumber(quantity) ?? 0) + 1))}>+1</Button>
          </div>
          {state && (
            <span class={state.resultingStock < 0 ? "hint danger" : "hint"}>
              Stok menjadi: {formatQty(state.resultingStock)} {unit}
              {state.lossValue !== null && ` · nilai kerugian ${formatRupiah(state.lossValue)} (HPP)`}
            </span>
          )}
        </div>
        {!writeOff && (
          <div class="field">
            <label for="stok-unitCost">Harga modal per satuan dasar</label>
            <input id="stok-unitCost" class="num" inputMode="numeric" value={unitCost} disabled={!state?.costEnabled}
              onInput={(e) => (setShownError(null), setUnitCost((e.target as HTMLInputElement).value))} />
            <span class="hint">{state?.costHint}</span>
          </div>
        )}
        <div class="field">
          <label for="stok-reason">Alasan</label>
          <input id="stok-reason" value={reason} maxLength={120}
            onInput={(e) => (setShownError(null), setReason((e.target as HTMLInputElement).value))} />
          <div class="chips">
            {(writeOff ? RUSAK_REASONS : KOREKSI_REASONS).map((preset) => (
              <button type="button" class="chip-button" onClick={() => setReason(preset)}>{preset}</button>
            ))}
          </div>
          <span class="hint">
            Alasan tampil di riwayat barang dan di {writeOff ? "Laporan Barang Rusak" : "Laporan Koreksi Stok"}.
          </span>
        </div>
        <TextField label="Catatan (opsional)" value={note} onInput={setNote} />
        {shownError && <p class="error-line" role="alert">{shownError}</p>}
        <div class="form-actions">
          <span class="spacer" />
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={busy}>
            {busy ? "Menyimpan…" : writeOff ? "Catat Kerusakan" : "Simpan Koreksi"}
          </Button>
        </div>
      </form>
    </Sheet>
  );
}
