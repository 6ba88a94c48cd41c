// Promo: the shop's promotions with their status, sentence and use in the chosen period; the editor
// for the three kinds (and the four bundle modes), switching on and off, copying and deleting.
import { useEffect, useState } from "preact/hooks";
import { Button, ConfirmSheet, FormError, Sheet, TextField, errorText, toast, usePageTitle } from "../../components/ui";
import {
  core,
  type CatalogRow,
  type Category,
  type BrandRow,
  type NamedRef,
  type Promo,
  type PromoDraft,
  type PromoListRow,
  type PromoRuleDraft,
  type SessionState,
  POLICY,
} from "../../lib/core";
import { formatRupiah, useLive } from "../../lib/catalog";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";
import { parseNumber } from "../../lib/numbers";

const TYPES: [string, string, string][] = [
  ["BASKET_DISCOUNT", "Diskon belanja", "Potongan dari total belanja, tanpa memilih barang."],
  ["ITEM_DISCOUNT", "Diskon barang", "Potongan hanya untuk barang yang masuk cakupan."],
  ["BUNDLE", "Bundling", "Beberapa barang dibeli bersama dapat harga paket atau barang gratis."],
];
const BUNDLE_MODES: [string, string][] = [
  ["HARGA_PAKET", "Harga paket"],
  ["DISKON_PERSEN", "Diskon persen"],
  ["POTONGAN_RUPIAH", "Potongan rupiah"],
  ["GRATIS", "Gratis barang"],
];
const SORTS: [string, string][] = [
  ["TERBARU", "Terbaru"],
  ["NAMA", "Nama A–Z"],
  ["BERAKHIR", "Berakhir paling dekat"],
  ["TERSERING", "Paling sering dipakai"],
];
const STATUSES: [string, string][] = [
  ["", "Semua status"],
  ["AKTIF", "Aktif"],
  ["TERJADWAL", "Terjadwal"],
  ["BERAKHIR", "Berakhir"],
  ["NONAKTIF", "Nonaktif"],
];

function monthRange() {
  const now = new Date();
  const pad = (n: number) => String(n).padStart(2, "0");
  const first = `${now.getFullYear()}-${pad(now.getMonth() + 1)}-01`;
  const last = new Date(now.getFullYear(), now.getMonth() + 1, 0);
  return [first, `${last.getFullYear()}-${pad(last.getMonth() + 1)}-${pad(last.getDate())}`];
}

