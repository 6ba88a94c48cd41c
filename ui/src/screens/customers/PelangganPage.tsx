// Pelanggan: the shop's customers with what they bought and still owe, a form to add one (kept on
// the device when the service cannot be reached), and each customer's page with their sales.
import { useEffect, useState } from "preact/hooks";
import { BulkBar, OnlineButton } from "../../components/BulkBar";
import { SortSelect, ToggleChip } from "../../components/FilterControls";
import { Button, ConfirmSheet, FormError, Notice, Sheet, SheetFoot, TextField, errorText, toast, useFormSubmit, usePageTitle } from "../../components/ui";
import { core, type CustomerForm, type CustomerRow, type CustomersFilter, type LifetimeStats, type SessionState, POLICY } from "../../lib/core";
import { formatRupiah, useCoreValue, useLive } from "../../lib/catalog";
import { Link, navigate } from "../../lib/router";
import { useOnline } from "../../lib/session";
import { Figure, NO_SALES_FILTER } from "../selling/PenjualanPage";
import { parseRupiah } from "../../lib/numbers";

const CUSTOMER_TABLES = ["customers", "sales", "outbox"];
const PAGE = 15;
const OFFLINE_FIGURES = "Offline — dihitung dari riwayat di perangkat ini (90 hari terakhir + semua nota belum lunas)";

const SORTS: [string, string][] = [
  ["NAME", "Nama A–Z"],
  ["SPEND", "Belanja terbanyak"],
  ["VISIT", "Terakhir kunjung"],
  ["NEW", "Baru ditambah"],
];
const VISITS: [string, string][] = [
  ["30", "30 hari"],
  ["90", "90 hari"],
  ["365", "1 tahun"],
  ["OVER_YEAR", "Lebih dari setahun"],
  ["NEVER", "Belum pernah transaksi"],
];
const MONTHS = ["Januari", "Februari", "Maret", "April", "Mei", "Juni", "Juli", "Agustus", "September", "Oktober", "November", "Desember"];
const NO_FILTER: CustomersFilter = {
  name: null,
  phone: null,
  gender: null,
  agentTierId: null,
  lastVisit: null,
  createdFrom: null,
  createdTo: null,
  sort: "NAME",
  birthdayMonth: null,
  countMin: null,
  countMax: null,
  spendMin: null,
  spendMax: null,
  owing: null,
  openOrder: null,
};

// Lifetime figures from the service, or null while offline (the page then shows the device's own).
function useLifetime(): { stats: Map<string, LifetimeStats> | null; error: string | null } {
  const [stats, setStats] = useState<Map<string, LifetimeStats> | null>(null);
  const [error, setError] = useState<string | null>(null);
  const online = useOnline();
  useEffect(() => {
    if (!online) return;
    core
      .loadCustomerStats()
      .then((rows) => setStats(new Map(rows.map((row) => [row.customerId, row]))))
      .catch((e) => setError(errorText(e)));
  }, [online]);
  return { stats, error };
}

function figuresOf(row: CustomerRow, stats: Map<string, LifetimeStats> | null) {
  const life = stats?.get(row.id);
  if (!stats) return { orderCount: row.orderCount, totalSpend: row.totalSpend, lastVisit: row.lastVisit };
  return { orderCount: life?.orderCount ?? 0, totalSpend: life?.totalSpend ?? 0, lastVisit: life?.lastVisit ?? null };
}

