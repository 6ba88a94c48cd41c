// The item form: kind, name, category and brand, code, reorder point and the sale units with their
// barcodes. New items and edits are sent to the service and show once the device has pulled them.
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, Sheet, TextField, errorText, toast, usePageTitle } from "../../components/ui";
import { type CatalogRow, type SessionState, type UnitDraft, core } from "../../lib/core";
import { useCoreValue, useLive } from "../../lib/catalog";
import { useUploadPercent } from "../../lib/uploads";
import { Link, navigate } from "../../lib/router";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";
import { CatalogManageSheet } from "./CatalogManageSheet";
import { KomposisiSection } from "./KomposisiSection";
import { PhotosSection, type PhotoEntry, photoInputs, photosChanged, photosOf } from "./PhotosSection";
import { PilihanSection } from "./PilihanSection";
import { StockSection } from "../stock/StockSection";
import { parseNumber } from "../../lib/numbers";

const KINDS: { kind: string; label: string; text: string }[] = [
  {
    kind: "BARANG",
    label: "Barang",
    text: "Barang biasa — dibeli, disimpan di rak, dijual apa adanya, dan bisa dipakai sebagai bahan komposisi.",
  },
  {
    kind: "JASA",
    label: "Jasa",
    text: "Dijual tapi stoknya tidak dihitung — servis, cetak foto, ongkos kirim, atau barang yang tidak distok. Tidak bisa menjadi bahan komposisi; kalau perlu memotong stok bahan, isi Komposisi-nya.",
  },
  {
    kind: "BAHAN",
    label: "Bahan",
    text: "Bahan dihitung di rak tetapi tidak dijual langsung — hanya dipakai lewat komposisi. Kalau pelanggan juga membelinya satuan, jadikan Barang.",
  },
];
const NEW_BRAND = "__baru__";

type UnitLine = { id: string | null; name: string; packSize: string; sellPrice: string; barcode: string };
type FormValues = {
  kind: string;
  name: string;
  categoryId: string;
  brandChoice: string;
  brandName: string;
  code: string;
  reorderPoint: string;
  units: UnitLine[];
};

// "Modal … · untung … per … · …% dari modal" under a unit, when the cost is known.
function MarginLine(props: { baseCost: number | null; unit: UnitLine }) {

  const pack = parseNumber(props.unit.packSize) ?? NaN;
  const price = parseNumber(props.unit.sellPrice) ?? NaN;
  const usable = props.baseCost !== null && Number.isFinite(price) && Number.isInteger(pack) && pack >= 1;
  const line = useCoreValue(
    () => (usable ? core.unitMarginLine(props.baseCost as number, pack, Math.round(price), props.unit.name || "satuan") : null),
    [props.baseCost, props.unit.packSize, props.unit.sellPrice, props.unit.name],
  );
  if (!usable || !line) return null;
  return <div class="muted small margin-line">{line}</div>;
}
const blankUnit = (name = "", packSize = "1"): UnitLine => ({ id: null, name, packSize, sellPrice: "", barcode: "" });
const EMPTY_FORM = {
  kind: "BARANG",
  name: "",
  categoryId: "",
  brandChoice: "",
  brandName: "",
  code: "",
  reorderPoint: "",
  units: [blankUnit("pcs")],
};

