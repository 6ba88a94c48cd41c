// One sale: its lines and money, payments with their stages, returns, and what can be done to it.
// Payments, hand-over and returns work offline; changes, undoing a hand-over, cancel, refunds and
// delete go through the service. Which actions show is decided by the core.
import { useEffect, useState } from "preact/hooks";
import { RadioChip } from "../../components/FilterControls";
import { PilihanSheet } from "../catalog/PilihanSheet";
import { PrintDialog } from "../printing/PrintDialog";
import { AccountChips } from "../../components/AccountChips";
import { Button, ConfirmSheet, FormError, Notice, Sheet, SheetFoot, TextField, errorText, toast, useFormSubmit, usePageTitle } from "../../components/ui";
import { METHOD_LABEL, PAYMENT_METHODS } from "../../lib/payment";
import {
  core,
  type SaleActionSet,
  type SaleEditDraft,
  type SaleEditLine,
  type SaleView,
  type SessionState,
} from "../../lib/core";
import { formatQty, formatRupiah, useCoreValue, useLive } from "../../lib/catalog";
import { parseNumber, parseRupiah } from "../../lib/numbers";

const SALE_TABLES = ["sales", "salePromos", "customers", "outbox", "users"];

type Dialog = "pay" | "settle" | "return" | "cancel" | "refund" | "delete" | "undo" | "edit" | "print" | null;

function rupiahInput(text: string): number {
  return parseRupiah(text) ?? 0;
}

function qtyInput(text: string): number {
  return parseNumber(text) ?? 0;
}

