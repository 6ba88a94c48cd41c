// Settings, Kasir: the cashier preferences (rounding, PPN, down payment, printing, stock badges,
// alert days) and the discount password, which is set or removed online and never kept here.
import { useEffect, useState } from "preact/hooks";
import { Button, ConfirmSheet, FormError, Sheet, TextField, errorText, toast, useFormSubmit } from "../../components/ui";
import { PAYMENT_METHODS } from "../../lib/payment";
import { core, type KasirPrefs } from "../../lib/core";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";
import { parseNumber } from "../../lib/numbers";

const ROUNDING: [string, string][] = [
  ["NONE", "Tanpa pembulatan"],
  ["RATUS", "Ke ratusan terdekat"],
  ["LIMA_RATUS", "Ke 500 terdekat"],
  ["RIBU", "Ke ribuan terdekat"],
];

export function KasirSettingsSection() {
  const online = useOnline();
  const [kasir, setKasir] = useState<KasirPrefs | null>(null);
  const [passwordSet, setPasswordSet] = useState(false);
  const [editing, setEditing] = useState(false);
  const [removing, setRemoving] = useState(false);
  const reload = () =>
    core.loadTokoSettings().then((s) => {
      setKasir(s.kasir);
      setPasswordSet(s.discountPasswordSet);
    });
  useEffect(() => {
    reload();
  }, []);
  const { busy, error, submit } = useFormSubmit(async () => {
    await core.saveKasirPrefs(kasir!);
    toast("Pengaturan kasir disimpan");
  });
  if (!kasir) return <p class="muted">Memuat…</p>;
  const number = (key: keyof KasirPrefs) => (value: string) => setKasir({ ...kasir, [key]: parseNumber(value) ?? 0 });
  const flag = (key: keyof KasirPrefs) => (e: Event) =>
    setKasir({ ...kasir, [key]: (e.currentTarget as HTMLInputElement).checked });

  return (
    <div>
      <form onSubmit={submit} noValidate>
        <FormError message={error} />
        <div class="two">
          <div class="field">
            <label for="kasir-rounding">Pembulatan total</label>
            <select id="kasir-rounding" value={kasir.rounding} onChange={(e) => setKasir({ ...kasir, rounding: e.currentTarget.value })}>
              {ROUNDING.map(([value, label]) => (
                <option value={value}>{label}</option>
              ))}
            </select>
          </div>
          <div class="field">
            <label for="kasir-method">Metode bayar bawaan</label>
            <select
              id="kasir-method"
              value={kasir.defaultPaymentMethod}
              onChange={(e) => setKasir({ ...kasir, defaultPaymentMethod: e.currentTarget.value })}
            >
              {PAYMENT_METHODS.map(([value, label]) => (
                <option value={value}>{label}</option>
              ))}
            </select>
          </div>
        </div>
        <label class="switch">
          <input type="checkbox" checked={kasir.ppnEnabled} onChange={flag("ppnEnabled")} /> Kenakan PPN
        </label>
        {kasir.ppnEnabled && (
          <div class="two">
            <TextField label="Tarif PPN (%)" value={String(kasir.ppnRate)} onInput={number("ppnRate")} />
            <div class="field">
              <label for="kasir-ppn-mode">Harga jual</label>
              <select id="kasir-ppn-mode" value={kasir.ppnMode} onChange={(e) => setKasir({ ...kasir, ppnMode: e.currentTarget.value })}>
                <option value="INKLUSIF">Sudah termasuk PPN</option>
                <option value="EKSKLUSIF">PPN ditambahkan</option>
              </select>
            </div>
          </div>
        )}
        <div class="two">
          <TextField label="Minimal DP (%)" value={String(kasir.minDpPercent)} onInput={number("minDpPercent")} />
          <TextField label="Piutang lewat setelah (hari)" value={String(kasir.piutangAlertDays)} onInput={number("piutangAlertDays")} />
        </div>
        <TextField label="Pesanan menunggu setelah (hari)" value={String(kasir.pesananTungguDays)} onInput={number("pesananTungguDays")} />
        <label class="switch">
          <input type="checkbox" checked={kasir.autoPrint} onChange={flag("autoPrint")} /> Cetak struk otomatis setelah transaksi
        </label>
        <label class="switch">
          <input type="checkbox" checked={kasir.showStock} onChange={flag("showStock")} /> Tampilkan stok di daftar barang kasir
        </label>
        <Button type="submit" variant="primary" busy={busy} disabled={!online} title={online ? undefined : PERLU_KONEKSI}>
          Simpan
        </Button>
      </form>

      <h3>Kata sandi diskon</h3>
      <p class="muted">
        {passwordSet
          ? "Kasir yang diberi izin diskon dengan kata sandi bisa memberi diskon setelah atasan memasukkan kata sandi ini."
          : "Belum diatur. Kasir dengan izin diskon berkata sandi belum bisa memberi diskon."}
      </p>
      <div class="button-row">
        <Button disabled={!online} title={online ? undefined : PERLU_KONEKSI} onClick={() => setEditing(true)}>
          {passwordSet ? "Ganti kata sandi" : "Atur kata sandi"}
        </Button>
        {passwordSet && (
          <Button variant="ghost" disabled={!online} onClick={() => setRemoving(true)}>
            Hapus kata sandi
          </Button>
        )}
      </div>
      {editing && <PasswordSheet onClose={() => setEditing(false)} onSaved={reload} />}
      {removing && (
        <ConfirmSheet
          title="Hapus kata sandi diskon?"
          body="Kasir yang memakai kata sandi tidak bisa memberi diskon sampai kata sandi baru diatur."
          confirmLabel="Hapus"
          onClose={() => setRemoving(false)}
          onConfirm={async () => {
            await core.saveDiscountPassword(null);
            setRemoving(false);
            reload();
          }}
        />
      )}
    </div>
  );
}

function PasswordSheet(props: { onClose: () => void; onSaved: () => void }) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  async function save(event: Event) {
    event.preventDefault();
    try {
      await core.saveDiscountPassword(password);
      toast("Kata sandi diskon disimpan");
      props.onSaved();
      props.onClose();
    } catch (e) {
      setError(errorText(e));
    }
  }
  return (
    <Sheet title="Kata sandi diskon" onClose={props.onClose}>
      <form onSubmit={save} noValidate>
        <TextField label="Kata sandi baru" type="password" value={password} onInput={setPassword} error={error} autoComplete="new-password" />
        <footer class="sheet-foot">
          <Button type="submit" variant="primary" disabled={!password}>
            Simpan
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}
