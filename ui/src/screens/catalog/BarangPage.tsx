// "Barang": the catalog list with search, filters and bulk actions; rows open the item form.
import { ExportButton } from "../../components/ExportButton";
import { useEffect, useMemo, useState } from "preact/hooks";
import { Button, Sheet, TextField, errorText, toast, usePageTitle } from "../../components/ui";
import { type CatalogFilters, type CatalogRow, type SessionState, core, POLICY } from "../../lib/core";
import { STATUS_LABEL, formatQty, formatRupiah, useLive } from "../../lib/catalog";
import { navigate } from "../../lib/router";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";
import { CatalogManageSheet } from "./CatalogManageSheet";
import { LabelPrintSheet } from "./LabelPrintSheet";
import { RemotePicture } from "../../components/RemotePicture";
import { BulkBar, OnlineButton } from "../../components/BulkBar";
import { KomposisiCreateSheet } from "./KomposisiCreateSheet";
import { parseNumber } from "../../lib/numbers";

const KIND_LABEL: Record<string, string> = { BARANG: "Barang", JASA: "Jasa", BAHAN: "Bahan", KOMPOSISI: "Komposisi" };
export const kindLabel = (row: CatalogRow) =>
  row.displayKind === "KOMPOSISI" && row.kind === "JASA" ? "Jasa · Komposisi" : KIND_LABEL[row.displayKind] ?? row.kind;

const NO_FILTERS: CatalogFilters = {
  brandIds: null,
  unitNames: null,
  supplierIds: null,
  hasRecipe: null,
  hasChoices: null,
  noCost: null,
  notSold: null,
  changed: null,
  priceMin: null,
  priceMax: null,
  costMin: null,
  costMax: null,
  stockMin: null,
  stockMax: null,
  barcode: null,
  inOrder: null,
};
const SORT_KEY = "lumbara.barang.sort";
const SORTS: [string, string][] = [
  ["PERHATIAN", "Perlu perhatian"],
  ["NAMA", "Nama A–Z"],
  ["HARGA_TERTINGGI", "Harga tertinggi"],
  ["HARGA_TERENDAH", "Harga terendah"],
  ["STOK_TERENDAH", "Stok terendah"],
  ["IN_ORDER", "In-Order terbanyak"],
  ["TERLARIS", "Terlaris (30 hari)"],
  ["BARU", "Baru ditambah"],
];

