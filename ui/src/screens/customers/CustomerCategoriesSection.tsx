// Pengaturan → Kategori Pelanggan: the groups a promotion can be bound to ("Pelajar", "Member").
import { useState } from "preact/hooks";
import { ManagedList } from "../../components/ManagedList";
import { FormError, Sheet, SheetFoot, TextField, toast, useFormSubmit } from "../../components/ui";
import { core, type NamedRef } from "../../lib/core";
import { useLive } from "../../lib/catalog";

export function CustomerCategoriesSection() {
  const categories = useLive(() => core.loadCustomerCategories(), [], ["customerCategories"]);
  return (
    <ManagedList<NamedRef>
      rows={categories.value}
      empty="Belum ada kategori."
      addLabel="Tambah Kategori"
      deleteNote="Kategori yang dihapus tidak bisa dipilih lagi."
      onDelete={(category) => core.deleteCustomerCategory(category.id)}
      editor={(category, close) => <CategorySheet category={category} onClose={close} />}
      row={(category) => <strong>{category.name}</strong>}
    >
      <p class="muted">Promo khusus kategori langsung terpasang di kasir saat pelanggannya dipilih.</p>
      <p class="muted small">Kategori hanya bisa dihapus bila tidak ada pelanggan atau promo yang memakainya.</p>
    </ManagedList>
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
        <SheetFoot onCancel={props.onClose} busy={busy} />
      </form>
    </Sheet>
  );
}
