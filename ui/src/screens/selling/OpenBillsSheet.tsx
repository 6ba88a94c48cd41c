// Open bills: park the cart under a name, list what is parked, reopen or delete it.
import { useEffect, useState } from "preact/hooks";
import { Button, ConfirmSheet, FormError, Sheet, errorText, toast } from "../../components/ui";
import { core, type CartView, type OpenBillRow } from "../../lib/core";
import { formatQty, formatRupiah } from "../../lib/catalog";

export function SaveBillSheet(props: { cart: CartView; onClose: () => void }) {
  const [label, setLabel] = useState(props.cart.fromBill?.label ?? props.cart.customer?.name ?? "");
  const [error, setError] = useState<string | null>(null);
  const update = props.cart.fromBill !== null;
  async function save(event: Event) {
    event.preventDefault();
    try {
      toast(await core.cartSaveBill(label));
      props.onClose();
    } catch (e) {
      setError(errorText(e));
    }
  }
  return (
    <Sheet title={update ? "Perbarui Bill" : "Simpan Bill"} onClose={props.onClose}>
      <form onSubmit={save} noValidate>
        <p class="muted">Keranjang disimpan di perangkat ini tanpa nota dan tanpa mengurangi stok.</p>
        <FormError message={error} />
        <div class="field">
          <label for="bill-label">Nama bill</label>
          <input id="bill-label" maxLength={60} value={label} autoFocus onInput={(e) => setLabel(e.currentTarget.value)} />
        </div>
        <footer class="sheet-foot">
          <Button type="submit" variant="primary" disabled={!label.trim()}>
            {update ? "Perbarui Bill" : "Simpan Bill"}
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

export function OpenBillsSheet(props: { cartEmpty: boolean; onClose: () => void }) {
  const [rows, setRows] = useState<OpenBillRow[] | null>(null);
  const [asking, setAsking] = useState<OpenBillRow | null>(null);
  const reload = () => core.cartOpenBillRows().then(setRows, (e) => toast(errorText(e)));
  useEffect(() => {
    reload();
  }, []);
  async function open(row: OpenBillRow) {
    try {
      const result = await core.cartOpenBill(row.id);
      result.notices.forEach(toast);
      props.onClose();
    } catch (e) {
      toast(errorText(e));
    }
  }
  async function remove(row: OpenBillRow) {
    toast(await core.cartDeleteBill(row.id));
    setAsking(null);
    reload();
  }
  if (asking)
    return (
      <ConfirmSheet
        title={`Hapus bill "${asking.label}"?`}
        body="Isi keranjang yang disimpan akan hilang. Tidak ada nota dan stok yang berubah."
        confirmLabel="Hapus"
        onClose={() => setAsking(null)}
        onConfirm={() => remove(asking)}
      />
    );
  return (
    <Sheet title="Bill terbuka" onClose={props.onClose}>
      {rows && rows.length === 0 && <p class="muted">Belum ada bill yang disimpan.</p>}
      <ul class="bill-list">
        {rows?.map((row) => (
          <li>
            <div>
              <strong>{row.label}</strong>
              {row.inCart && <span class="muted"> · di keranjang</span>}
              <div class="muted">
                {formatQty(row.unitCount)} barang · {row.savedText}
                {row.cashierName ? ` · ${row.cashierName}` : ""}
              </div>
            </div>
            <span class="num">{formatRupiah(row.amount)}</span>
            <Button
              disabled={!props.cartEmpty || row.inCart}
              title={props.cartEmpty ? undefined : "Keranjang masih terisi — simpan sebagai bill atau kosongkan dulu sebelum membuka bill lain."}
              onClick={() => open(row)}
            >
              Buka
            </Button>
            <Button variant="ghost" aria-label={`Hapus bill ${row.label}`} onClick={() => setAsking(row)}>
              Hapus
            </Button>
          </li>
        ))}
      </ul>
    </Sheet>
  );
}