export function SalePage(props: { session: SessionState; saleId: string }) {
  const sale = useLive(() => core.loadSale(props.saleId), [props.saleId], SALE_TABLES);
  const actions = useLive(() => core.loadSaleActions(props.saleId), [props.saleId], SALE_TABLES);
  // The sales list's arrow opens an owing order straight on the pay-and-hand-over step.
  const [dialog, setDialog] = useState<Dialog>(() =>
    new URLSearchParams(window.location.search).get("langkah") === "serahkan" ? "settle" : null,
  );
  usePageTitle(sale.value ? `Nota ${sale.value.nota}` : "Nota");
  if (sale.value === null && !sale.error) return null;
  if (!sale.value) return <Notice title="Data tidak ditemukan" body="Nota ini tidak ada di perangkat ini." />;
  const v = sale.value;
  const can = actions.value;
  const close = () => setDialog(null);

  async function run(action: () => Promise<string>) {
    try {
      toast(await action());
    } catch (e) {
      toast(errorText(e));
    }
  }

  return (
    <div class="sale-page">
      <header class="page-head">
        <div>
          <h1>Nota {v.nota}</h1>
          <p class="muted">
            {v.orderDate} · {v.customerName === "Umum" ? "Pelanggan umum" : v.customerName} · Kasir {v.cashierName}
            {v.sync ? " · belum tersinkron" : ""}
          </p>
        </div>
        <div class="page-head-actions">
          <span class={`status status-${v.canceled ? "nonaktif" : v.status === "DIAMBIL" ? "aktif" : "terjadwal"}`}>{v.statusLabel}</span>
          <Button onClick={() => setDialog("print")}>Cetak nota</Button>
        </div>
      </header>
      {v.canceled && (
        <p class="notice-line danger">
          Dibatalkan{v.canceledByName ? ` oleh ${v.canceledByName}` : ""}
          {v.canceledReason ? ` — ${v.canceledReason}` : ""}
        </p>
      )}
      {!v.canceled && !v.pickedUpDate && (
        <p class="notice-line">
          Nota masih menunggu diambil pelanggan. Barangnya masih di rak, tercatat sebagai dipesan — stok berkurang saat diserahkan.
          {can && v.outstanding > 0 && can.handOver ? can.handOverHint : ""}
        </p>
      )}
      <section class="card">
        <table class="sales-table">
          <tbody>
            {v.items.map((line) => (
              <tr>
                <td>
                  {line.name}
                  {line.modifiers.length > 0 && <div class="muted small">{line.modifiers.map((m) => m.name).join(", ")}</div>}
                  {line.returnedQty > 0 && <div class="muted small">diretur {formatQty(line.returnedQty)} {line.unitName ?? ""}</div>}
                </td>
                <td class="num">
                  {formatQty(line.qty)} {line.unitName ?? ""}
                </td>
                <td class="num">{formatRupiah(line.unitPrice)}</td>
                <td class="num">{formatRupiah(line.lineTotal)}</td>
              </tr>
            ))}
          </tbody>
        </table>
        <dl class="cart-summary">
          <SummaryRow label="Subtotal" amount={v.subtotal} />
          {v.promos.map((p) => (
            <SummaryRow label={p.name} amount={-p.amount} />
          ))}
          {v.otherDiscount > 0 && <SummaryRow label="Diskon" amount={-v.otherDiscount} />}
          {v.ppnRate !== null && <SummaryRow label={`PPN ${v.ppnRate}%`} amount={v.ppn} />}
          {v.returned > 0 && <SummaryRow label="Total nota" amount={v.total} />}
          {v.returned > 0 && <SummaryRow label="Retur" amount={-v.returned} />}
          <div class="summary-total">
            <dt>{v.returned > 0 ? "Total bersih" : "Total"}</dt>
            <dd class="num">{formatRupiah(v.netTotal)}</dd>
          </div>
        </dl>
      </section>

      <section class="card">
        <h2>Pembayaran</h2>
        <ul class="splits">
          {v.payments.map((p) => (
            <li>
              <span>
                {p.kind === "REFUND" ? "Pengembalian · " : ""}
                {METHOD_LABEL[p.method] ?? p.method}
                {p.stageLabel ? ` (${p.stageLabel})` : ""} · {p.payDate}
                {v.canceled && p.kind !== "REFUND" && v.refundMethod === "HANGUS" ? " · Tidak dikembalikan" : ""}
              </span>
              <span class="num">{p.amount < 0 ? `−${formatRupiah(-p.amount)}` : formatRupiah(p.amount)}</span>
            </li>
          ))}
        </ul>
        <dl class="cart-summary">
          <SummaryRow label="Dibayar" amount={v.paidAmount} />
          <div class="summary-total">
            <dt>Sisa tagihan</dt>
            <dd class="num">{v.canceled ? "Batal" : v.outstanding > 0 ? `sisa ${formatRupiah(v.outstanding)}` : "Lunas"}</dd>
          </div>
        </dl>
        {can && (
          <div class="button-row">
            {can.pay && (
              <Button variant={can.handOver ? undefined : "primary"} onClick={() => setDialog("pay")}>
                Catat Pembayaran
              </Button>
            )}
            {can.handOver && v.outstanding <= 0 && (
              <Button variant="primary" onClick={() => run(() => core.handOverSale(v.id))}>
                Tandai Sudah Diambil
              </Button>
            )}
            {can.handOver && can.pay && v.outstanding > 0 && (
              <Button variant="primary" onClick={() => setDialog("settle")}>
                Lunasi &amp; Serahkan
              </Button>
            )}
            {can.handOverUnpaid && (
              <Button onClick={() => run(() => core.handOverSale(v.id))}>Serahkan tanpa lunas</Button>
            )}
            {can.refund && <Button onClick={() => setDialog("refund")}>Kembalikan Uang</Button>}
          </div>
        )}
      </section>

      {(v.returns as ReturnRecord[]).length > 0 && <ReturnsCard sale={v} />}
      {can?.update && <ChangesCard sale={v} />}
      {can && <MoreActions actions={can} open={setDialog} />}

      {(dialog === "pay" || dialog === "settle") && <PaymentDialog sale={v} settle={dialog === "settle"} onClose={close} />}
      {dialog === "return" && <ReturnDialog sale={v} onClose={close} />}
      {dialog === "print" && <PrintDialog saleId={v.id} change={0} onClose={close} />}
      {dialog === "edit" && can && <EditLinesDialog sale={v} actions={can} onClose={close} />}
      {dialog === "cancel" && <CancelDialog sale={v} onClose={close} />}
      {dialog === "refund" && <RefundDialog sale={v} onClose={close} />}
      {dialog === "delete" && <DeleteDialog sale={v} onClose={close} />}
      {dialog === "undo" && (
        <ConfirmSheet
          title="Urungkan pengambilan"
          body="Stok sudah berkurang saat diserahkan — mengurungkan mengembalikan barangnya ke rak."
          confirmLabel="Urungkan Pengambilan"
          onConfirm={async () => {
            toast(await core.undoSalePickup(v.id));
            close();
          }}
          onClose={close}
        />
      )}
    </div>
  );
}