export function PromoPage(props: { session: SessionState }) {
  usePageTitle("Promo");
  const online = useOnline();
  const [text, setText] = useState("");
  const [status, setStatus] = useState("");
  const [type, setType] = useState("");
  const [sort, setSort] = useState("TERBARU");
  const [audience, setAudience] = useState("");
  const [usage, setUsage] = useState("");
  const [categoryId, setCategoryId] = useState("");
  const [activeToday, setActiveToday] = useState(false);
  const [endingSoon, setEndingSoon] = useState(false);
  const categories = useLive(() => core.loadCategories(), [], ["categories"]);
  const [fromDay, toDay] = monthRange();
  const [mayWrite, setMayWrite] = useState(false);
  const [editing, setEditing] = useState<{ id: string | null; draft: PromoDraft } | null>(null);
  const [deleting, setDeleting] = useState<Promo | null>(null);
  useEffect(() => {
    core.can(props.session, { startsWith: null, equal: POLICY.PROMO_LIST_WRITE }).then(setMayWrite);
  }, [props.session]);
  const list = useLive(
    () =>
      core.listPromos({
        text,
        status,
        type,
        sort,
        fromDay,
        toDay,
        categoryIds: categoryId ? [categoryId] : [],
        brandIds: [],
        audience,
        usage,
        activeToday,
        endingSoon,
        windowFrom: "",
        windowTo: "",
      }),
    [text, status, type, sort, audience, usage, categoryId, activeToday, endingSoon],
    ["promos", "salePromos", "sales", "categories", "brands", "customerCategories"],
  );
  const writeBlock = !mayWrite ? "Perlu izin untuk mengubah promo" : !online ? PERLU_KONEKSI : null;

  async function toggle(row: PromoListRow) {
    try {
      const next = !row.card.promo.isActive;
      await core.setPromoActive(row.card.promo, next);
      toast(next ? `"${row.card.promo.name}" diaktifkan.` : `"${row.card.promo.name}" dinonaktifkan — tidak muncul lagi di kasir.`);
    } catch (e) {
      toast(errorText(e));
    }
  }

  return (
    <div class="promo-page">
      <header class="page-head">
        <h1>Promo</h1>
        <Button
          variant="primary"
          disabled={writeBlock !== null}
          title={writeBlock ?? undefined}
          onClick={async () => setEditing({ id: null, draft: await core.newPromoDraft() })}
        >
          Buat Promo
        </Button>
      </header>
      <div class="filters">
        <input type="search" aria-label="Cari promo" placeholder="Cari nama atau deskripsi" value={text} onInput={(e) => setText(e.currentTarget.value)} />
        <select aria-label="Status" value={status} onChange={(e) => setStatus(e.currentTarget.value)}>
          {STATUSES.map(([v, l]) => (
            <option value={v}>{l}</option>
          ))}
        </select>
        <select aria-label="Jenis" value={type} onChange={(e) => setType(e.currentTarget.value)}>
          <option value="">Semua jenis</option>
          {TYPES.map(([v, l]) => (
            <option value={v}>{l}</option>
          ))}
        </select>
        <select aria-label="Kategori barang" value={categoryId} onChange={(e) => setCategoryId(e.currentTarget.value)}>
          <option value="">Semua kategori</option>
          {(categories.value ?? []).map((c) => (
            <option value={c.id}>{c.name}</option>
          ))}
        </select>
        <select aria-label="Untuk" value={audience} onChange={(e) => setAudience(e.currentTarget.value)}>
          <option value="">Semua sasaran</option>
          <option value="MEMBER">Khusus pelanggan</option>
          <option value="SEMUA">Untuk semua</option>
        </select>
        <select aria-label="Pemakaian" value={usage} onChange={(e) => setUsage(e.currentTarget.value)}>
          <option value="">Dipakai atau belum</option>
          <option value="USED">Dipakai bulan ini</option>
          <option value="UNUSED">Belum dipakai bulan ini</option>
        </select>
        <label class="switch">
          <input type="checkbox" checked={activeToday} onChange={(e) => setActiveToday(e.currentTarget.checked)} /> Aktif hari ini
        </label>
        <label class="switch">
          <input type="checkbox" checked={endingSoon} onChange={(e) => setEndingSoon(e.currentTarget.checked)} /> Berakhir ≤ 7 hari
        </label>
        <select aria-label="Urutkan" value={sort} onChange={(e) => setSort(e.currentTarget.value)}>
          {SORTS.map(([v, l]) => (
            <option value={v}>{l}</option>
          ))}
        </select>
      </div>
      {list.value && list.value.length === 0 && <p class="muted">Belum ada promo.</p>}
      <ul class="promo-list">
        {list.value?.map((row) => (
          <li class="promo-card card">
            <div class="promo-card-main">
              <div class="promo-card-title">
                <strong>{row.card.promo.name}</strong>
                <span class={`status status-${row.card.status.toLowerCase()}`}>{row.card.statusLabel}</span>
                <span class="muted">{row.card.typeLabel}</span>
              </div>
              <p>{row.card.summary}</p>
              <p class="muted small">
                {row.card.status === "AKTIF" && row.daysLeft !== null ? `${row.daysLeft} hari lagi · ` : ""}
                Bulan ini dipakai {row.pakai}× · <span class="num">{formatRupiah(row.nilai)}</span>
              </p>
            </div>
            <div class="button-row">
              <Button disabled={writeBlock !== null} title={writeBlock ?? undefined} onClick={() => toggle(row)}>
                {row.card.promo.isActive ? "Nonaktifkan" : "Aktifkan"}
              </Button>
              <Button
                disabled={writeBlock !== null}
                onClick={async () => setEditing({ id: row.card.promo.id, draft: await core.promoDraftOf(row.card.promo) })}
              >
                Ubah
              </Button>
              <Button
                variant="ghost"
                disabled={writeBlock !== null}
                onClick={async () => setEditing({ id: null, draft: await core.duplicatePromoDraft(row.card.promo) })}
              >
                Salin
              </Button>
              <Button variant="ghost" disabled={writeBlock !== null} onClick={() => setDeleting(row.card.promo)}>
                Hapus
              </Button>
            </div>
          </li>
        ))}
      </ul>
      {editing && <PromoEditor id={editing.id} initial={editing.draft} onClose={() => setEditing(null)} />}
      {deleting && (
        <ConfirmSheet
          title={`Hapus promo "${deleting.name}"?`}
          body="Promo ini berhenti ditawarkan di kasir. Nota yang sudah memakainya tidak berubah — potongannya tetap tercatat seperti saat itu."
          confirmLabel="Hapus"
          onClose={() => setDeleting(null)}
          onConfirm={async () => {
            await core.deletePromo(deleting.id);
            setDeleting(null);
          }}
        />
      )}
    </div>
  );
}

