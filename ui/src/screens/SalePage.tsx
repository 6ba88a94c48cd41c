// One sale: its lines and money, payments with their stages, and the actions that work offline —
// recording a payment and handing the goods over.
import { useState } from "preact/hooks";
import { Button, Notice, Sheet, TextField, errorText, toast, usePageTitle } from "../components/ui";
import { core, type SaleView, type SessionState } from "../lib/core";
import { formatQty, formatRupiah, useLive } from "../lib/catalog";

const METHOD_LABEL: Record<string, string> = { CASH: "Tunai", TRANSFER: "Transfer", QRIS: "QRIS", EDC: "EDC", LAINNYA: "Lainnya" };

export function SalePage(props: { session: SessionState; saleId: string }) {
  const sale = useLive(() => core.loadSale(props.saleId), [props.saleId], ["sales", "salePromos", "customers", "outbox"]);
  const [paying, setPaying] = useState(false);
  usePageTitle(sale.value ? `Nota ${sale.value.nota}` : "Nota");
  if (sale.value === null && !sale.error) return null;
  if (!sale.value)
    return <Notice title="Data tidak ditemukan" body="Nota ini tidak ada di perangkat ini." />;
  const v = sale.value;

  async function handOver() {
    try {
      toast(await core.handOverSale(v.id));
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
        <span class={`status status-${v.canceled ? "nonaktif" : v.status === "DIAMBIL" ? "aktif" : "terjadwal"}`}>{v.statusLabel}</span>
      </header>
      {!v.canceled && !v.pickedUpDate && (
        <p class="notice-line">
          Nota masih menunggu diambil pelanggan. Barangnya masih di rak, tercatat sebagai dipesan — stok berkurang saat diserahkan.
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
          <div class="summary-total">
            <dt>Total</dt>
            <dd class="num">{formatRupiah(v.total)}</dd>
          </div>
        </dl>
      </section>
      <section class="card">
        <h2>Pembayaran</h2>
        <ul class="splits">
          {v.payments.map((p) => (
            <li>
              <span>
                {METHOD_LABEL[p.payment.method] ?? p.payment.method}
                {p.stageLabel ? ` (${p.stageLabel})` : ""} · {p.payment.payDate}
              </span>
              <span class="num">{formatRupiah(p.payment.amount)}</span>
            </li>
          ))}
        </ul>
        <dl class="cart-summary">
          <SummaryRow label="Dibayar" amount={v.paidAmount} />
          <div class="summary-total">
            <dt>Sisa tagihan</dt>
            <dd class="num">{v.outstanding > 0 ? formatRupiah(v.outstanding) : "Lunas"}</dd>
          </div>
        </dl>
        <div class="button-row">
          {!v.canceled && v.outstanding > 0 && (
            <Button variant="primary" onClick={() => setPaying(true)}>
              Catat Pembayaran
            </Button>
          )}
          {!v.canceled && !v.pickedUpDate && v.outstanding <= 0 && (
            <Button variant="primary" onClick={handOver}>
              Tandai Sudah Diambil
            </Button>
          )}
        </div>
      </section>
      {paying && <PaymentDialog sale={v} onClose={() => setPaying(false)} />}
    </div>
  );
}

function SummaryRow(props: { label: string; amount: number }) {
  return (
    <div>
      <dt>{props.label}</dt>
      <dd class="num">{props.amount < 0 ? `−${formatRupiah(-props.amount)}` : formatRupiah(props.amount)}</dd>
    </div>
  );
}

function PaymentDialog(props: { sale: SaleView; onClose: () => void }) {
  const [method, setMethod] = useState("CASH");
  const [amount, setAmount] = useState(String(props.sale.outstanding));
  const [note, setNote] = useState("");
  const [error, setError] = useState<string | null>(null);
  async function save(event: Event) {
    event.preventDefault();
    try {
      toast(
        await core.recordSalePayment(props.sale.id, {
          method,
          accountId: null,
          amount: Number(amount.replace(/\D/g, "")) || 0,
          payDate: null,
          note: note || null,
        }),
      );
      props.onClose();
    } catch (e) {
      setError(errorText(e));
    }
  }
  return (
    <Sheet title="Catat pembayaran" subtitle={`Sisa tagihan ${formatRupiah(props.sale.outstanding)}`} onClose={props.onClose}>
      <form onSubmit={save} noValidate>
        <div class="chips" role="radiogroup" aria-label="Metode bayar">
          {Object.entries(METHOD_LABEL).map(([value, label]) => (
            <button type="button" role="radio" aria-checked={method === value} class={method === value ? "chip-button on" : "chip-button"} onClick={() => setMethod(value)}>
              {label}
            </button>
          ))}
        </div>
        <TextField label="Jumlah" value={amount} onInput={setAmount} error={error} />
        <Button onClick={() => setAmount(String(props.sale.outstanding))}>Lunasi sisa {formatRupiah(props.sale.outstanding)}</Button>
        <TextField label="Catatan (boleh kosong)" value={note} onInput={setNote} />
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary">
            Simpan
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}
