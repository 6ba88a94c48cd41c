// Penjualan: the sales on this device, newest first, with the search box, the status chips and
// what each still owes; a row opens the sale.
import { useState } from "preact/hooks";
import { FilterChips, SortSelect, ToggleChip } from "../../components/FilterControls";
import { Button, TextField, errorText, toast, usePageTitle } from "../../components/ui";
import { PAYMENT_METHODS } from "../../lib/payment";
import { core, type SaleView, type SalesQuery, type SessionState } from "../../lib/core";
import { formatRupiah, useLive } from "../../lib/catalog";
import { Link, navigate } from "../../lib/router";
import { parseRupiah } from "../../lib/numbers";

const SALE_TABLES = ["sales", "salePromos", "customers", "outbox", "items", "itemUnits"];
const PAGE = 15;

export const NO_SALES_FILTER: SalesQuery = {
  fromDay: null,
  toDay: null,
  customerId: null,
  cashierId: null,
  paidFrom: null,
  status: null,
  query: null,
  includeCanceled: null,
  owingOnly: null,
  overdueOnly: null,
  limit: null,
  cashierIds: null,
  customerIds: null,
  methods: null,
  paymentStatus: null,
  promise: null,
  sort: null,
  hasReturn: null,
  canceledOnly: null,
  usesPromo: null,
  hasReferral: null,
  totalMin: null,
  totalMax: null,
};

const SORTS: [string, string][] = [
  ["NEWEST", "Terbaru"],
  ["OLDEST", "Terlama"],
  ["TOTAL", "Total tertinggi"],
  ["PROMISE", "Janji ambil terdekat"],
];
const PROMISES: [string, string][] = [
  ["TODAY", "Hari ini"],
  ["WEEK", "Minggu ini"],
  ["LATE", "Telat"],
  ["NONE", "Tanpa janji"],
];