function MoreActions(props: { actions: SaleActionSet; open: (dialog: Dialog) => void }) {
  const a = props.actions;
  if (!a.returnGoods && !a.undoPickup && !a.cancel && !a.remove && !a.editLines) return null;
  return (
    <section class="card sale-more">
      <div class="button-row">
        {a.editLines && (
          <Button disabled={!!a.editLinesBlocked} title={a.editLinesBlocked ?? undefined} onClick={() => props.open("edit")}>
            Ubah isi
          </Button>
        )}
        {a.returnGoods && <Button onClick={() => props.open("return")}>Retur</Button>}
        {a.undoPickup && (
          <Button disabled={!!a.undoPickupBlocked} title={a.undoPickupBlocked ?? undefined} onClick={() => props.open("undo")}>
            Urungkan Pengambilan
          </Button>
        )}
        {a.cancel && (
          <Button class="btn-danger" onClick={() => props.open("cancel")}>
            Batalkan
          </Button>
        )}
        {a.remove && (
          <Button class="btn-danger" onClick={() => props.open("delete")}>
            Hapus nota
          </Button>
        )}
      </div>
      {a.undoPickup && a.undoPickupBlocked && <p class="muted small">{a.undoPickupBlocked}</p>}
      {a.editLines && a.editLinesBlocked && <p class="muted small">{a.editLinesBlocked}</p>}
    </section>
  );
}

function SummaryRow(props: { label: string; amount: number }) {
  return (
    <div>
      <dt>{props.label}</dt>
      <dd class="num">{props.amount < 0 ? `−${formatRupiah(-props.amount)}` : formatRupiah(props.amount || 0)}</dd>
    </div>
  );
}

type ReturnLineRecord = { id: string; name: string; unitName: string | null; qty: number; kondisi: string; amount: number };
type ReturnRecord = {
  id: string;
  returnDate: string;
  reason: string;
  note: string | null;
  userName: string;
  total: number;
  lines: ReturnLineRecord[];
  refund: { amount: number; method: string } | null;
};

function ReturnsCard(props: { sale: SaleView }) {
  const returns = props.sale.returns as ReturnRecord[];
  return (
    <section class="card">
      <h2>Retur</h2>
      {returns.map((r) => (
        <div class="return-record">
          <p>
            <strong>{r.returnDate}</strong> · {r.reason} · {r.userName}
          </p>
          <ul class="splits">
            {r.lines.map((line) => (
              <li>
                <span>
                  {line.name} · {formatQty(line.qty)} {line.unitName ?? ""} · {line.kondisi === "RUSAK" ? "Rusak" : "Layak"}
                </span>
                <span class="num">{formatRupiah(line.amount)}</span>
              </li>
            ))}
          </ul>
          {r.refund && (
            <p class="muted small">
              Dikembalikan {formatRupiah(-r.refund.amount)} ({METHOD_LABEL[r.refund.method] ?? r.refund.method})
            </p>
          )}
        </div>
      ))}
    </section>
  );
}