export function PelangganPage(props: { session: SessionState }) {
  usePageTitle("Pelanggan");
  const [query, setQuery] = useState("");
  const [inactive, setInactive] = useState(false);
  const [filter, setFilter] = useState<CustomersFilter>(NO_FILTER);
  const [showFilters, setShowFilters] = useState(false);
  const tiers = useLive(() => core.loadAgentTierChoices(), [], ["agentTiers"]);
  const set = (change: Partial<CustomersFilter>) => {
    setFilter((current) => ({ ...current, ...change }));
    setShown(PAGE);
  };
  const [shown, setShown] = useState(PAGE);
  const [adding, setAdding] = useState(false);
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [mayUpdate, setMayUpdate] = useState(false);
  const [mayDelete, setMayDelete] = useState(false);
  const online = useOnline();
  useEffect(() => {
    core.can(props.session, { startsWith: null, equal: POLICY.MEMBER_LIST_UPDATE }).then(setMayUpdate);
    core.can(props.session, { startsWith: null, equal: POLICY.MEMBER_LIST_DELETE }).then(setMayDelete);
  }, [props.session]);
  const lifetime = useLifetime();
  const all = useLive(() => core.loadCustomers({ includeInactive: true, owingOnly: null, query: null }), [], CUSTOMER_TABLES);
  const list = useLive(
    () => core.loadCustomers({ includeInactive: inactive, owingOnly: null, query: query || null }),
    [query, inactive],
    CUSTOMER_TABLES,
  );
  // A typed query keeps the search's ranking; otherwise the chosen order.
  const lifetimeRows = lifetime.stats ? [...lifetime.stats.values()] : null;
  const filtered = useCoreValue(
    () => (list.value ? core.filterCustomerRows(list.value, query ? { ...filter, sort: "NONE" } : filter, lifetimeRows, null) : null),
    [list.value, filter, lifetime.stats, query],
  );
  const rows = filtered ?? [];
  const total = (all.value ?? []).filter((row) => row.active || inactive).length;
  const toggle = (id: string) =>
    setSelected((current) => {
      const next = new Set(current);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  async function changeActive(active: boolean) {
    try {
      toast(await core.setCustomersActive([...selected], active));
      setSelected(new Set());
    } catch (e) {
      toast(errorText(e));
    }
  }
  return (
    <div class="pelanggan">
      <header class="page-head">
        <div>
          <h1>Pelanggan</h1>
          <p class="muted">{rows.length === total ? `${total} pelanggan terdaftar` : `${rows.length} dari ${total} pelanggan`}</p>
        </div>
        <Button variant="primary" onClick={() => setAdding(true)}>
          Tambah Pelanggan
        </Button>
      </header>
      {!lifetime.stats && <p class="notice-line">{lifetime.error && !/koneksi/.test(lifetime.error) ? lifetime.error : OFFLINE_FIGURES}</p>}
      <input
        type="search"
        class="sales-search"
        aria-label="Cari pelanggan"
        placeholder="Cari nama, No. WhatsApp, atau email…"
        value={query}
        onInput={(e) => {
          setQuery(e.currentTarget.value);
          setShown(PAGE);
        }}
      />
      <div class="chips" role="group" aria-label="Saring pelanggan">
        <ToggleChip on={!!filter.owing} onClick={() => set({ owing: filter.owing ? null : true })}>
          Punya utang
        </ToggleChip>
        <ToggleChip on={!!filter.openOrder} onClick={() => set({ openOrder: filter.openOrder ? null : true })}>
          Ada pesanan terbuka
        </ToggleChip>
        <ToggleChip on={inactive} onClick={() => setInactive(!inactive)}>
          Tampilkan pelanggan non-aktif
        </ToggleChip>
        <ToggleChip on={showFilters} expanded={showFilters} onClick={() => setShowFilters(!showFilters)}>
          Filter
        </ToggleChip>
        <SortSelect value={filter.sort ?? "NAME"} options={SORTS} onChange={(sort) => set({ sort })} />
      </div>
      {showFilters && (
        <section class="card sales-filters">
          <div class="filter-row">
            <TextField label="Nama mengandung" value={filter.name ?? ""} onInput={(name) => set({ name: name || null })} />
            <TextField label="No. WhatsApp mengandung" value={filter.phone ?? ""} onInput={(phone) => set({ phone: phone || null })} />
          </div>
          <div class="filter-group">
            <span class="muted small">Jenis kelamin</span>
            <div class="chips">
              {([
                ["L", "Laki-laki"],
                ["P", "Perempuan"],
              ] as const).map(([value, label]) => (
                <ToggleChip on={filter.gender === value} onClick={() => set({ gender: filter.gender === value ? null : value })}>
                  {label}
                </ToggleChip>
              ))}
            </div>
          </div>
          <div class="filter-group">
            <span class="muted small">Terakhir belanja</span>
            <div class="chips">
              {VISITS.map(([value, label]) => (
                <ToggleChip on={filter.lastVisit === value} onClick={() => set({ lastVisit: filter.lastVisit === value ? null : value })}>
                  {label}
                </ToggleChip>
              ))}
            </div>
          </div>
          <div class="filter-row">
            <label class="field">
              <span>Tier referral</span>
              <select value={filter.agentTierId ?? ""} onChange={(e) => set({ agentTierId: (e.target as HTMLSelectElement).value || null })}>
                <option value="">Semua</option>
                {(tiers.value ?? []).map((tier) => (
                  <option value={tier.id}>{tier.label}</option>
                ))}
              </select>
            </label>
            <label class="field">
              <span>Bulan lahir</span>
              <select value={filter.birthdayMonth ?? ""} onChange={(e) => set({ birthdayMonth: parseRupiah((e.target as HTMLSelectElement).value) })}>
                <option value="">Semua</option>
                {MONTHS.map((month, i) => (
                  <option value={i + 1}>{month}</option>
                ))}
              </select>
            </label>
            <label class="field">
              <span>Ditambah dari</span>
              <input type="date" value={filter.createdFrom ?? ""} onInput={(e) => set({ createdFrom: (e.target as HTMLInputElement).value || null })} />
            </label>
            <label class="field">
              <span>Sampai</span>
              <input type="date" value={filter.createdTo ?? ""} onInput={(e) => set({ createdTo: (e.target as HTMLInputElement).value || null })} />
            </label>
          </div>
          <div class="filter-row">
            <TextField label="Belanja dari" value={filter.spendMin === null ? "" : String(filter.spendMin)} onInput={(t) => set({ spendMin: parseRupiah(t) })} />
            <TextField label="Belanja sampai" value={filter.spendMax === null ? "" : String(filter.spendMax)} onInput={(t) => set({ spendMax: parseRupiah(t) })} />
            <TextField label="Transaksi dari" value={filter.countMin === null ? "" : String(filter.countMin)} onInput={(t) => set({ countMin: parseRupiah(t) })} />
            <TextField label="Transaksi sampai" value={filter.countMax === null ? "" : String(filter.countMax)} onInput={(t) => set({ countMax: parseRupiah(t) })} />
          </div>
        </section>
      )}
      {filtered && rows.length === 0 && <p class="muted">Belum ada pelanggan yang cocok.</p>}
      {selected.size > 0 && (
        <BulkBar count={selected.size} onClear={() => setSelected(new Set())}>
          {mayUpdate && (
            <>
              <OnlineButton online={online} onClick={() => changeActive(false)}>
                Nonaktifkan
              </OnlineButton>
              <OnlineButton online={online} onClick={() => changeActive(true)}>
                Aktifkan
              </OnlineButton>
            </>
          )}
          {mayDelete && (
            <OnlineButton online={online} onClick={() => setConfirmDelete(true)}>
              Hapus
            </OnlineButton>
          )}
        </BulkBar>
      )}
      <table class="sales-table">
        <thead>
          <tr>
            <th aria-label="Pilih" />
            <th>Nama</th>
            <th>No. WhatsApp</th>
            <th class="num">Transaksi</th>
            <th class="num">Total belanja</th>
            <th>Terakhir</th>
            <th class="num">Sisa tagihan</th>
          </tr>
        </thead>
        <tbody>
          {rows.slice(0, shown).map((row) => {
            const figures = figuresOf(row, lifetime.stats);
            return (
              <tr class={row.active ? undefined : "canceled"}>
                <td>
                  <input
                    type="checkbox"
                    aria-label={`Pilih ${row.name}`}
                    checked={selected.has(row.id)}
                    onChange={() => toggle(row.id)}
                  />
                </td>
                <td>
                  <Link href={`/pelanggan/${row.id}`}>{row.name}</Link>
                  {!row.active && <span class="muted small"> · non-aktif</span>}
                  {row.sync && <span class="muted small"> · belum tersinkron</span>}
                </td>
                <td>
                  {row.phone ?? "—"}
                  {row.duplicatePhone && <span class="warning-line small"> · nomor ganda</span>}
                </td>
                <td class="num">{figures.orderCount}</td>
                <td class="num">{formatRupiah(figures.totalSpend)}</td>
                <td>{figures.lastVisit ?? "Belum pernah transaksi"}</td>
                <td class="num">{row.outstanding > 0 ? formatRupiah(row.outstanding) : "—"}</td>
              </tr>
            );
          })}
        </tbody>
      </table>
      {rows.length > shown && (
        <button class="chip-button" onClick={() => setShown(shown + PAGE)}>
          Tampilkan {Math.min(PAGE, rows.length - shown)} lagi
        </button>
      )}
      {adding && <CustomerSheet session={props.session} customer={null} onClose={() => setAdding(false)} />}
      {confirmDelete && (
        <ConfirmSheet
          title={`Hapus ${selected.size} pelanggan?`}
          body="Pelanggan yang dipilih akan dihapus dari daftar. Riwayat transaksinya tetap tersimpan dan tetap menampilkan namanya."
          confirmLabel="Hapus"
          onClose={() => setConfirmDelete(false)}
          onConfirm={async () => {
            toast(await core.deleteCustomers([...selected]));
            setSelected(new Set());
            setConfirmDelete(false);
          }}
        />
      )}
    </div>
  );
}

const EMPTY_FORM: CustomerForm = {
  name: "",
  phone: null,
  email: null,
  identityNumber: null,
  gender: null,
  birthday: null,
  address: null,
  memo: null,
  agentTierId: null,
  categoryId: null,
};

function formOf(row: CustomerRow | null): CustomerForm {
  if (!row) return EMPTY_FORM;
  const { name, phone, email, identityNumber, gender, birthday, address, memo, agentTierId, categoryId } = row;
  return { name, phone, email, identityNumber, gender, birthday, address, memo, agentTierId, categoryId };
}

function CustomerSheet(props: { session: SessionState; customer: CustomerRow | null; onClose: () => void }) {
  const editing = props.customer !== null;
  const [form, setForm] = useState<CustomerForm>(() => formOf(props.customer));
  const [problems, setProblems] = useState<Record<string, string>>({});
  const tiers = useLive(() => core.loadAgentTierChoices(), [], ["agentTiers"]);
  const categories = useLive(() => core.loadCustomerCategories(), [], ["customerCategories"]);
  const [manageCategories, setManageCategories] = useState(false);
  useEffect(() => {
    void core.can(props.session, { startsWith: null, equal: POLICY.MEMBER_CATEGORY_MANAGE }).then(setManageCategories);
  }, [props.session]);
  const field = (key: keyof CustomerForm) => ({
    value: (form[key] as string | null) ?? "",
    onInput: (text: string) => {
      setForm((current) => ({ ...current, [key]: text }));
      setProblems(({ [key]: _fixed, ...rest }) => rest);
    },
    error: problems[key] ?? null,
  });
  const { busy, error, submit: save } = useFormSubmit(async () => {
    const found = (await core.customerFormProblems(form, null)) as Record<string, string>;
    setProblems(found);
    if (Object.keys(found).length > 0) return;
    toast(editing ? await core.updateCustomer(props.customer!.id, form) : await core.createCustomer(form));
    props.onClose();
  });
  return (
    <Sheet title={editing ? "Ubah pelanggan" : "Tambah pelanggan"} subtitle={editing ? "Perlu koneksi internet" : undefined} onClose={props.onClose}>
      <form onSubmit={save} noValidate class="customer-form">
        <FormError message={error} />
        <TextField label="Nama lengkap" {...field("name")} autoFocus />
        <TextField label="No. WhatsApp" type="tel" {...field("phone")} />
        <TextField label="Email" type="email" {...field("email")} />
        <TextField label="No. identitas (KTP)" {...field("identityNumber")} />
        <div class="field">
          <span>Jenis kelamin</span>
          <div class="chips" role="radiogroup" aria-label="Jenis kelamin">
            {([
              ["L", "Laki-laki"],
              ["P", "Perempuan"],
            ] as const).map(([value, label]) => (
              <button
                type="button"
                role="radio"
                aria-checked={form.gender === value}
                class={form.gender === value ? "chip-button on" : "chip-button"}
                onClick={() => setForm((current) => ({ ...current, gender: current.gender === value ? null : value }))}
              >
                {label}
              </button>
            ))}
          </div>
        </div>
        <label class="field">
          <span>Tanggal lahir</span>
          <input type="date" value={form.birthday ?? ""} onInput={(e) => setForm((c) => ({ ...c, birthday: (e.target as HTMLInputElement).value || null }))} />
          {problems.birthday && <span class="error-line">{problems.birthday}</span>}
        </label>
        <label class="field">
          <span>Tier referral</span>
          <select value={form.agentTierId ?? ""} onChange={(e) => setForm((c) => ({ ...c, agentTierId: (e.target as HTMLSelectElement).value || null }))}>
            <option value="">Bukan referral</option>
            {(tiers.value ?? []).map((tier) => (
              <option value={tier.id}>{tier.label}</option>
            ))}
          </select>
          <span class="hint">Referral mendapat persen tier dari setiap nota yang ia bawa. Pilih referralnya di kasir saat mencatat penjualan.</span>
        </label>
        <label class="field">
          <span>Kategori pelanggan</span>
          <select
            value={form.categoryId ?? ""}
            disabled={!manageCategories}
            onChange={(e) => setForm((c) => ({ ...c, categoryId: (e.target as HTMLSelectElement).value || null }))}
          >
            <option value="">Tanpa kategori</option>
            {(categories.value ?? []).map((category) => (
              <option value={category.id}>{category.name}</option>
            ))}
          </select>
          <span class="hint">
            {manageCategories
              ? "Promo khusus kategori ini langsung terpasang di kasir saat pelanggan ini dipilih."
              : "Hanya yang punya izin Kelola Kategori Pelanggan yang bisa mengubahnya."}
          </span>
        </label>
        <TextField label="Alamat" {...field("address")} />
        <TextField label="Memo Staff" {...field("memo")} />
        <SheetFoot onCancel={props.onClose} busy={busy} />
      </form>
    </Sheet>
  );
}

export function CustomerPage(props: { session: SessionState; customerId: string }) {
  const customer = useLive(() => core.loadCustomer(props.customerId), [props.customerId], CUSTOMER_TABLES);
  const sales = useLive(
    () =>
      core.loadSales({ ...NO_SALES_FILTER, customerId: props.customerId, includeCanceled: true }),
    [props.customerId],
    ["sales", "outbox"],
  );
  const lifetime = useLifetime();
  const [editing, setEditing] = useState(false);
  const [deleting, setDeleting] = useState(false);
  usePageTitle(customer.value ? customer.value.name : "Pelanggan");
  if (customer.value === null && !customer.error) return null;
  if (!customer.value) return <Notice title="Data tidak ditemukan" body="Pelanggan ini tidak ada di perangkat ini." />;
  const c = customer.value;
  const life = lifetime.stats?.get(c.id);
  const count = lifetime.stats ? (life?.orderCount ?? 0) : c.orderCount;
  const spend = lifetime.stats ? (life?.totalSpend ?? 0) : c.totalSpend;
  const rows = sales.value ?? [];

  async function toggleActive() {
    try {
      toast(await core.setCustomersActive([c.id], !c.active));
    } catch (e) {
      toast(errorText(e));
    }
  }

  return (
    <div class="pelanggan-detail">
      <header class="page-head">
        <div>
          <h1>{c.name}</h1>
          <p class="muted">
            {[c.phone, c.email].filter(Boolean).join(" · ") || "Tanpa kontak"}
            {!c.active ? " · non-aktif" : ""}
            {c.sync ? " · belum tersinkron" : ""}
          </p>
        </div>
        <div class="button-row">
          <Button onClick={() => setEditing(true)}>Ubah</Button>
          <Button onClick={toggleActive}>{c.active ? "Nonaktifkan" : "Aktifkan"}</Button>
          <Button class="btn-danger" onClick={() => setDeleting(true)}>
            Hapus
          </Button>
        </div>
      </header>
      {!lifetime.stats && <p class="notice-line">{OFFLINE_FIGURES}</p>}
      <div class="headline">
        <Figure label="Total belanja" value={formatRupiah(spend)} />
        <Figure label="Transaksi" value={String(count)} />
        <Figure label="Rata-rata" value={count > 0 ? formatRupiah(Math.round(spend / count)) : "—"} />
        <Figure label="Sisa tagihan" value={c.outstanding > 0 ? formatRupiah(c.outstanding) : "Lunas"} />
      </div>
      {(c.address || c.memo) && (
        <section class="card">
          {c.address && <p>{c.address}</p>}
          {c.memo && <p class="muted">Memo Staff: {c.memo}</p>}
        </section>
      )}
      <section class="card">
        <h2>Riwayat transaksi</h2>
        {sales.value && rows.length === 0 && (
          count > 0 ? (
            <Notice
              title="Tidak ada transaksi di periode ini"
              body={`Pelanggan ini punya ${count} transaksi seumur hidup, tapi tidak ada yang jatuh di 90 hari terakhir.`}
            />
          ) : (
            <Notice title="Belum ada penjualan" body="Transaksi pelanggan ini akan muncul di sini setelah dibuat dari halaman Kasir." />
          )
        )}
        {rows.length > 0 && (
          <table class="sales-table">
            <tbody>
              {rows.map((sale) => (
                <tr class={sale.canceled ? "canceled" : undefined}>
                  <td>
                    <Link href={`/penjualan/${sale.id}`}>{sale.nota}</Link>
                  </td>
                  <td>{sale.orderDate}</td>
                  <td>
                    <span class={`status status-${sale.canceled ? "nonaktif" : sale.outstanding > 0 ? "terjadwal" : "aktif"}`}>
                      {sale.canceled ? "Batal" : sale.outstanding > 0 ? "Belum Lunas" : "Lunas"}
                    </span>
                  </td>
                  <td class="num">{formatRupiah(sale.netTotal)}</td>
                  <td class="num">{sale.outstanding > 0 ? `sisa ${formatRupiah(sale.outstanding)}` : ""}</td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
      {editing && <CustomerSheet session={props.session} customer={c} onClose={() => setEditing(false)} />}
      {deleting && (
        <ConfirmSheet
          title="Hapus 1 pelanggan?"
          body="Pelanggan yang dipilih akan dihapus dari daftar. Riwayat transaksinya tetap tersimpan dan tetap menampilkan namanya."
          confirmLabel="Hapus"
          onConfirm={async () => {
            toast(await core.deleteCustomers([c.id]));
            navigate("/pelanggan");
          }}
          onClose={() => setDeleting(false)}
        />
      )}
    </div>
  );
}