function NumberField(props: { label: string; value: number | null; onChange: (value: number | null) => void }) {
  return <TextField label={props.label} value={props.value === null ? "" : String(props.value)} onInput={(t) => props.onChange(parseNumber(t))} />;
}

function PromoEditor(props: { id: string | null; initial: PromoDraft; onClose: () => void }) {
  const [draft, setDraft] = useState<PromoDraft>(props.initial);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const categories = useLive(() => core.loadCategories(), [], ["categories"]);
  const brands = useLive(() => core.loadBrands(), [], ["brands"]);
  const customerCategories = useLive(() => core.loadCustomerCategories(), [], ["customerCategories"]);
  const set = (changes: Partial<PromoDraft>) => setDraft((current) => ({ ...current, ...changes }));
  const bundle = draft.type === "BUNDLE";
  const setRule = (i: number, changes: Partial<PromoRuleDraft>) =>
    set({ rules: draft.rules.map((r, j) => (j === i ? { ...r, ...changes } : r)) });

  async function save(event: Event) {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      if (props.id) await core.updatePromo(props.id, draft);
      else await core.createPromo(draft);
      toast("Promo tersimpan");
      props.onClose();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Sheet title={props.id ? "Ubah promo" : "Buat promo"} onClose={props.onClose}>
      <form onSubmit={save} noValidate class="promo-editor">
        <FormError message={error} />
        <TextField label="Nama promo" value={draft.name} onInput={(name) => set({ name })} />
        <TextField label="Deskripsi" value={draft.description} onInput={(description) => set({ description })} />
        <div class="field">
          <span class="field-label">Jenis</span>
          <div class="chips" role="radiogroup" aria-label="Jenis promo">
            {TYPES.map(([value, label]) => (
              <button
                type="button"
                role="radio"
                aria-checked={draft.type === value}
                class={draft.type === value ? "chip-button on" : "chip-button"}
                onClick={() => set({ type: value, rules: value === "BASKET_DISCOUNT" ? [] : draft.rules })}
              >
                {label}
              </button>
            ))}
          </div>
          <span class="hint">{TYPES.find(([v]) => v === draft.type)?.[2]}</span>
        </div>
        {!bundle ? (
          <div class="two">
            <div class="field">
              <label for="promo-benefit">Potongan</label>
              <select id="promo-benefit" value={draft.benefit} onChange={(e) => set({ benefit: e.currentTarget.value })}>
                <option value="PERSEN">Persen</option>
                <option value="RUPIAH">Rupiah</option>
              </select>
            </div>
            {draft.benefit === "PERSEN" ? (
              <NumberField label="Diskon (%)" value={draft.discountPercent} onChange={(discountPercent) => set({ discountPercent })} />
            ) : (
              <NumberField label="Potongan (Rp)" value={draft.discountAmount} onChange={(discountAmount) => set({ discountAmount })} />
            )}
          </div>
        ) : (
          <div class="field">
            <span class="field-label">Mode bundling</span>
            <div class="chips" role="radiogroup" aria-label="Mode bundling">
              {BUNDLE_MODES.map(([value, label]) => (
                <button
                  type="button"
                  role="radio"
                  aria-checked={draft.bundleMode === value}
                  class={draft.bundleMode === value ? "chip-button on" : "chip-button"}
                  onClick={() => set({ bundleMode: value })}
                >
                  {label}
                </button>
              ))}
            </div>
            {draft.bundleMode === "HARGA_PAKET" && <NumberField label="Harga paket (Rp)" value={draft.bundlePrice} onChange={(bundlePrice) => set({ bundlePrice })} />}
            {draft.bundleMode === "DISKON_PERSEN" && <NumberField label="Diskon (%)" value={draft.discountPercent} onChange={(discountPercent) => set({ discountPercent })} />}
            {draft.bundleMode === "POTONGAN_RUPIAH" && (
              <>
                <NumberField label="Potongan (Rp)" value={draft.discountAmount} onChange={(discountAmount) => set({ discountAmount })} />
                <span class="hint">Potongan dibatasi maksimal total harga barang yang mengisi slot.</span>
              </>
            )}
          </div>
        )}
        {draft.type !== "ITEM_DISCOUNT" && (
          <NumberField label="Minimal belanja (Rp, boleh kosong)" value={draft.minTotal} onChange={(minTotal) => set({ minTotal })} />
        )}
        {draft.type !== "BASKET_DISCOUNT" && (
          <div class="field">
            <span class="field-label">{bundle ? "Slot bundling" : "Cakupan barang"}</span>
            {draft.rules.map((rule, i) => (
              <RuleRow
                index={i}
                rule={rule}
                bundle={bundle}
                freeMode={bundle && draft.bundleMode === "GRATIS"}
                categories={categories.value ?? []}
                brands={brands.value ?? []}
                onChange={(changes) => setRule(i, changes)}
                onRemove={() => set({ rules: draft.rules.filter((_, j) => j !== i) })}
              />
            ))}
            <Button
              onClick={() =>
                set({ rules: [...draft.rules, { scope: "KATEGORI", itemIds: [], categoryId: null, brandId: null, minQty: 1, isFree: false }] })
              }
            >
              + {bundle ? "Tambah slot" : "Tambah cakupan"}
            </Button>
          </div>
        )}
        <div class="two">
          <div class="field">
            <label for="promo-start">Mulai</label>
            <input id="promo-start" type="date" value={draft.startDay} onInput={(e) => set({ startDay: e.currentTarget.value })} />
          </div>
          <div class="field">
            <label for="promo-end">Berakhir</label>
            <input id="promo-end" type="date" value={draft.endDay} onInput={(e) => set({ endDay: e.currentTarget.value })} />
          </div>
        </div>
        <div class="two">
          <div class="field">
            <label for="promo-customer-category">Khusus kategori pelanggan</label>
            <select
              id="promo-customer-category"
              value={draft.customerCategoryId ?? ""}
              onChange={(e) => set({ customerCategoryId: e.currentTarget.value || null })}
            >
              <option value="">Semua pelanggan</option>
              {(customerCategories.value ?? []).map((c: NamedRef) => (
                <option value={c.id}>{c.name}</option>
              ))}
            </select>
          </div>
          <label class="switch">
            <input
              type="checkbox"
              checked={draft.memberOnly || draft.customerCategoryId !== null}
              disabled={draft.customerCategoryId !== null}
              onChange={(e) => set({ memberOnly: e.currentTarget.checked })}
            />
            Khusus pelanggan terdaftar
          </label>
        </div>
        <label class="switch">
          <input type="checkbox" checked={draft.isActive} onChange={(e) => set({ isActive: e.currentTarget.checked })} /> Aktif
        </label>
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary" busy={busy}>
            Simpan Promo
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

function RuleRow(props: {
  index: number;
  rule: PromoRuleDraft;
  bundle: boolean;
  freeMode: boolean;
  categories: Category[];
  brands: BrandRow[];
  onChange: (changes: Partial<PromoRuleDraft>) => void;
  onRemove: () => void;
}) {
  const { rule } = props;
  const [query, setQuery] = useState("");
  const [found, setFound] = useState<CatalogRow[]>([]);
  const [names, setNames] = useState<Record<string, string>>({});
  useEffect(() => {
    if (!query.trim()) return setFound([]);
    core
      .loadCatalog({ includeDeleted: null, kind: null, brandId: null, categoryId: null, status: null, query, limit: 6, sort: null, filters: null })
      .then(setFound, () => setFound([]));
  }, [query]);
  useEffect(() => {
    Promise.all(rule.itemIds.map((id) => core.loadCatalogRow(id))).then((rows) =>
      setNames(Object.fromEntries(rows.filter(Boolean).map((r) => [r!.id, r!.name]))),
    );
  }, [rule.itemIds.join(",")]);
  const n = props.index + 1;
  return (
    <div class="rule-row">
      <div class="rule-head">
        <select
          aria-label={`Cakupan ${n}`}
          value={rule.scope}
          onChange={(e) => props.onChange({ scope: e.currentTarget.value, itemIds: [], categoryId: null, brandId: null })}
        >
          <option value="KATEGORI">Kategori & merek</option>
          <option value="ITEMS">Barang tertentu</option>
        </select>
        {props.bundle && (
          <input
            aria-label={`Jumlah unit slot ${n}`}
            class="num"
            inputMode="numeric"
            value={rule.minQty === null ? "" : String(rule.minQty)}
            onInput={(e) => props.onChange({ minQty: parseNumber(e.currentTarget.value) })}
          />
        )}
        {props.freeMode && (
          <label class="switch">
            <input type="checkbox" checked={rule.isFree} onChange={(e) => props.onChange({ isFree: e.currentTarget.checked })} /> Gratis
          </label>
        )}
        <Button variant="ghost" aria-label={`Hapus cakupan ${n}`} onClick={props.onRemove}>
          ✕
        </Button>
      </div>
      {rule.scope === "KATEGORI" ? (
        <div class="two">
          <select aria-label={`Kategori ${n}`} value={rule.categoryId ?? ""} onChange={(e) => props.onChange({ categoryId: e.currentTarget.value || null })}>
            <option value="">Semua kategori</option>
            {props.categories.map((c) => (
              <option value={c.id}>{c.name}</option>
            ))}
          </select>
          <select aria-label={`Merek ${n}`} value={rule.brandId ?? ""} onChange={(e) => props.onChange({ brandId: e.currentTarget.value || null })}>
            <option value="">Semua merek</option>
            {props.brands
              .filter((b) => !rule.categoryId || b.categoryId === rule.categoryId)
              .map((b) => (
                <option value={b.id}>{b.name}</option>
              ))}
          </select>
        </div>
      ) : (
        <div class="rule-items">
          <div class="chips">
            {rule.itemIds.map((id) => (
              <button type="button" class="chip-button on" onClick={() => props.onChange({ itemIds: rule.itemIds.filter((x) => x !== id) })}>
                {names[id] ?? "…"} ✕
              </button>
            ))}
          </div>
          <input type="search" aria-label={`Cari barang cakupan ${n}`} placeholder="Cari barang" value={query} onInput={(e) => setQuery(e.currentTarget.value)} />
          {found.length > 0 && (
            <ul class="picker static">
              {found.map((row) => (
                <li>
                  <button
                    type="button"
                    onClick={() => {
                      if (!rule.itemIds.includes(row.id)) props.onChange({ itemIds: [...rule.itemIds, row.id] });
                      setQuery("");
                    }}
                  >
                    {row.name}
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
