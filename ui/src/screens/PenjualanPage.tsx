// Penjualan: the sales on this device, newest first, with the search box, the status chips and
// what each still owes; a row opens the sale.
import { useState } from "preact/hooks";
import { usePageTitle } from "../components/ui";
import { core, type SaleView, type SessionState } from "../lib/core";
import { formatRupiah, useLive } from "../lib/catalog";
import { Link } from "../lib/router";

const SALE_TABLES = ["sales", "salePromos", "customers", "outbox", "items", "itemUnits"];
const PAGE = 15;

export function PenjualanPage(_props: { session: SessionState }) {
  usePageTitle("Penjualan");
  const [query, setQuery] = useState("");
  const [status, setStatus] = useState<string | null>(null);
  const [lateOnly, setLateOnly] = useState(false);
  const headline = useLive(() => core.loadSalesHeadline(), [], SALE_TABLES);
  const [shown, setShown] = useState(PAGE);
  const sales = useLive(
    () =>
      core.loadSales({
        fromDay: null,
        toDay: null,
        customerId: null,
        cashierId: null,
        paidFrom: null,
        status,
        query: query || null,
        includeCanceled: status === null,
        owingOnly: null,
        overdueOnly: lateOnly || null,
        limit: null,
      }),
    [query, status, lateOnly],
    SALE_TABLES,
  );
  const rows = sales.value ?? [];
  return (
    <div class="penjualan">
      <header class="page-head">
        <h1>Penjualan</h1>
        <Link href="/kasir" class="btn btn-primary">
          Transaksi Baru
        </Link>
      </header>
      {headline.value && (
        <div class="headline">
          <Figure label="Pesanan terbuka" value={String(headline.value.openOrders)} />
          <Figure label="Nota hari ini" value={`${headline.value.salesToday} · ${formatRupiah(headline.value.todayTotal)}`} />
          <Figure label="Pesanan telat" value={String(headline.value.lateOrders)} />
          <Figure label="Belum dibayar" value={formatRupiah(headline.value.unpaid)} />
        </div>
      )}
      <input
        type="search"
        class="sales-search"
        aria-label="Cari nota"
        placeholder="Cari nota, nama pelanggan, No. HP, atau barang…  ( / )"
        value={query}
        onInput={(e) => {
          setQuery(e.currentTarget.value);
          setShown(PAGE);
        }}
      />
      <div class="chips" role="group" aria-label="Status">
        <button class={lateOnly ? "chip-button on" : "chip-button"} aria-pressed={lateOnly} onClick={() => setLateOnly(!lateOnly)}>
          Perhatian
        </button>
        {([
          [null, "Semua"],
          ["PESANAN", "Pending"],
          ["DIAMBIL", "Selesai"],
        ] as [string | null, string][]).map(([value, label]) => (
          <button class={status === value ? "chip-button on" : "chip-button"} onClick={() => setStatus(value)}>
            {label}
          </button>
        ))}
      </div>
      {sales.value && rows.length === 0 && <p class="muted">Belum ada nota yang cocok.</p>}
      <table class="sales-table">
        <thead>
          <tr>
            <th>Nota</th>
            <th>Tanggal</th>
            <th>Pelanggan</th>
            <th>Status</th>
            <th class="num">Total</th>
            <th class="num">Sisa</th>
          </tr>
        </thead>
        <tbody>
          {rows.slice(0, shown).map((sale) => (
            <SaleRow sale={sale} />
          ))}
        </tbody>
      </table>
      {rows.length > shown && (
        <button class="chip-button" onClick={() => setShown(shown + PAGE)}>
          Tampilkan {Math.min(PAGE, rows.length - shown)} lagi
        </button>
      )}
    </div>
  );
}

export function Figure(props: { label: string; value: string }) {
  return (
    <div class="figure card">
      <span class="muted small">{props.label}</span>
      <strong class="num">{props.value}</strong>
    </div>
  );
}

function SaleRow(props: { sale: SaleView }) {
  const { sale } = props;
  return (
    <tr class={sale.canceled ? "canceled" : undefined}>
      <td>
        <Link href={`/penjualan/${sale.id}`}>{sale.nota}</Link>
        {sale.sync && <span class="muted small"> · belum tersinkron</span>}
      </td>
      <td>{sale.orderDate}</td>
      <td>{sale.customerName === "Umum" ? "Pelanggan umum" : sale.customerName}</td>
      <td>
        <span class={`status status-${sale.canceled ? "nonaktif" : sale.status === "DIAMBIL" ? "aktif" : "terjadwal"}`}>
          {sale.statusLabel}
        </span>
        {sale.overdue && <span class="warning-line"> Telat</span>}
      </td>
      <td class="num">{formatRupiah(sale.total)}</td>
      <td class="num">{sale.outstanding > 0 ? formatRupiah(sale.outstanding) : "Lunas"}</td>
    </tr>
  );
}
