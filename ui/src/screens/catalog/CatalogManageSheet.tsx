// "Kelola": categories and their brands — add, rename and delete.
import { useState } from "preact/hooks";
import { Button, Sheet, errorText, toast } from "../../components/ui";
import { type SessionState, core } from "../../lib/core";
import { useLive } from "../../lib/catalog";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

export function CatalogManageSheet(props: { session: SessionState; onClose: () => void }) {
  const online = useOnline();
  const categories = useLive(() => core.loadCategories(), []);
  const brands = useLive(() => core.loadBrands(), []);
  const [newCategory, setNewCategory] = useState("");
  const [newBrand, setNewBrand] = useState<Record<string, string>>({});
  const [editing, setEditing] = useState<{ kind: "category" | "brand"; id: string; name: string } | null>(null);
  const [problem, setProblem] = useState<string | null>(null);

  async function run(action: () => Promise<unknown>, done: string) {
    setProblem(null);
    try {
      await action();
      toast(done);
      return true;
    } catch (e) {
      setProblem(errorText(e));
      return false;
    }
  }

  const offline = online ? undefined : PERLU_KONEKSI;
  return (
    <Sheet title="Kategori & Merek" subtitle="Setiap merek ada di satu kategori; kategori barang mengikuti mereknya." onClose={props.onClose}>
      {problem && <p class="form-error" role="alert">{problem}</p>}
      <form class="inline-add" onSubmit={async (e) => {
        e.preventDefault();
        if (await run(() => core.createCategory(newCategory), "Kategori ditambahkan")) setNewCategory("");
      }}>
        <input aria-label="Kategori baru" placeholder="Kategori baru" value={newCategory}
          onInput={(e) => setNewCategory((e.target as HTMLInputElement).value)} />
        <Button type="submit" disabled={!online || !newCategory.trim()} title={offline}>Tambah</Button>
      </form>
      <ul class="manage-list">
        {(categories.value ?? []).map((category) => (
          <li key={category.id}>
            <div class="manage-row">
              {editing?.kind === "category" && editing.id === category.id ? (
                <form class="inline-add" onSubmit={async (e) => {
                  e.preventDefault();
                  if (await run(() => core.renameCategory(category.id, editing.name), "Kategori diubah")) setEditing(null);
                }}>
                  <input aria-label="Nama kategori" value={editing.name} autoFocus
                    onInput={(e) => setEditing({ ...editing, name: (e.target as HTMLInputElement).value })} />
                  <Button type="submit" variant="primary">Simpan</Button>
                  <Button onClick={() => setEditing(null)}>Batal</Button>
                </form>
              ) : (
                <>
                  <strong>{category.name}</strong>
                  <span class="actions">
                    <Button variant="ghost" disabled={!online} title={offline}
                      onClick={() => setEditing({ kind: "category", id: category.id, name: category.name })}>Ubah</Button>
                    <Button variant="ghost" disabled={!online} title={offline}
                      onClick={() => run(() => core.deleteCategory(category.id), "Kategori dihapus")}>Hapus</Button>
                  </span>
                </>
              )}
            </div>
            <ul class="manage-sublist">
              {(brands.value ?? []).filter((b) => b.categoryId === category.id).map((brand) => (
                <li key={brand.id} class="manage-row">
                  {editing?.kind === "brand" && editing.id === brand.id ? (
                    <form class="inline-add" onSubmit={async (e) => {
                      e.preventDefault();
                      if (await run(() => core.updateBrand(brand.id, { name: editing.name }), "Merek diubah")) setEditing(null);
                    }}>
                      <input aria-label="Nama merek" value={editing.name} autoFocus
                        onInput={(e) => setEditing({ ...editing, name: (e.target as HTMLInputElement).value })} />
                      <Button type="submit" variant="primary">Simpan</Button>
                      <Button onClick={() => setEditing(null)}>Batal</Button>
                    </form>
                  ) : (
                    <>
                      <span>{brand.name} <span class="muted small">· {brand.itemCount} barang</span></span>
                      <span class="actions">
                        <Button variant="ghost" disabled={!online} title={offline}
                          onClick={() => setEditing({ kind: "brand", id: brand.id, name: brand.name })}>Ubah</Button>
                        <Button variant="ghost" disabled={!online} title={offline}
                          onClick={() => run(() => core.deleteBrand(brand.id), "Merek dihapus")}>Hapus</Button>
                      </span>
                    </>
                  )}
                </li>
              ))}
              <li>
                <form class="inline-add" onSubmit={async (e) => {
                  e.preventDefault();
                  const name = newBrand[category.id] ?? "";
                  if (await run(() => core.createBrand(category.id, name), "Merek ditambahkan"))
                    setNewBrand({ ...newBrand, [category.id]: "" });
                }}>
                  <input aria-label={`Merek baru di ${category.name}`} placeholder="Merek baru"
                    value={newBrand[category.id] ?? ""}
                    onInput={(e) => setNewBrand({ ...newBrand, [category.id]: (e.target as HTMLInputElement).value })} />
                  <Button type="submit" disabled={!online || !(newBrand[category.id] ?? "").trim()} title={offline}>
                    Tambah merek
                  </Button>
                </form>
              </li>
            </ul>
          </li>
        ))}
      </ul>
      {categories.value && categories.value.length === 0 && <p class="muted">Belum ada kategori.</p>}
    </Sheet>
  );
}