export function PenjualanPage(props: { session: SessionState }) {
  usePageTitle("Penjualan");
  const [query, setQuery] = useState("");
  const [filter, setFilter] = useState<SalesQuery>({ ...NO_SALES_FILTER, sort: "NEWEST" });
  const [showFilters, setShowFilters] = useState(false);
  const [totalMin, setTotalMin] = useState("");
  const [totalMax, setTotalMax] = useState("");
  const headline = useLive(() => core.loadSalesHeadline(), [], SALE_TABLES);
  const [shown, setShown] = useState(PAGE);
  const me = props.session.session?.userId ?? null;
  const effective: SalesQuery = {
    ...filter,
    query: query || null,
    totalMin: parseRupiah(totalMin),
    totalMax: parseRupiah(totalMax),
  };
  const sales = useLive(() => core.loadSales(effective), [JSON.stringify(effective)], SALE_TABLES);
  const rows = sales.value ?? [];
  const set = (change: Partial<SalesQuery>) => {
    setFilter((current) => ({ ...current, ...change }));
    setShown(PAGE);
  };
  const toggle = (key: "hasReturn" | "canceledOnly" | "usesPromo" | "hasReferral") => set({ [key]: filter[key] ? null : true });
  const pick = (key: "status" | "paymentStatus" | "promise", value: string) => set({ [key]: filter[key] === value ? null : value });
  const toggleMethod = (method: string) => {
    const methods = filter.methods ?? [];
    const next = methods.includes(method) ? methods.filter((m) => m !== method) : [...methods, method];
    set({ methods: next.length ? next : null });
  };
  const counts = headline.value;
  return (
    <div class="penjualan">
      <header class="page-head">
        <h1>Penjualan</h1>
        <Link href="/kasir?baru=1" class="btn btn-primary">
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
        <ToggleChip on={!!filter.overdueOnly} onClick={() => set({ overdueOnly: filter.overdueOnly ? null : true })}>
          Perhatian
        </ToggleChip>
        <ToggleChip on={filter.status === "PESANAN"} onClick={() => pick("status", "PESANAN")}>
          Pending{counts ? ` · ${counts.pending}` : ""}
        </ToggleChip>
        <ToggleChip on={filter.status === "DIAMBIL"} onClick={() => pick("status", "DIAMBIL")}>
          Selesai{counts ? ` · ${counts.done}` : ""}
        </ToggleChip>
        <ToggleChip on={showFilters} expanded={showFilters} onClick={() => setShowFilters(!showFilters)}>
          Filter
        </ToggleChip>
        <SortSelect value={filter.sort ?? "NEWEST"} options={SORTS} onChange={(sort) => set({ sort })} />
      </div>
      {showFilters && (
        <section class="card sales-filters">
          <div class="filter-row">
            <label class="field">
              <span>Dari tanggal</span>
              <input type="date" value={filter.fromDay ?? ""} onInput={(e) => set({ fromDay: (e.target as HTMLInputElement).value || null })} />
            </label>
            <label class="field">
              <span>Sampai tanggal</span>
              <input type="date" value={filter.toDay ?? ""} onInput={(e) => set({ toDay: (e.target as HTMLInputElement).value || null })} />
            </label>
            <p class="muted small">Tanggal nota ditulis, bukan tanggal janji ambil</p>
          </div>
          <FilterChips label="Kasir">
            <ToggleChip on={!!(filter.cashierIds?.length)} onClick={() => set({ cashierIds: filter.cashierIds?.length || !me ? null : [me] })}>
              Hanya saya
            </ToggleChip>
          </FilterChips>
          <FilterChips label="Pelanggan">
            <ToggleChip on={!!filter.customerIds?.includes("UMUM")} onClick={() => set({ customerIds: filter.customerIds?.includes("UMUM") ? null : ["UMUM"] })}>
              Pelanggan umum
            </ToggleChip>
          </FilterChips>
          <FilterChips label="Metode bayar">
            {PAYMENT_METHODS.map(([value, label]) => (
              <ToggleChip on={!!(filter.methods?.includes(value))} onClick={() => toggleMethod(value)}>
                {label}
              </ToggleChip>
            ))}
          </FilterChips>
          <FilterChips label="Pembayaran">
            <ToggleChip on={filter.paymentStatus === "PAID"} onClick={() => pick("paymentStatus", "PAID")}>
              Lunas
            </ToggleChip>
            <ToggleChip on={filter.paymentStatus === "UNPAID"} onClick={() => pick("paymentStatus", "UNPAID")}>
              Belum lunas
            </ToggleChip>
          </FilterChips>
          <FilterChips label="Janji ambil">
            {PROMISES.map(([value, label]) => (
              <ToggleChip on={filter.promise === value} onClick={() => pick("promise", value)}>
                {label}
              </ToggleChip>
            ))}
          </FilterChips>
          <FilterChips label="Lainnya">
            <ToggleChip on={!!filter.hasReturn} onClick={() => toggle("hasReturn")}>
              Ada retur
            </ToggleChip>
            <ToggleChip on={!!filter.canceledOnly} onClick={() => toggle("canceledOnly")}>
              Hanya nota batal
            </ToggleChip>
            <ToggleChip on={!!filter.usesPromo} onClick={() => toggle("usesPromo")}>
              Pakai promo
            </ToggleChip>
            <ToggleChip on={!!filter.hasReferral} onClick={() => toggle("hasReferral")}>
              Ada referral
            </ToggleChip>
          </FilterChips>
          <div class="filter-row">
            <TextField label="Total dari" value={totalMin} onInput={setTotalMin} />
            <TextField label="Total sampai" value={totalMax} onInput={setTotalMax} />
          </div>
        </section>
      )}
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
            <th />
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
      <td>
        {sale.orderDate}
        <div class="muted small">{sale.orderAge}</div>
      </td>
      <td>{sale.customerName === "Umum" ? "Pelanggan umum" : sale.customerName}</td>
      <td>
        <span class={`status status-${sale.canceled ? "nonaktif" : sale.status === "DIAMBIL" ? "aktif" : "terjadwal"}`}>
          {sale.statusLabel}
        </span>
        {sale.aging && <div class={sale.overdue ? "warning-line small" : "muted small"}>{sale.aging}</div>}
      </td>
      <td class="num">{formatRupiah(sale.netTotal)}</td>
      <td class="num">{sale.canceled ? "Batal" : sale.outstanding > 0 ? formatRupiah(sale.outstanding) : "Lunas"}</td>
      <td class="row-action">{!sale.canceled && !sale.pickedUpDate && <HandOverArrow sale={sale} />}</td>
    </tr>
  );
}

// An open order's arrow: handed over at once when nothing is owed, else its page on the pay-and-hand-over step.
function HandOverArrow(props: { sale: SaleView }) {
  const { sale } = props;
  async function go() {
    if (sale.outstanding > 0) return navigate(`/penjualan/${sale.id}?langkah=serahkan`);
    try {
      await core.handOverSale(sale.id);
      toast(`Nota ${sale.nota} ditandai selesai`);
    } catch (e) {
      toast(errorText(e));
    }
  }
  return (
    <Button variant="ghost" aria-label={`Serahkan nota ${sale.nota}`} title={sale.outstanding > 0 ? "Lunasi & serahkan" : "Tandai sudah diambil"} onClick={go}>
      →
    </Button>
  );
}
