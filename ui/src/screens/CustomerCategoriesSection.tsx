// Pengaturan → Kategori Pelanggan: the groups a promotion can be bound to ("Pelajar", "Member").
import { useState } from "preact/hooks";
import { Button, ConfirmSheet, FormError, Sheet, TextField, toast, useFormSubmit } from "../components/ui";
import { core, type NamedRef } from "../lib/core";
import { useLive } from "../lib/catalog";
import { PERLU_KONEKSI, useOnline } from "../lib/session";

export function CustomerCategoriesSection() {
  const categories = useLive(() => core.loadCustomerCategories(), [], ["customerCategories"]);
  const online = useOnline();
  const [editing, setEditing] = useState<NamedRef | "new" | null>(null);
  const [removing, setRemoving] = useState<NamedRef | null>(null);
  const list = categories.value ?? [];
  return (
    <div class="accounts-section">
      <p class="muted">Promo khusus kategori langsung terpasang di kasir saat pelanggannya dipilih.</p>
      <p class="muted small">Kategori hanya bisa dihapus bila tidak ada pelanggan atau promo yang memakainya.</p>
      {!online && <p class="notice-line">{PERLU_KONEKSI}</p>}
      {categories.value && list.length === 0 && <p class="muted">Belum ada kategori.</p>}
      <ul class="bill-list">
        {list.map((category) => (
          <li>
            <div>
              <strong>{category.name}</strong>
            </div>
            <Button disabled={!online} onClick={() => setEditing(category)}>
              Ubah
            </Button>
            <Button class="btn-danger" disabled={!online} onClick={() => setRemoving(category)}>
              Hapus
            </Button>
          </li>
        ))}
      </ul>
      <Button variant="primary" disabled={!online} onClick={() => setEditing("new")}>
        Tambah Kategori
      </Button>
      {editing && <CategorySheet category={editing === "new" ? null : editing} onClose={() => setEditing(null)} />}
      {removing && (
        <ConfirmSheet
          title={`Hapus ${removing.name}?`}
          body="Kategori yang dihapus tidak bisa dipilih lagi."
          confirmLabel="Hapus"
          onConfirm={async () => {
            toast(await core.deleteCustomerCategory(removing.id));
            setRemoving(null);
          }}
          onClose={() => setRemoving(null)}
        />
      )}
    </div>
  );
}

function CategorySheet(props: { category: NamedRef | null; onClose: () => void }) {
  const [name, setName] = useState(props.category?.name ?? "");
  const { busy, error, submit } = useFormSubmit(async () => {
    toast(props.category ? await core.renameCustomerCategory(props.category.id, name) : await core.createCustomerCategory(name));
    props.onClose();
  });
  return (
    <Sheet title={props.category ? "Ubah kategori" : "Tambah kategori"} onClose={props.onClose}>
      <form onSubmit={submit} noValidate>
        <FormError message={error} />
        <TextField label="Nama kategori" value={name} onInput={setName} autoFocus />
        <footer class="sheet-foot">
          <Button onClick={props.onClose}>Batal</Button>
          <Button type="submit" variant="primary" busy={busy} disabled={busy}>
            Simpan
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}
