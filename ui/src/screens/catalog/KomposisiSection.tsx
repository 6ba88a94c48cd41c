// "Komposisi" on the item form: the ingredients one unit sold takes from the shelf.
import { useEffect, useState } from "preact/hooks";
import { Button, errorText, toast } from "../../components/ui";
import { type CatalogRow, core } from "../../lib/core";
import { formatQty, formatRupiah, useLive } from "../../lib/catalog";
import { useOnline } from "../../lib/session";

type Line = { ingredientId: string; qty: string; unitId: string };

export const KOMPOSISI_OFFLINE =
  "PERLU KONEKSI — komposisi menentukan stok setiap penjualan berikutnya, jadi hanya bisa diubah saat online.";

export function KomposisiSection(props: { row: CatalogRow }) {
  const online = useOnline();
  const [lines, setLines] = useState<Line[]>([]);
  const [withBarang, setWithBarang] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const catalog = useLive(() => core.loadCatalog(null), []);

  useEffect(() => {
    setLines(props.row.recipe.map((l) => ({ ingredientId: l.ingredientId, qty: String(l.qty), unitId: l.unitId })));
  }, [props.row.id, props.row.recipe.length]);

  const rows = catalog.value ?? [];
  // Ingredients: other live items that are not services and have no recipe of their own.
  const candidates = rows.filter(
    (r) => r.id !== props.row.id && !r.deleted && r.kind !== "JASA" && r.recipe.length === 0 &&
      (withBarang || r.kind === "BAHAN" || lines.some((l) => l.ingredientId === r.id)),
  );
  const byId = new Map(rows.map((r) => [r.id, r]));

  function change(index: number, next: Partial<Line>) {
    setProblem(null);
    setLines(lines.map((l, i) => (i === index ? { ...l, ...next } : l)));
  }

  async function save() {
    setBusy(true);
    setProblem(null);
    try {
      await core.saveKomposisi(
        props.row.id,
        lines.map((l) => ({ ingredientId: l.ingredientId || null, unitId: l.unitId || null, qty: l.qty })),
      );
      toast("Komposisi disimpan");
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <section class="card form-section">
      <h2>Komposisi</h2>
      <p class="muted">
        Bahan yang terpakai setiap 1 {props.row.baseUnit?.name ?? "satuan"} terjual. Barang berkomposisi tidak punya stok
        sendiri; yang bisa dibuat dihitung dari stok bahannya.
      </p>
      {props.row.isKomposit && (
        <p>
          {props.row.makeable !== null && <>Bisa dibuat <strong>{formatQty(props.row.makeable)}</strong> · </>}
          {props.row.recipeCost !== null && <>modal bahan <strong class="money">{formatRupiah(props.row.recipeCost)}</strong></>}
        </p>
      )}
      <label class="switch">
        <input type="checkbox" checked={withBarang} onChange={() => setWithBarang(!withBarang)} /> Tampilkan Barang juga
      </label>
      <table class="units-table">
        <thead>
          <tr>
            <th>Bahan</th>
            <th class="num col-pack">Jumlah</th>
            <th class="col-price">Satuan</th>
            <th class="col-remove" aria-label="Hapus" />
          </tr>
        </thead>
        <tbody>
          {lines.map((line, i) => {
            const ingredient = byId.get(line.ingredientId);
            return (
              <tr>
                <td>
                  <select aria-label={`Bahan ke-${i + 1}`} value={line.ingredientId}
                    onChange={(e) => {
                      const id = (e.target as HTMLSelectElement).value;
                      change(i, { ingredientId: id, unitId: byId.get(id)?.baseUnit?.id ?? "" });
                    }}>
                    <option value="">Pilih bahan</option>
                    {candidates.map((c) => (
                      <option value={c.id}>{c.name}</option>
                    ))}
                  </select>
                </td>
                <td>
                  <input class="num" inputMode="decimal" aria-label={`Jumlah bahan ke-${i + 1}`} value={line.qty}
                    onInput={(e) => change(i, { qty: (e.target as HTMLInputElement).value })} />
                </td>
                <td>
                  <select aria-label={`Satuan bahan ke-${i + 1}`} value={line.unitId}
                    onChange={(e) => change(i, { unitId: (e.target as HTMLSelectElement).value })}>
                    <option value="">—</option>
                    {(ingredient?.units ?? []).map((u) => (
                      <option value={u.id}>{u.name}</option>
                    ))}
                  </select>
                </td>
                <td>
                  <Button variant="ghost" aria-label={`Hapus bahan ke-${i + 1}`}
                    onClick={() => setLines(lines.filter((_, j) => j !== i))}>✕</Button>
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div class="actions">
        <Button disabled={lines.length >= 40} title={lines.length >= 40 ? "Maksimal 40 bahan" : undefined}
          onClick={() => setLines([...lines, { ingredientId: "", qty: "1", unitId: "" }])}>
          + Tambah bahan
        </Button>
        <Button variant="primary" busy={busy} disabled={busy || !online} title={online ? undefined : KOMPOSISI_OFFLINE}
          onClick={save}>
          {busy ? "Menyimpan…" : "Simpan Komposisi"}
        </Button>
      </div>
      {!online && <p class="muted small">{KOMPOSISI_OFFLINE}</p>}
      {problem && <p class="error-line" role="alert">{problem}</p>}
    </section>
  );
}