export function ItemFormPage(props: { session: SessionState; itemId: string | null }) {
  const editing = props.itemId !== null;
  usePageTitle(editing ? "Ubah Barang" : "Tambah Barang");
  const online = useOnline();
  const [loaded, setLoaded] = useState<CatalogRow | null>(null);
  const [missing, setMissing] = useState(false);
  const [kind, setKind] = useState("BARANG");
  const [name, setName] = useState("");
  const [categoryId, setCategoryId] = useState("");
  const [brandChoice, setBrandChoice] = useState("");
  const [brandName, setBrandName] = useState("");
  const [code, setCode] = useState("");
  const [reorderPoint, setReorderPoint] = useState("");
  const [units, setUnits] = useState<UnitLine[]>([blankUnit("pcs")]);
  const [openingQty, setOpeningQty] = useState("");
  const [openingCost, setOpeningCost] = useState("");
  // The opening layer of an item nothing has been sold from yet: its cost may still change here.
  const [openingLayer, setOpeningLayer] = useState<{ id: string; unitCost: number } | null>(null);
  const [layerCost, setLayerCost] = useState("");
  const [photos, setPhotos] = useState<PhotoEntry[]>([]);
  const [problem, setProblem] = useState<{ field: string; message: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const uploadPercent = useUploadPercent("item-image", busy);
  const [askBarcode, setAskBarcode] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [managing, setManaging] = useState(false);
  const [restored, setRestored] = useState(false);
  const [draftReady, setDraftReady] = useState(false);
  const draftKey = props.itemId ? `barang:edit:${props.itemId}` : "barang:new";
  // The form as it was opened: a draft is kept only once something differs from it.
  const [opened, setOpened] = useState<string>(() => JSON.stringify(EMPTY_FORM));
  const categories = useLive(() => core.loadCategories(), []);
  // The stored row as it changes (recipe, groups), while the fields above keep what is being typed.
  const liveRow = useLive(() => (props.itemId ? core.loadCatalogRow(props.itemId) : Promise.resolve(null)), [props.itemId]).value;
  // Margins are figured on the item's cost, or for a new item on the opening stock's cost.
  const typedCost = parseNumber(openingCost);
  const marginCost: number | null =
    (liveRow ?? loaded)?.effectiveCost ?? (!props.itemId && typedCost !== null && typedCost > 0 ? typedCost : null);
  const [margins, setMargins] = useState<Record<number, string>>({});
  const brands = useLive(() => core.loadBrands(), []);

  function apply(values: FormValues) {
    setKind(values.kind);
    setName(values.name);
    setCategoryId(values.categoryId);
    setBrandChoice(values.brandChoice);
    setBrandName(values.brandName);
    setCode(values.code);
    setReorderPoint(values.reorderPoint);
    setUnits(values.units);
  }

  // What was being typed comes back after the program was closed, unless the item changed since.
  async function restoreDraft(base: string | null) {
    try {
      const draft = await core.getFormDraft(draftKey);
      if (draft && (draft.base ?? null) === base) {
        apply(draft.value as FormValues);
        setRestored(true);
      } else if (draft) {
        await core.clearFormDraft(draftKey);
      }
    } catch {
      // no draft to restore
    }
    setDraftReady(true);
  }

  useEffect(() => {
    if (!draftReady) return;
    const values: FormValues = { kind, name, categoryId, brandChoice, brandName, code, reorderPoint, units };
    const timer = window.setTimeout(() => {
      const same = JSON.stringify(values) === opened;
      (same ? core.clearFormDraft(draftKey) : core.setFormDraft(draftKey, values, loaded?.item.updatedAt ?? null)).catch(
        () => undefined,
      );
    }, 400);
    return () => window.clearTimeout(timer);
  }, [draftReady, kind, name, categoryId, brandChoice, brandName, code, reorderPoint, units]);

  async function discardDraft() {
    await core.clearFormDraft(draftKey).catch(() => undefined);
    setRestored(false);
    if (loaded) fillFrom(loaded);
    else apply(EMPTY_FORM);
  }

  function fillFrom(row: CatalogRow) {
    const values: FormValues = {
      kind: row.kind,
      name: row.name,
      categoryId: row.categoryId ?? "",
      brandChoice: row.item.brandId,
      brandName: "",
      code: row.code ?? "",
      reorderPoint: row.item.reorderPoint === null ? "" : String(row.item.reorderPoint),
      units: row.units.map((u) => ({
        id: u.id,
        name: u.name,
        packSize: String(u.packSize),
        sellPrice: String(u.sellPrice),
        barcode: u.barcode ?? "",
      })),
    };
    setOpened(JSON.stringify(values));
    apply(values);
  }

  useEffect(() => {
    if (!props.itemId) {
      restoreDraft(null);
      return;
    }
    core.loadCatalogRow(props.itemId).then((row) => {
      if (!row || row.deleted) return setMissing(true);
      setLoaded(row);
      fillFrom(row);
      setPhotos(photosOf(row.item.images));
      core
        .loadItemMovements(row.id)
        .then((rows) => core.editableOpeningLayer(rows))
        .then((layer) => {
          const found = layer as { id: string; unitCost: number } | null;
          setOpeningLayer(found);
          if (found) setLayerCost(String(found.unitCost));
        })
        .catch(() => undefined);
      restoreDraft(row.item.updatedAt);
    });
  }, [props.itemId]);

  const brandsOfCategory = (brands.value ?? []).filter((b) => b.categoryId === categoryId);
  useEffect(() => {
    // A brand that is not in the chosen category does not stay chosen.
    if (brandChoice && brandChoice !== NEW_BRAND && brands.value && !brandsOfCategory.some((b) => b.id === brandChoice))
      setBrandChoice("");
  }, [categoryId, brands.value]);

  function setUnit(index: number, change: Partial<UnitLine>) {
    // Built on the latest lines: a price filled in from a margin arrives after other typing.
    setUnits((current) => current.map((u, i) => (i === index ? { ...u, ...change } : u)));
    if (problem?.field === "units") setProblem(null);
  }
  // A field's complaint goes away as soon as it is edited.
  const edited = (field: string) => problem?.field === field && setProblem(null);

  async function mintBarcode(index: number) {
    try {
      const code = await core.generateInternalBarcode(units.map((u) => u.barcode).filter(Boolean));
      setUnit(index, { barcode: code });
    } catch (e) {
      toast(errorText(e));
    }
  }

  async function check(): Promise<{ units: UnitDraft[] } | null> {
    if (!name.trim()) return setProblem({ field: "name", message: "Nama barang wajib diisi." }), null;
    if (!categoryId)
      return setProblem({ field: "category", message: "Pilih kategori — kelola daftarnya lewat tombol Kelola." }), null;
    if (!brandChoice || (brandChoice === NEW_BRAND && !brandName.trim()))
      return setProblem({ field: "brand", message: "Pilih merek, atau ketik nama merek baru di kotaknya." }), null;
    const drafts: UnitDraft[] = units.map((u) => ({
      id: u.id,
      name: u.name,
      packSize: u.packSize,
      sellPrice: u.sellPrice,
      barcode: u.barcode || null,
    }));
    const checked = await core.validateUnits(drafts, kind !== "BAHAN");
    if (checked.error) return setProblem({ field: "units", message: checked.error }), null;
    return { units: drafts };
  }

  async function save(skipBarcodeQuestion = false, withUnits?: UnitLine[]) {
    setProblem(null);
    const lines = withUnits ?? units;
    if (withUnits) setUnits(withUnits);
    const ok = await check();
    if (!ok) return;
    if (kind === "BARANG" && !skipBarcodeQuestion && lines.every((u) => !u.barcode.trim())) return setAskBarcode(true);
    setBusy(true);
    try {
      // Typed figures go to the checks in plain digits ("15.000" is fifteen thousand); text that is no
      // number goes as typed, so the checks name the field.
      const plain = (text: string) => {
        const value = parseNumber(text);
        return value === null ? text : String(value);
      };
      const drafts = lines.map((u) => ({ id: u.id, name: u.name, packSize: plain(u.packSize), sellPrice: plain(u.sellPrice), barcode: u.barcode || null }));
      const accepted = await core.validateUnits(drafts, kind !== "BAHAN");
      let brandId = brandChoice;
      if (brandChoice === NEW_BRAND) brandId = (await core.createBrand(categoryId, brandName.trim())).id;
      const body = {
        kind,
        brandId,
        name: name.trim(),
        code: code.trim() || null,
        reorderPoint: kind === "JASA" || reorderPoint.trim() === "" ? null : parseNumber(reorderPoint),
        units: accepted.units,
      };
      let openingFailure: string | null = null;
      let itemId = props.itemId;
      if (editing && props.itemId) {
        if (openingLayer && layerCost.trim() !== String(openingLayer.unitCost)) {
          const cost = parseNumber(layerCost);
          if (cost === null || cost < 0) {
            setProblem({ field: "layerCost", message: "Isi harga modal per satuan dasar." });
            return;
          }
          await core.updateLayerCost(openingLayer.id, Math.round(cost));
        }
        await core.updateItem(props.itemId, body);
      } else {
        const created = await core.createItem(body);
        itemId = created.id;
        const qty = parseNumber(openingQty);
        if (kind !== "JASA" && qty !== null && qty !== 0) {
          const cost = parseNumber(openingCost);
          try {
            await core.recordStockMovement(created.id, "KOREKSI", {
              delta: qty,
              qty: 0,
              unitCost: cost !== null ? Math.max(0, Math.round(cost)) : 0,
              reason: "Stok awal",
              note: null,
            });
          } catch (e) {
            openingFailure = `${body.name} sudah dibuat, tapi stok awalnya gagal dicatat (${errorText(e)}). Catat lewat Koreksi Stok.`;
          }
        }
      }
      // The item is saved; its photos follow, and a failure there keeps the item.
      let photoFailure: string | null = null;
      if (itemId && photosChanged(photos, loaded?.item.images ?? [])) {
        try {
          await core.saveItemPhotos(itemId, photoInputs(photos));
        } catch (e) {
          photoFailure = await core.itemPhotosFailedText(errorText(e) || null);
        }
      }
      setDraftReady(false);
      await core.clearFormDraft(draftKey).catch(() => undefined);
      toast(photoFailure ?? openingFailure ?? (editing ? "Barang disimpan" : `${body.name} ditambahkan`));
      navigate("/barang");
    } catch (e) {
      setProblem({ field: "form", message: errorText(e) || (editing ? "Barang gagal disimpan." : "Barang gagal dibuat.") });
    } finally {
      setBusy(false);
    }
  }

  async function mintForBase() {
    setAskBarcode(false);
    const index = units.findIndex((u) => u.packSize.trim() === "1");
    const at = index < 0 ? 0 : index;
    try {
      const code = await core.generateInternalBarcode(units.map((u) => u.barcode).filter(Boolean));
      await save(true, units.map((u, i) => (i === at ? { ...u, barcode: code } : u)));
    } catch (e) {
      setProblem({ field: "form", message: errorText(e) });
    }
  }

  async function remove() {
    setConfirmDelete(false);
    try {
      if (props.itemId) await core.deleteItem(props.itemId);
      toast("Barang dihapus");
      navigate("/barang");
    } catch (e) {
      toast(errorText(e) || "Barang gagal dihapus");
    }
  }

  if (missing)
    return (
      <div class="page">
        <p>Barang ini tidak ada (lagi) di perangkat ini.</p>
        <Link href="/barang">Kembali ke Barang</Link>
      </div>
    );
  if (editing && !loaded) return <p class="muted">Memuat…</p>;
  const offline = online ? undefined : PERLU_KONEKSI;
  const baseName = units.find((u) => u.packSize.trim() === "1")?.name || "dasar";
  return (
    <div class="page item-form">
    <form onSubmit={(e) => (e.preventDefault(), save())}>
      <header class="page-head">
        <div>
          <Link href="/barang">← Barang</Link>
          <h1>{editing ? loaded?.name : "Tambah Barang"}</h1>
        </div>
      </header>
      <FormError message={problem?.field === "form" ? problem.message : null} />
      {restored && (
        <p class="draft-note">
          Isian terakhir dipulihkan ·{" "}
          <button type="button" class="link" onClick={discardDraft}>
            Kosongkan
          </button>
        </p>
      )}

      <section class="card form-section">
        <div class="kind-picker" role="radiogroup" aria-label="Jenis">
          {KINDS.map((k) => (
            <button type="button" role="radio" aria-checked={kind === k.kind} class={kind === k.kind ? "kind active" : "kind"}
              onClick={() => setKind(k.kind)}>
              {k.label}
            </button>
          ))}
        </div>
        <p class="muted">{KINDS.find((k) => k.kind === kind)?.text}</p>
        <TextField label="Nama barang" value={name} onInput={(v) => (setName(v), edited("name"))} autoFocus={!editing}
          error={problem?.field === "name" ? problem.message : null} />
        <div class="field-row">
          <div class="field">
            <label for="kategori">Kategori</label>
            <div class="with-button">
              <select id="kategori" value={categoryId} aria-invalid={problem?.field === "category" || undefined}
                onChange={(e) => (setCategoryId((e.target as HTMLSelectElement).value), edited("category"))}>
                <option value="">Pilih kategori</option>
                {(categories.value ?? []).map((c) => (
                  <option value={c.id}>{c.name}</option>
                ))}
              </select>
              <Button onClick={() => setManaging(true)}>Kelola</Button>
            </div>
            {problem?.field === "category" && <span class="error-line" role="alert">{problem.message}</span>}
          </div>
          <div class="field">
            <label for="merek">Merek</label>
            <select id="merek" value={brandChoice} disabled={!categoryId} aria-invalid={problem?.field === "brand" || undefined}
              onChange={(e) => {
                const value = (e.target as HTMLSelectElement).value;
                setBrandChoice(value);
                edited("brand");
                if (value === NEW_BRAND && brandsOfCategory.length === 0) setBrandName("Umum");
              }}>
              <option value="">Pilih merek</option>
              {brandsOfCategory.map((b) => (
                <option value={b.id}>{b.name}</option>
              ))}
              <option value={NEW_BRAND}>+ Merek baru…</option>
            </select>
            {brandChoice === NEW_BRAND && (
              <input aria-label="Nama merek baru" placeholder="Nama merek baru" value={brandName}
                onInput={(e) => setBrandName((e.target as HTMLInputElement).value)} />
            )}
            {categoryId && brandsOfCategory.length === 0 && brandChoice !== NEW_BRAND && (
              <button type="button" class="link" onClick={() => (setBrandChoice(NEW_BRAND), setBrandName("Umum"))}>
                Kategori ini belum punya merek — buat merek “Umum”
              </button>
            )}
            {problem?.field === "brand" && <span class="error-line" role="alert">{problem.message}</span>}
          </div>
        </div>
        <div class="field-row">
          <TextField label="Kode barang (opsional)" value={code} onInput={setCode}
            hint="Kode toko sendiri, bukan barcode." />
          {kind !== "JASA" && (
            <TextField label="Titik pesan ulang" value={reorderPoint} onInput={setReorderPoint}
              hint={`Kosong berarti 5 ${baseName}.`} />
          )}
        </div>
      </section>

      {!editing && kind !== "JASA" && (
        <section class="card form-section">
          <h2>Stok awal</h2>
          <div class="field-row">
            <TextField label={`Stok awal (${baseName})`} value={openingQty} onInput={setOpeningQty}
              hint="Boleh dikosongkan; stok bisa dicatat nanti lewat Koreksi Stok." />
            <TextField label="Harga modal per satuan dasar" value={openingCost} onInput={setOpeningCost}
              hint="Dipakai HPP saat stok awal ini terjual." />
          </div>
        </section>
      )}

      {editing && openingLayer && (
        <section class="card form-section">
          <TextField label="Harga modal stok awal" value={layerCost} onInput={(v) => (setLayerCost(v), edited("layerCost"))}
            hint="Harga modal stok awal. Hanya bisa diubah selama belum ada penjualan."
            error={problem?.field === "layerCost" ? problem.message : null} />
        </section>
      )}

      <PhotosSection photos={photos} onChange={setPhotos} disabled={offline} />

      <section class="card form-section">
        <h2>Satuan</h2>
        <p class="muted">Satuan dasar berisi 1. Satuan yang lebih besar (lusin, dus) berisi sekian satuan dasar.</p>
        <table class="units-table">
          <thead>
            <tr>
              <th class="col-name">Nama satuan</th>
              <th class="num col-pack">Isi</th>
              <th class="num col-price">Harga jual</th>
              {marginCost !== null && <th class="num col-margin">Margin %</th>}
              <th>Barcode</th>
              <th class="col-remove" aria-label="Hapus" />
            </tr>
          </thead>
          <tbody>
            {units.map((u, i) => (
              <tr>
                <td><input aria-label={`Nama satuan ${i + 1}`} value={u.name} onInput={(e) => setUnit(i, { name: (e.target as HTMLInputElement).value })} /></td>
                <td><input class="num" inputMode="numeric" aria-label={`Isi satuan ${i + 1}`} value={u.packSize}
                  onInput={(e) => setUnit(i, { packSize: (e.target as HTMLInputElement).value })} /></td>
                <td><input class="num" inputMode="numeric" aria-label={`Harga jual satuan ${i + 1}`} value={u.sellPrice}
                  onInput={(e) => {
                    setUnit(i, { sellPrice: (e.target as HTMLInputElement).value });
                    setMargins((m) => ({ ...m, [i]: "" }));  // a price typed by hand is no longer that margin
                  }} />
                  <MarginLine baseCost={marginCost} unit={u} /></td>
                {marginCost !== null && (
                  <td><input class="num" inputMode="decimal" aria-label={`Margin satuan ${i + 1}`} placeholder="%"
                    value={margins[i] ?? ""}
                    onInput={(e) => {
                      const text = (e.target as HTMLInputElement).value;
                      setMargins((m) => ({ ...m, [i]: text }));
                      const percent = parseNumber(text);
                      const pack = parseNumber(u.packSize);
                      if (percent === null || pack === null || !Number.isInteger(pack) || pack < 1) return;
                      core.priceForMargin(marginCost, pack, percent).then((price) => {
                        if (price !== null) setUnit(i, { sellPrice: String(price) });
                      });
                    }} /></td>
                )}
                <td class="with-button">
                  <input aria-label={`Barcode satuan ${i + 1}`} value={u.barcode}
                    onInput={(e) => setUnit(i, { barcode: (e.target as HTMLInputElement).value })} />
                  {!u.barcode && <Button onClick={() => mintBarcode(i)}>Buat</Button>}
                </td>
                <td>
                  {units.length > 1 && (
                    <Button variant="ghost" aria-label={`Hapus satuan ${i + 1}`} onClick={() => {
                      setUnits(units.filter((_, j) => j !== i));
                      setMargins({});
                    }}>✕</Button>
                  )}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
        <div>
          <Button onClick={() => setUnits([...units, blankUnit("", "")])}>+ Tambah satuan</Button>
        </div>
        {problem?.field === "units" && <p class="error-line" role="alert">{problem.message}</p>}
      </section>

      <div class="form-actions">
        {editing && (
          <Button disabled={!online} title={offline} onClick={() => setConfirmDelete(true)}>
            Hapus
          </Button>
        )}
        <span class="spacer" />
        <Button onClick={() => navigate("/barang")}>Batal</Button>
        <Button type="submit" variant="primary" busy={busy} disabled={busy || !online} title={offline}>
          {busy ? (uploadPercent !== null ? `Mengunggah foto… ${uploadPercent}%` : "Menyimpan…") : "Simpan"}
        </Button>
      </div>
    </form>

      {editing && loaded && (liveRow ?? loaded).tracked && !(liveRow ?? loaded).isKomposit && (
        <StockSection row={liveRow ?? loaded} session={props.session} />
      )}
      {editing && loaded && <KomposisiSection row={liveRow ?? loaded} />}
      {editing && loaded && <PilihanSection row={liveRow ?? loaded} />}


      {askBarcode && (
        <Sheet title="Belum ada barcode" onClose={() => setAskBarcode(false)}>
          <p>
            Barang tanpa barcode tidak bisa di-scan di kasir dan tidak bisa dicetak labelnya. Buat barcode otomatis untuk
            satuan {baseName}?
          </p>
          <div class="actions">
            <Button variant="primary" onClick={mintForBase}>Buat barcode</Button>
            <Button onClick={() => (setAskBarcode(false), save(true))}>Simpan saja</Button>
          </div>
        </Sheet>
      )}
      {confirmDelete && (
        <Sheet title={`Hapus ${loaded?.name}?`} onClose={() => setConfirmDelete(false)}>
          <p>
            Barang ini akan dihapus dari katalog beserta seluruh satuannya. Riwayat penjualan dan pergerakan stok yang
            sudah tercatat tetap tersimpan.
          </p>
          <div class="actions">
            <Button variant="primary" onClick={remove}>Hapus</Button>
            <Button onClick={() => setConfirmDelete(false)}>Batal</Button>
          </div>
        </Sheet>
      )}
      {managing && <CatalogManageSheet session={props.session} onClose={() => setManaging(false)} />}
    </div>
  );
}
