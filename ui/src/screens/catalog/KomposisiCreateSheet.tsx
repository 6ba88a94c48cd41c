// "Buat Komposisi": a composite in one step — kind, name, category and brand, one base unit and its
// price — then its recipe on the item page.
import { useState } from "preact/hooks";
import { Button, Sheet, TextField, errorText } from "../../components/ui";
import { core } from "../../lib/core";
import { useLive } from "../../lib/catalog";
import { navigate } from "../../lib/router";

export function KomposisiCreateSheet(props: { onClose: () => void }) {
  const categories = useLive(() => core.loadCategories(), []);
  const brands = useLive(() => core.loadBrands(), []);
  const [kind, setKind] = useState("BARANG");
  const [name, setName] = useState("");
  const [categoryId, setCategoryId] = useState("");
  const [brandId, setBrandId] = useState("");
  const [unitName, setUnitName] = useState("pcs");
  const [price, setPrice] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const brandsOfCategory = (brands.value ?? []).filter((b) => b.categoryId === categoryId);

  async function create(event: Event) {
    event.preventDefault();
    setProblem(null);
    const draft = { kind, name, categoryId: categoryId || null, brandId: brandId || null, unitName, sellPrice: price };
    const refused = await core.komposisiDraftProblem(draft);
    if (refused) return setProblem(refused);
    setBusy(true);
    try {
      const created = await core.createKomposisi(draft);
      navigate(`/barang/${created.id}`);
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Sheet title="Buat Komposisi" subtitle="Barang yang dibuat dari bahan: stoknya dihitung dari bahan-bahannya." onClose={props.onClose}>
      <form class="form-section" onSubmit={create}>
        <div class="kind-picker" role="radiogroup" aria-label="Jenis">
          {[
            ["BARANG", "Barang"],
            ["JASA", "Jasa"],
          ].map(([value, label]) => (
            <button type="button" role="radio" aria-checked={kind === value} class={kind === value ? "kind active" : "kind"}
              onClick={() => setKind(value)}>
              {label}
            </button>
          ))}
        </div>
        <TextField label="Nama komposisi" value={name} onInput={setName} autoFocus />
        <div class="field-row">
          <div class="field">
            <label for="komposisi-kategori">Kategori</label>
            <select id="komposisi-kategori" value={categoryId}
              onChange={(e) => (setCategoryId((e.target as HTMLSelectElement).value), setBrandId(""))}>
              <option value="">Pilih kategori</option>
              {(categories.value ?? []).map((c) => (
                <option value={c.id}>{c.name}</option>
              ))}
            </select>
          </div>
          <div class="field">
            <label for="komposisi-merek">Merek</label>
            <select id="komposisi-merek" value={brandId} disabled={!categoryId}
              onChange={(e) => setBrandId((e.target as HTMLSelectElement).value)}>
              <option value="">Pilih merek</option>
              {brandsOfCategory.map((b) => (
                <option value={b.id}>{b.name}</option>
              ))}
            </select>
          </div>
        </div>
        <div class="field-row">
          <TextField label="Satuan dasar" value={unitName} onInput={setUnitName} />
          <TextField label="Harga jual" value={price} onInput={setPrice} />
        </div>
        {problem && <p class="error-line" role="alert">{problem}</p>}
        <div class="form-actions">
          <span class="spacer" />
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={busy}>
            {busy ? "Membuat…" : "Buat & isi komposisi"}
          </Button>
        </div>
      </form>
    </Sheet>
  );
}