export function BarangPage(props: { session: SessionState }) {
  usePageTitle("Barang");
  const online = useOnline();
  const [query, setQuery] = useState("");
  const [categoryId, setCategoryId] = useState("");
  const [kind, setKind] = useState("");
  const [status, setStatus] = useState("");
  const [sort, setSort] = useState(() => localStorage.getItem(SORT_KEY) ?? "PERHATIAN");
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [filters, setFilters] = useState<CatalogFilters>(NO_FILTERS);
  const [filtering, setFiltering] = useState(false);
  const activeFilters = Object.values(filters).filter((v) => v !== null && !(Array.isArray(v) && v.length === 0)).length;
  const [managing, setManaging] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const [mayCreate, setMayCreate] = useState(false);
  const [mayDelete, setMayDelete] = useState(false);
  const [mayPrintLabels, setMayPrintLabels] = useState(false);
  const [printingLabels, setPrintingLabels] = useState(false);

  useEffect(() => {
    core.can(props.session, { startsWith: null, equal: POLICY.ITEM_LIST_CREATE }).then(setMayCreate);
    core.can(props.session, { startsWith: null, equal: POLICY.ITEM_LIST_DELETE }).then(setMayDelete);
    core.can(props.session, { startsWith: null, equal: POLICY.ITEM_BARCODE_PRINT }).then(setMayPrintLabels);
  }, [props.session]);

  const catalogOptions = () => ({
    includeDeleted: null,
    kind: kind || null,
    brandId: null,
    categoryId: categoryId || null,
    status: status || null,
    query: query.trim() || null,
    limit: null,
    sort,
    filters: activeFilters > 0 ? filters : null,
  });
  const rows = useLive(() => core.loadCatalog(catalogOptions()), [query, categoryId, kind, status, sort, filters]);
  const categories = useLive(() => core.loadCategories(), []);
  const inventory = useLive(() => core.loadInventoryValue() as Promise<{ inventoryValue: number; consignedValue: number } | null>, []);
  const [bySupplier, setBySupplier] = useState(false);
  const [makingKomposisi, setMakingKomposisi] = useState(false);
  const list = rows.value ?? [];
  const counts = useMemo(() => {
    const c = { HABIS: 0, MENIPIS: 0 };
    for (const row of list) if (row.stockStatus === "HABIS" || row.stockStatus === "MENIPIS") c[row.stockStatus]++;
    return c;
  }, [list]);

  function toggle(id: string) {
    const next = new Set(selected);
    next.has(id) ? next.delete(id) : next.add(id);
    setSelected(next);
  }

  async function deleteSelected() {
    setConfirming(false);
    try {
      const ids = [...selected];
      const done = await core.deleteItems(ids);
      toast(done === ids.length ? `${done} barang dihapus` : "Sebagian barang gagal dihapus");
      setSelected(new Set());
    } catch (e) {
      toast(errorText(e));
    }
  }

  return (
    <div class="page barang-page">
      <header class="page-head">
        <div>
          <h1>Barang</h1>
          <p class="muted">
            {list.length} barang
            {counts.HABIS > 0 && ` · ${counts.HABIS} habis`}
            {counts.MENIPIS > 0 && ` · ${counts.MENIPIS} menipis`}
          </p>
          {inventory.value && (
            <button type="button" class="inventory-figure" onClick={() => setBySupplier(true)}>
              <span class="muted small">Nilai Inventori</span>{" "}
              <strong class="money">{formatRupiah(inventory.value.inventoryValue)}</strong>{" "}
              <span class="muted small">
                {inventory.value.consignedValue > 0
                  ? `milik toko · titipan ${formatRupiah(inventory.value.consignedValue)}`
                  : "berdasar harga modal"}
              </span>
            </button>
          )}
        </div>
        <div class="actions">
          <ExportButton onExport={(format) => core.exportBarang(catalogOptions(), format)} />
          <Button onClick={() => setManaging(true)}>Kelola kategori &amp; merek</Button>
          {mayCreate && (
            <Button disabled={!online} title={online ? undefined : PERLU_KONEKSI} onClick={() => setMakingKomposisi(true)}>
              Buat Komposisi
            </Button>
          )}
          {mayCreate && (
            <Button variant="primary" disabled={!online} title={online ? undefined : PERLU_KONEKSI}
              onClick={() => navigate("/barang/baru")}>
              Tambah Barang
            </Button>
          )}
        </div>
      </header>

      <div class="filters">
        <input class="search" type="search" placeholder="Cari nama, merek, kode, atau barcode…" value={query}
          aria-label="Cari barang" autoFocus onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
        <select aria-label="Kategori" value={categoryId} onChange={(e) => setCategoryId((e.target as HTMLSelectElement).value)}>
          <option value="">Semua kategori</option>
          {(categories.value ?? []).map((c) => (
            <option value={c.id}>{c.name}</option>
          ))}
        </select>
        <select aria-label="Jenis" value={kind} onChange={(e) => setKind((e.target as HTMLSelectElement).value)}>
          <option value="">Semua jenis</option>
          <option value="BARANG">Barang</option>
          <option value="JASA">Jasa</option>
          <option value="BAHAN">Bahan</option>
          <option value="KOMPOSISI">Komposisi</option>
        </select>
        <select aria-label="Stok" value={status} onChange={(e) => setStatus((e.target as HTMLSelectElement).value)}>
          <option value="">Semua stok</option>
          <option value="HABIS">Habis</option>
          <option value="MENIPIS">Menipis</option>
          <option value="TERSEDIA">Tersedia</option>
        </select>
        <select aria-label="Urutkan" value={sort} onChange={(e) => {
          const next = (e.target as HTMLSelectElement).value;
          setSort(next);
          try {
            localStorage.setItem(SORT_KEY, next);
          } catch {
            // storage errors are ignored
          }
        }}>
          {SORTS.map(([value, label]) => (
            <option value={value}>{label}</option>
          ))}
        </select>
        <Button onClick={() => setFiltering(true)}>{activeFilters > 0 ? `Filter (${activeFilters})` : "Filter"}</Button>
      </div>

      {selected.size > 0 && (
        <BulkBar count={selected.size} onClear={() => setSelected(new Set())}>
          {mayPrintLabels && <Button onClick={() => setPrintingLabels(true)}>Cetak Barcode</Button>}
          {mayDelete && (
            <OnlineButton online={online} onClick={() => setConfirming(true)}>
              Hapus
            </OnlineButton>
          )}
        </BulkBar>
      )}

      {rows.error && <p class="form-error">{rows.error}</p>}
      {!rows.value && !rows.error && <p class="muted">Memuat…</p>}
      {rows.value && list.length === 0 && (
        <div class="empty card">
          <h2>{query ? "Tidak ada barang yang cocok" : "Belum ada barang"}</h2>
          <p class="muted">{query ? "Coba kata lain, kode, atau barcode." : "Tambahkan barang pertama toko Anda."}</p>
        </div>
      )}
      {list.length > 0 && (
        <table class="catalog-table">
          <thead>
            <tr>
              <th class="pick" aria-label="Pilih" />
              <th>Nama</th>
              <th>Jenis</th>
              <th class="num">Harga Jual</th>
              <th class="num">Stok</th>
            </tr>
          </thead>
          <tbody>
            {list.slice(0, 500).map((row) => (
              <tr key={row.id} onClick={() => navigate(`/barang/${row.id}`)}>
                <td class="pick" onClick={(e) => e.stopPropagation()}>
                  <input type="checkbox" aria-label={`Pilih ${row.name}`} checked={selected.has(row.id)}
                    onChange={() => toggle(row.id)} />
                </td>
                <td>
                  <div class="with-thumb">
                    {row.item.images[0] && (
                      <RemotePicture url={row.item.images[0].thumbUrl || row.item.images[0].url} alt="" class="row-thumb" />
                    )}
                    <div>
                      <div class="name">{row.name}</div>
                      <div class="muted small">
                        {[row.brandName ?? "—", row.categoryName ?? "—", row.code].filter(Boolean).join(" · ")}
                      </div>
                    </div>
                  </div>
                </td>
                <td>{kindLabel(row)}</td>
                <td class="num money">
                  {row.sellable ? (
                    <>
                      {formatRupiah(row.sellPrice)}
                      {row.baseUnit && <span class="muted small"> / {row.baseUnit.name}</span>}
                    </>
                  ) : (
                    <span class="muted small">tidak dijual</span>
                  )}
                </td>
                <td class="num">
                  {row.isKomposit ? (
                    <span class="muted">{row.makeable === null ? "—" : `Bisa ${formatQty(row.makeable)}`}</span>
                  ) : row.tracked ? (
                    <>
                      {formatQty(row.stock)} {row.baseUnit?.name}
                      {row.reserved > 0 && <span class="muted small"> · {formatQty(row.reserved)} dipesan</span>}
                      {row.stockStatus && row.stockStatus !== "TERSEDIA" && (
                        <span class={row.stockStatus === "HABIS" ? "chip chip-danger" : "chip chip-warning"}>
                          {STATUS_LABEL[row.stockStatus]}
                        </span>
                      )}
                    </>
                  ) : (
                    <span class="muted">Jasa</span>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {list.length > 500 && <p class="muted">Menampilkan 500 dari {list.length} barang — persempit dengan pencarian.</p>}

      {makingKomposisi && <KomposisiCreateSheet onClose={() => setMakingKomposisi(false)} />}
      {bySupplier && <SupplierValueSheet onClose={() => setBySupplier(false)} />}
      {filtering && (
        <FilterSheet filters={filters} categoryId={categoryId} onChange={setFilters} onClose={() => setFiltering(false)} />
      )}
      {managing && <CatalogManageSheet session={props.session} onClose={() => setManaging(false)} />}
      {printingLabels && <LabelPrintSheet itemIds={[...selected]} onClose={() => setPrintingLabels(false)} />}
      {confirming && (
        <Sheet title={`Hapus ${selected.size} barang?`} onClose={() => setConfirming(false)}>
          <p>
            Barang yang dipilih akan dihapus dari katalog beserta satuannya. Riwayat penjualan dan pergerakan stok yang
            sudah tercatat tetap tersimpan.
          </p>
          <div class="actions">
            <Button variant="primary" onClick={deleteSelected}>
              Hapus
            </Button>
            <Button onClick={() => setConfirming(false)}>Batal</Button>
          </div>
        </Sheet>
      )}
    </div>
  );
}

function FilterSheet(props: {
  filters: CatalogFilters;
  categoryId: string;
  onChange: (filters: CatalogFilters) => void;
  onClose: () => void;
}) {
  const brands = useLive(() => core.loadBrands(), []);
  const suppliers = useLive(() => core.loadSuppliers() as Promise<{ id: string; name: string }[]>, []);
  const f = props.filters;
  const set = (change: Partial<CatalogFilters>) => props.onChange({ ...f, ...change });
  const shownBrands = (brands.value ?? []).filter((b) => !props.categoryId || b.categoryId === props.categoryId);
  const choice = (label: string, value: string | null, options: [string, string][], onPick: (v: string | null) => void) => (
    <div class="field">
      <label>{label}</label>
      <select aria-label={label} value={value ?? ""} onChange={(e) => onPick((e.target as HTMLSelectElement).value || null)}>
        <option value="">Semua</option>
        {options.map(([v, l]) => (
          <option value={v}>{l}</option>
        ))}
      </select>
    </div>
  );
  const toggle = (label: string, value: boolean | null, onSet: (v: boolean | null) => void) => (
    <label class="switch">
      <input type="checkbox" checked={value === true} onChange={() => onSet(value === true ? null : true)} /> {label}
    </label>
  );
  return (
    <Sheet title="Filter barang" onClose={props.onClose}>
      <div class="form-section">
        <div class="field">
          <label>Merek</label>
          <div class="chips">
            {shownBrands.map((b) => {
              const on = (f.brandIds ?? []).includes(b.id);
              return (
                <button type="button" class={on ? "chip-button on" : "chip-button"} aria-pressed={on}
                  onClick={() => set({ brandIds: on ? (f.brandIds ?? []).filter((id) => id !== b.id) : [...(f.brandIds ?? []), b.id] })}>
                  {b.name}
                </button>
              );
            })}
          </div>
        </div>
        <div class="field">
          <label>Stok dari supplier</label>
          <div class="chips">
            {[...(suppliers.value ?? []).map((s) => [s.id, s.name]), ["tanpa-supplier", "Tanpa supplier"]].map(([id, name]) => {
              const on = (f.supplierIds ?? []).includes(id);
              return (
                <button type="button" class={on ? "chip-button on" : "chip-button"} aria-pressed={on}
                  onClick={() => set({ supplierIds: on ? (f.supplierIds ?? []).filter((s) => s !== id) : [...(f.supplierIds ?? []), id] })}>
                  {name}
                </button>
              );
            })}
          </div>
        </div>
        <TextField label="Punya satuan (mis. dus)" value={(f.unitNames ?? []).join(", ")}
          onInput={(text) => set({ unitNames: text.split(",").map((t) => t.trim()).filter(Boolean) })} />
        {toggle("Punya komposisi", f.hasRecipe, (v) => set({ hasRecipe: v }))}
        {toggle("Punya pilihan", f.hasChoices, (v) => set({ hasChoices: v }))}
        {toggle("Belum ada harga modal", f.noCost, (v) => set({ noCost: v }))}
        <div class="field-row">
          {choice("Tidak laku", f.notSold, [["never", "Belum pernah terjual"], ["30", "30 hari terakhir"], ["90", "90 hari terakhir"]],
            (v) => set({ notSold: v }))}
          {choice("Diubah", f.changed, [["7", "7 hari terakhir"], ["month", "Bulan ini"]], (v) => set({ changed: v }))}
        </div>
        <div class="field-row">
          {choice("Barcode", f.barcode, [["ada", "Ada barcode"], ["tidak", "Tanpa barcode"]], (v) => set({ barcode: v }))}
          {choice("In-Order", f.inOrder, [["any", "Ada pesanan"], ["lebih", "Pesanan melebihi stok"]], (v) => set({ inOrder: v }))}
        </div>
        <div class="field-row">
          <TextField label="Harga jual dari" value={f.priceMin === null ? "" : String(f.priceMin)} onInput={(t) => set({ priceMin: parseNumber(t) })} />
          <TextField label="sampai" value={f.priceMax === null ? "" : String(f.priceMax)} onInput={(t) => set({ priceMax: parseNumber(t) })} />
        </div>
        <div class="field-row">
          <TextField label="Stok dari" value={f.stockMin === null ? "" : String(f.stockMin)} onInput={(t) => set({ stockMin: parseNumber(t) })} />
          <TextField label="sampai" value={f.stockMax === null ? "" : String(f.stockMax)} onInput={(t) => set({ stockMax: parseNumber(t) })} />
        </div>
        <div class="form-actions">
          <Button onClick={() => props.onChange(NO_FILTERS)}>Hapus semua filter</Button>
          <span class="spacer" />
          <Button variant="primary" onClick={props.onClose}>Tampilkan</Button>
        </div>
      </div>
    </Sheet>
  );
}

type SupplierValue = { supplierId: string | null; own: number; consigned: number; total: number };

function SupplierValueSheet(props: { onClose: () => void }) {
  const data = useLive(
    () => core.loadStockBySupplier() as Promise<{ rows: SupplierValue[] }>,
    [],
    ["stockMovements", "purchases", "items", "suppliers"],
  );
  const [names, setNames] = useState<Record<string, string>>({});
  useEffect(() => {
    core
      .loadSuppliers()
      .then((list) => {
        const rows = list as { id: string; name: string }[];
        setNames(Object.fromEntries(rows.map((s) => [s.id, s.name])));
      })
      .catch(() => undefined);
  }, []);
  const rows = data.value?.rows ?? [];
  const anyConsigned = rows.some((r) => r.consigned > 0);
  const sum = (pick: (r: SupplierValue) => number) => rows.reduce((total, r) => total + pick(r), 0);
  return (
    <Sheet title="Nilai stok per supplier" subtitle="Dari harga beli lapisan stok yang masih ada di rak" onClose={props.onClose}>
      {data.value && rows.length === 0 && <p class="muted">Belum ada stok yang punya harga modal.</p>}
      {rows.length > 0 && (
        <table class="catalog-table">
          <thead>
            <tr>
              <th>Supplier</th>
              <th class="num">Milik toko</th>
              {anyConsigned && <th class="num">Titipan</th>}
              {anyConsigned && <th class="num">Total</th>}
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => (
              <tr>
                <td>{r.supplierId === null ? "Tanpa supplier" : names[r.supplierId] ?? "Supplier tidak dikenal"}</td>
                <td class="num money">{formatRupiah(r.own)}</td>
                {anyConsigned && <td class="num money">{formatRupiah(r.consigned)}</td>}
                {anyConsigned && <td class="num money">{formatRupiah(r.total)}</td>}
              </tr>
            ))}
            <tr>
              <td><strong>Total</strong></td>
              <td class="num money"><strong>{formatRupiah(sum((r) => r.own))}</strong></td>
              {anyConsigned && <td class="num money"><strong>{formatRupiah(sum((r) => r.consigned))}</strong></td>}
              {anyConsigned && <td class="num money"><strong>{formatRupiah(sum((r) => r.total))}</strong></td>}
            </tr>
          </tbody>
        </table>
      )}
      <p class="muted small">
        Milik toko = nilai stok di kartu Nilai Inventori. Barang titipan (konsinyasi) milik supplier dan tidak masuk nilai
        inventori. Stok awal, koreksi dan selisih opname masuk “Tanpa supplier”.
      </p>
    </Sheet>
  );
}