function ChangesCard(props: { sale: SaleView }) {
  const v = props.sale;
  const [promise, setPromise] = useState(v.promiseDate ?? "");
  const [memo, setMemo] = useState(v.memo ?? "");
  const [busy, setBusy] = useState(false);
  const changed = promise !== (v.promiseDate ?? "") || memo.trim() !== (v.memo ?? "");
  const isOrder = !v.pickedUpDate || v.promiseDate !== null;
  async function save(event: Event) {
    event.preventDefault();
    setBusy(true);
    try {
      toast(await core.updateSale(v.id, { promiseDate: promise || null, memo: memo || null }));
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return (
    <section class="card">
      <h2>{isOrder ? "Janji ambil & catatan" : "Catatan"}</h2>
      <form class={isOrder ? "sale-changes" : "sale-changes memo-only"} onSubmit={save}>
        {isOrder && (
          <label class="field">
            <span>Janji ambil</span>
            <input type="date" value={promise} min={v.orderDate} onInput={(e) => setPromise((e.target as HTMLInputElement).value)} />
          </label>
        )}
        <TextField label="Catatan" value={memo} onInput={setMemo} />
        <Button type="submit" disabled={!changed || busy} busy={busy}>
          Simpan Perubahan
        </Button>
      </form>
    </section>
  );
}

function MethodChips(props: {
  value: string;
  onChange: (method: string) => void;
  label: string;
  account: string | null;
  onAccount: (accountId: string | null) => void;
}) {
  return (
    <>
    <div class="chips" role="radiogroup" aria-label={props.label}>
      {PAYMENT_METHODS.map(([value, label]) => (
        <button
          type="button"
          role="radio"
          aria-checked={props.value === value}
          class={props.value === value ? "chip-button on" : "chip-button"}
          onClick={() => {
            props.onChange(value);
            props.onAccount(null);
          }}
        >
          {label}
        </button>
      ))}
    </div>
    <AccountChips method={props.value} value={props.account} onChange={props.onAccount} />
    </>
  );
}

function PaymentDialog(props: { sale: SaleView; settle: boolean; onClose: () => void }) {
  const remaining = props.sale.outstanding;
  const [method, setMethod] = useState("CASH");
  const [account, setAccount] = useState<string | null>(null);
  const [amount, setAmount] = useState(String(remaining));
  const [payDate, setPayDate] = useState("");
  const [note, setNote] = useState("");
  const shortfall = useCoreValue(() => (props.settle ? core.handOverShortfall(remaining, rupiahInput(amount)) : null), [amount]);
  const { busy, error, submit: save } = useFormSubmit(async () => {
    const form = { method, accountId: method === "CASH" ? null : account, amount: rupiahInput(amount), payDate: payDate || null, note: note || null };
    toast(props.settle ? await core.payAndHandOver(props.sale.id, form) : await core.recordSalePayment(props.sale.id, form));
    props.onClose();
  });
  return (
    <Sheet
      title={props.settle ? "Lunasi & serahkan barang" : "Catat pembayaran"}
      subtitle={`Sisa tagihan ${formatRupiah(remaining)}`}
      onClose={props.onClose}
    >
      <form onSubmit={save} noValidate>
        <MethodChips value={method} onChange={setMethod} label="Metode bayar" account={account} onAccount={setAccount} />
        <TextField label="Jumlah" value={amount} onInput={setAmount} error={error} />
        <Button onClick={() => setAmount(String(remaining))}>Lunasi sisa {formatRupiah(remaining)}</Button>
        {shortfall && <p class="notice-line">{shortfall}</p>}
        <label class="field">
          <span>Tanggal bayar</span>
          <input type="date" value={payDate} min={props.sale.orderDate} onInput={(e) => setPayDate((e.target as HTMLInputElement).value)} />
        </label>
        <TextField label="Catatan (boleh kosong)" value={note} onInput={setNote} />
        <SheetFoot onCancel={props.onClose} busy={busy} label={props.settle ? "Simpan & serahkan" : "Simpan"} />
      </form>
    </Sheet>
  );
}

type ReturnRow = { qty: string; credit: string; kondisi: "LAYAK" | "RUSAK" };

function ReturnDialog(props: { sale: SaleView; onClose: () => void }) {
  const v = props.sale;
  const [rows, setRows] = useState<Record<string, ReturnRow>>(() =>
    Object.fromEntries(v.items.map((line) => [line.id, { qty: "", credit: "", kondisi: line.isService ? "RUSAK" : "LAYAK" }])),
  );
  const [reason, setReason] = useState("");
  const [note, setNote] = useState("");
  const [method, setMethod] = useState("CASH");
  const [account, setAccount] = useState<string | null>(null);
  const total = v.items.reduce((sum, line) => sum + rupiahInput(rows[line.id]?.credit ?? ""), 0);
  const cap = useCoreValue(() => core.returnRefundCap(v.sale, total), [total]) ?? 0;

  function update(lineId: string, change: Partial<ReturnRow>) {
    setRows((current) => ({ ...current, [lineId]: { ...current[lineId], ...change } }));
  }
  async function setQty(lineId: string, text: string, returnable: number) {
    update(lineId, { qty: text });
    const credit = await core.returnLineDefaultAmount(v.sale, lineId, Math.min(qtyInput(text), returnable));
    // Only the suggestion for what is typed now fills the credit.
    setRows((current) =>
      current[lineId].qty === text ? { ...current, [lineId]: { ...current[lineId], credit: credit > 0 ? String(credit) : "" } } : current,
    );
  }
  const chosen = v.items.filter((line) => qtyInput(rows[line.id]?.qty ?? "") > 0);
  const overQty = (lineId: string, returnable: number) => qtyInput(rows[lineId]?.qty ?? "") > returnable + 1e-9;
  const overCredit = (lineId: string, creditable: number) => rupiahInput(rows[lineId]?.credit ?? "") > creditable;
  const overLimit = v.items.some((line) => overQty(line.id, line.returnableQty) || overCredit(line.id, line.creditable));
  const reasonOk = reason.trim().length > 0 && reason.trim().length <= 200;

  const { busy, error, submit: save } = useFormSubmit(async () => {
    toast(
      await core.recordSaleReturn(v.id, {
        reason,
        note: note || null,
        lines: chosen.map((line) => ({
          saleItemId: line.id,
          qty: qtyInput(rows[line.id].qty),
          kondisi: line.isService ? "RUSAK" : rows[line.id].kondisi,
          amount: rupiahInput(rows[line.id].credit),
        })),
        refund: cap > 0 ? { method, accountId: method === "CASH" ? null : account, amount: cap } : null,
        returnDate: null,
        userId: null,
        occurredAt: null,
      }),
    );
    props.onClose();
  });
  return (
    <Sheet
      title={`Retur nota ${v.nota}`}
      subtitle="Nota tetap tercatat seperti ditulis. Retur adalah catatannya sendiri — barang layak kembali ke rak, barang rusak tidak."
      onClose={props.onClose}
    >
      <form onSubmit={save} noValidate class="return-form">
        <FormError message={error} />
        {v.items.map((line) => {
          const row = rows[line.id];
          return (
            <fieldset class="return-line">
              <legend>{line.name}</legend>
              <p class="muted small">
                {line.returnableQty > 0
                  ? `terjual ${formatQty(line.qty)} ${line.unitName ?? ""} · sisa bisa diretur ${formatQty(line.returnableQty)}`
                  : "sudah diretur semua"}
              </p>
              {line.returnableQty > 0 && (
                <div class="return-inputs">
                  <TextField
                    label="Jumlah"
                    value={row.qty}
                    onInput={(text) => void setQty(line.id, text, line.returnableQty)}
                    error={overQty(line.id, line.returnableQty) ? "Melebihi yang masih bisa diretur" : null}
                  />
                  <TextField
                    label="Kredit"
                    value={row.credit}
                    onInput={(text) => update(line.id, { credit: text })}
                    error={overCredit(line.id, line.creditable) ? "Melebihi nilai baris" : null}
                  />
                  {line.isService ? (
                    <p class="muted small">Jasa — tidak ada barang yang kembali ke rak.</p>
                  ) : (
                    <div class="chips" role="radiogroup" aria-label="Kondisi">
                      {(["LAYAK", "RUSAK"] as const).map((k) => (
                        <RadioChip checked={row.kondisi === k} onClick={() => update(line.id, { kondisi: k })}>
                          {k === "LAYAK" ? "Layak" : "Rusak"}
                        </RadioChip>
                      ))}
                    </div>
                  )}
                </div>
              )}
            </fieldset>
          );
        })}
        <TextField label="Alasan retur" value={reason} onInput={setReason} />
        <TextField label="Catatan (boleh kosong)" value={note} onInput={setNote} />
        <dl class="cart-summary">
          <SummaryRow label="Total kredit" amount={total} />
          <div class="summary-total">
            <dt>Dikembalikan ke pelanggan</dt>
            <dd class="num">{formatRupiah(cap)}</dd>
          </div>
        </dl>
        {cap > 0 ? (
          <MethodChips value={method} onChange={setMethod} label="Cara pengembalian" account={account} onAccount={setAccount} />
        ) : (
          total > 0 && (
            <p class="muted small">
              {v.outstanding > 0
                ? "Nota masih punya sisa tagihan — sisanya berkurang, tidak ada uang yang dikembalikan."
                : "Tidak ada kelebihan bayar, jadi tidak ada uang yang dikembalikan."}
            </p>
          )
        )}
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={busy || chosen.length === 0 || !reasonOk || overLimit}>
            Simpan Retur
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

function CancelDialog(props: { sale: SaleView; onClose: () => void }) {
  const v = props.sale;
  const paid = Math.max(v.paidAmount, 0);
  const [reason, setReason] = useState("");
  const [money, setMoney] = useState<"refund" | "keep" | null>(null);
  const [amount, setAmount] = useState(String(paid));
  const [method, setMethod] = useState("CASH");
  const [account, setAccount] = useState<string | null>(null);
  const [restore, setRestore] = useState(true);
  const refund = money === "refund" ? rupiahInput(amount) : 0;
  const { busy, error, submit: save } = useFormSubmit(async () => {
    if (paid > 0 && money === null) throw new Error("Pilih salah satu — uang tidak dianggap hangus kalau tidak dipilih.");
    if (money === "refund" && refund <= 0) throw new Error("Isi jumlahnya, atau pilih DP hangus");
    toast(
      await core.cancelSale(v.id, {
        reason,
        refundAmount: refund,
        refundMethod: method,
        refundAccountId: method === "CASH" ? null : account,
        restoreStock: restore,
      }),
    );
    props.onClose();
  });
  return (
    <Sheet
      title={`Batalkan nota ${v.nota}`}
      subtitle="Nota yang dibatalkan tetap tercatat — pembayarannya tidak dihapus, dan nota batal tidak pernah masuk hitungan piutang."
      onClose={props.onClose}
    >
      <form onSubmit={save} noValidate>
        <FormError message={error} />
        <TextField label="Alasan pembatalan" value={reason} onInput={setReason} autoFocus />
        {paid > 0 && (
          <>
            <div class="chips" role="radiogroup" aria-label="Uang yang sudah dibayar">
              <RadioChip checked={money === "refund"} onClick={() => setMoney("refund")}>
                Uang dikembalikan
              </RadioChip>
              <RadioChip checked={money === "keep"} onClick={() => setMoney("keep")}>
                DP hangus (tidak dikembalikan)
              </RadioChip>
            </div>
            {money === "keep" && (
              <p class="muted small">
                Uang tetap di toko dan tetap terhitung di laci. Kalau nanti dikembalikan, catat lewat “Kembalikan uang” di nota ini — bukan lewat Catat Keluar.
              </p>
            )}
            {money === "refund" && (
              <>
                <TextField
                  label="Jumlah dikembalikan"
                  value={amount}
                  onInput={setAmount}
                  error={refund > paid ? `Melebihi uang yang sudah diterima (${formatRupiah(paid)})` : null}
                />
                {refund > 0 && refund < paid && <p class="muted small">{formatRupiah(paid - refund)} tetap di toko.</p>}
                <MethodChips value={method} onChange={setMethod} label="Cara pengembalian" account={account} onAccount={setAccount} />
              </>
            )}
          </>
        )}
        <label class="check">
          <input type="checkbox" checked={restore} onChange={(e) => setRestore((e.target as HTMLInputElement).checked)} />
          Barang kembali ke toko (stok dipulihkan)
        </label>
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Kembali</Button>
          <Button type="submit" class="btn-danger" busy={busy} disabled={busy || reason.trim().length === 0}>
            Batalkan Nota
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

function RefundDialog(props: { sale: SaleView; onClose: () => void }) {
  const v = props.sale;
  const [id, setId] = useState("");
  const [amount, setAmount] = useState(String(v.paidAmount));
  const [method, setMethod] = useState("CASH");
  const [account, setAccount] = useState<string | null>(null);
  const [note, setNote] = useState("");
  // One id for the dialog: a second submit of the same refund is recognised by the service.
  useEffect(() => void core.newSaleId().then(setId), []);
  const { busy, error, submit: save } = useFormSubmit(async () => {
    toast(
      await core.refundCanceledSale(v.id, {
        id,
        amount: rupiahInput(amount),
        method,
        accountId: method === "CASH" ? null : account,
        date: null,
        note: note || null,
      }),
    );
    props.onClose();
  });
  return (
    <Sheet title="Kembalikan uang" subtitle="Dicatat sebagai pengembalian pada nota batal ini, bukan pengeluaran toko." onClose={props.onClose}>
      <form onSubmit={save} noValidate>
        <FormError message={error} />
        <TextField
          label="Jumlah"
          value={amount}
          onInput={setAmount}
          error={rupiahInput(amount) > v.paidAmount ? `Melebihi uang yang masih di toko (${formatRupiah(v.paidAmount)})` : null}
        />
        <MethodChips value={method} onChange={setMethod} label="Cara pengembalian" account={account} onAccount={setAccount} />
        <TextField label="Catatan (boleh kosong)" value={note} onInput={setNote} />
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={busy || !id || rupiahInput(amount) < 1}>
            Simpan
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

function DeleteDialog(props: { sale: SaleView; onClose: () => void }) {
  const v = props.sale;
  const [reason, setReason] = useState("");
  const length = reason.trim().length;
  const { busy, error, submit: save } = useFormSubmit(async () => {
    toast(await core.deleteCanceledSale(v.id, reason));
    props.onClose();
    history.back();
  });
  return (
    <Sheet title={`Hapus nota ${v.nota}`} subtitle="Penghapusan tidak bisa dibatalkan." onClose={props.onClose}>
      <form onSubmit={save} noValidate>
        <FormError message={error} />
        <p>
          Nota batal ini hilang dari daftar Penjualan dan semua laporan, di semua perangkat. Nomor {v.nota} tidak akan dipakai lagi. Siapa,
          kapan, dan alasannya tetap tercatat.
        </p>
        {v.payments.length > 0 && <p>Catatan uang nota ini (pembayaran dan pengembalian) ikut hilang dari kas dan laporan.</p>}
        <p class="muted">Stok tidak berubah oleh penghapusan, tetap seperti saat nota dibatalkan.</p>
        <TextField label="Alasan" value={reason} onInput={setReason} autoFocus />
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" class="btn-danger" busy={busy} disabled={busy || length < 3 || length > 200}>
            Hapus nota
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

function EditLinesDialog(props: { sale: SaleView; actions: SaleActionSet; onClose: () => void }) {
  const [draft, setDraft] = useState<SaleEditDraft | null>(null);
  const [search, setSearch] = useState("");
  const [choosing, setChoosing] = useState<{ line: SaleEditLine; index: number | null } | null>(null);
  const summary = useCoreValue(() => (draft ? core.saleEditSummaryOf(draft) : null), [draft]);
  const found = useCoreValue(() => (search.trim() ? core.saleEditSearch(search) : null), [search]) ?? [];
  const { busy, error, submit: save } = useFormSubmit(async () => {
    if (!draft) return;
    toast(await core.saveSaleEdit(draft));
    props.onClose();
  });
  useEffect(() => {
    core.loadSaleEditDraft(props.sale.id).then(setDraft, (e) => toast(errorText(e)));
  }, [props.sale.id]);
  if (!draft) return null;
  const change = (update: (d: SaleEditDraft) => SaleEditDraft) => setDraft((current) => (current ? update(current) : current));
  const setLine = (index: number, patch: Partial<SaleEditLine>) =>
    change((d) => ({ ...d, lines: d.lines.map((line, i) => (i === index ? { ...line, ...patch } : line)) }));
  const removeLine = (index: number) => change((d) => ({ ...d, lines: d.lines.filter((_, i) => i !== index) }));
  const addLine = (line: SaleEditLine) => {
    setSearch("");
    // An item with a variant to choose goes through the choice sheet first.
    if (line.mustChoose) setChoosing({ line, index: null });
    else change((d) => ({ ...d, lines: [...d.lines, line] }));
  };
  async function chooseOptions(optionIds: string[]) {
    if (!choosing) return;
    const chosen = await core.saleEditWithOptions(choosing.line, optionIds);
    const at = choosing.index;
    if (at === null) change((d) => ({ ...d, lines: [...d.lines, chosen] }));
    else setLine(at, { modifiers: chosen.modifiers });
    setChoosing(null);
  }
  const currentPrices = () =>
    change((d) => ({ ...d, lines: d.lines.map((line) => (line.currentPrice !== null ? { ...line, price: line.currentPrice } : line)) }));

  return (
    <>
      <Sheet title={`Ubah isi nota ${props.sale.nota}`} subtitle="Barang, jumlah, harga dan diskon — selama barang belum diambil" onClose={props.onClose}>
        <form onSubmit={save} noValidate class="edit-lines">
          <FormError message={error} />
          {summary && summary.repriced > 0 && (
            <p class="notice-line">
              {summary.repriced} barang berbeda dari harga jualnya sekarang.{" "}
              {props.actions.editPrices && (
                <button type="button" class="link-button" onClick={currentPrices}>
                  Pakai harga sekarang semua
                </button>
              )}
            </p>
          )}
          {draft.lines.map((line, index) => (
            <div class="edit-line">
              <div class="edit-line-name">
                <strong>{line.name}</strong>
                <span class="muted small">
                  {line.unitName}
                  {line.modifiers.length > 0 ? ` · ${line.modifiers.map((m) => m.name || "pilihan").join(", ")}` : ""}
                </span>
                {line.hasChoices && (
                  <button type="button" class="link-button small" onClick={() => setChoosing({ line, index })}>
                    Pilihan
                  </button>
                )}
              </div>
              <div class="qty-stepper">
                <Button aria-label={`Kurangi ${line.name}`} disabled={line.qty <= 1} onClick={() => setLine(index, { qty: Math.max(1, line.qty - 1) })}>
                  −
                </Button>
                <input
                  aria-label={`Jumlah ${line.name}`}
                  inputMode="decimal"
                  value={formatQty(line.qty)}
                  onChange={(e) => {
                    const qty = qtyInput((e.target as HTMLInputElement).value);
                    if (qty > 0) setLine(index, { qty: Math.round(qty * 1000) / 1000 });
                  }}
                />
                <Button aria-label={`Tambah ${line.name}`} onClick={() => setLine(index, { qty: line.qty + 1 })}>
                  +
                </Button>
              </div>
              <div class="edit-line-price">
                {props.actions.editPrices ? (
                  <input aria-label={`Harga ${line.name}`} inputMode="numeric" value={String(line.price)} onChange={(e) => setLine(index, { price: rupiahInput((e.target as HTMLInputElement).value) })} />
                ) : (
                  <span class="num">{formatRupiah(line.price)}</span>
                )}
                {props.actions.editPrices && line.currentPrice !== null && line.currentPrice !== line.price && (
                  <button type="button" class="link-button small" onClick={() => setLine(index, { price: line.currentPrice ?? line.price })}>
                    Pakai harga sekarang {formatRupiah(line.currentPrice)}
                  </button>
                )}
              </div>
              <span class="num">{summary ? formatRupiah(summary.lineTotals[index] ?? 0) : ""}</span>
              <Button aria-label={`Hapus ${line.name}`} onClick={() => removeLine(index)}>
                ✕
              </Button>
            </div>
          ))}
          <TextField label="Tambah barang — cari nama, kode atau barcode" type="search" value={search} onInput={setSearch} />
          {found.length > 0 && (
            <ul class="edit-found">
              {found.map((line) => (
                <li>
                  <button type="button" class="chip-button" onClick={() => addLine(line)}>
                    {line.name} · {line.unitName} · {formatRupiah(line.price)}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div class="edit-discount">
            <div class="chips" role="radiogroup" aria-label="Diskon nota">
              {(["RUPIAH", "PERSEN"] as const).map((mode) => (
                <RadioChip
                  checked={draft.discountMode === mode}
                  onClick={() => change((d) => ({ ...d, discountMode: mode, discountValue: mode === "RUPIAH" ? (summary?.discount ?? 0) : 0 }))}
                >
                  {mode === "RUPIAH" ? "Rp" : "%"}
                </RadioChip>
              ))}
            </div>
            <TextField
              label={draft.discountMode === "RUPIAH" ? "Diskon nota (termasuk promo)" : "Diskon nota (%) setelah promo"}
              value={String(draft.discountValue)}
              onInput={(text) => change((d) => ({ ...d, discountValue: qtyInput(text) }))}
            />
          </div>
          {!props.actions.raiseDiscount && (
            <p class="muted small">Menambah diskon butuh izin Beri Diskon di Kasir; kata sandi diskon hanya untuk kasir.</p>
          )}
          {summary && (
            <dl class="cart-summary">
              <SummaryRow label="Subtotal" amount={summary.subtotal} />
              <SummaryRow label="Diskon" amount={-summary.discount} />
              <SummaryRow label="Sudah dibayar" amount={summary.paid} />
              <div class="summary-total">
                <dt>Total baru</dt>
                <dd class="num">{formatRupiah(summary.total)}</dd>
              </div>
            </dl>
          )}
          {summary?.problem && (
            <p class="form-error" role="alert">
              {summary.problem}
            </p>
          )}
          <footer class="sheet-foot">
            <Button onClick={props.onClose}>Batal</Button>
            <Button type="submit" variant="primary" busy={busy} disabled={busy || !summary || !!summary.problem}>
              Simpan Perubahan
            </Button>
          </footer>
        </form>
      </Sheet>
      {choosing && (
        <PilihanSheet
          itemId={choosing.line.itemId}
          initial={choosing.line.modifiers.map((m) => m.optionId)}
          confirmLabel="Simpan pilihan"
          onConfirm={chooseOptions}
          onClose={() => setChoosing(null)}
        />
      )}
    </>
  );
}
