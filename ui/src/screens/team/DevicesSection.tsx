// Settings "Perangkat": the store's devices, and for those allowed, revoke, restore and rename.
import { useEffect, useState } from "preact/hooks";
import { Button, TextField, errorText, toast } from "../../components/ui";
import { core, type SessionState, type StoreDevice, POLICY } from "../../lib/core";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

const when = (at: string | null) => (at ? new Date(at).toLocaleString("id-ID") : "—");

export function DevicesSection(props: { session: SessionState }) {
  const online = useOnline();
  const [devices, setDevices] = useState<StoreDevice[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [mayChange, setMayChange] = useState(false);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<{ id: string; name: string; problem: string | null } | null>(null);
  const load = () =>
    core
      .loadDevices()
      .then((list) => (setDevices(list), setError(null)))
      .catch((e) => setError(errorText(e)));
  useEffect(() => {
    load();
    core.can(props.session, { startsWith: null, equal: POLICY.SETTING_DEVICE_UPDATE }).then(setMayChange);
  }, []);

  async function act(run: () => Promise<string>) {
    try {
      toast(await run());
      load();
    } catch (e) {
      toast(errorText(e));
    }
  }

  if (error) return <p class="form-error">{error}</p>;
  if (!devices) return <p class="muted">Memuat…</p>;
  const offlineTitle = online ? undefined : PERLU_KONEKSI;
  return (
    <ul class="device-list">
      {devices.map((d) => (
        <li class="queue-row">
          <div class="top">
            <strong>
              {d.name || "Perangkat tanpa nama"} {d.isCurrent && <span class="muted">(perangkat ini)</span>}
            </strong>
            <span class={d.status === "AKTIF" ? "chip" : "chip chip-danger"}>{d.status === "AKTIF" ? "Aktif" : "Dicabut"}</span>
          </div>
          <div class="muted">
            Slot {d.slot} · {d.userName ?? "—"} · terakhir terhubung {when(d.lastSeenAt)} · sinkron {when(d.lastSyncedAt)}
            {d.pendingCount > 0 && ` · ${d.pendingCount} catatan menunggu`}
          </div>
          {renaming?.id === d.id && (
            <form
              class="add-store"
              onSubmit={(e) => {
                e.preventDefault();
                core
                  .renameDevice(d.id, renaming.name)
                  .then((text) => (toast(text), setRenaming(null), load()))
                  .catch((err) => setRenaming({ ...renaming, problem: errorText(err) }));
              }}
            >
              <TextField label="Ubah nama perangkat" value={renaming.name} error={renaming.problem} autoFocus
                hint="Nama ini hanya untuk mengenali perangkat di daftar. Slot dan nomor nota yang sudah tercetak tidak ikut berubah."
                onInput={(name) => setRenaming({ ...renaming, name })} />
              <Button type="submit" variant="primary">Simpan</Button>
              <Button onClick={() => setRenaming(null)}>Batal</Button>
            </form>
          )}
          {confirming === d.id && (
            <div>
              <p><strong>Cabut akses {d.name}?</strong></p>
              <p>Perangkat ini langsung ditolak saat berikutnya menyentuh internet: sinkron dan perpanjang sesi berhenti, dan penggunanya harus login ulang.</p>
              <p class="muted">Tidak ada data yang dihapus. Pencabutan bisa dibatalkan lewat “Pulihkan”, dan transaksi yang tertahan tetap bisa dikirim setelah login ulang — nomor notanya tidak berubah.</p>
              <div class="actions">
                <Button variant="primary" onClick={() => (setConfirming(null), act(() => core.revokeDevice(d.id, d.name)))}>
                  Cabut akses
                </Button>
                <Button onClick={() => setConfirming(null)}>Batal</Button>
              </div>
            </div>
          )}
          {mayChange && confirming !== d.id && renaming?.id !== d.id && (
            <div class="actions">
              <Button disabled={!online} title={offlineTitle} onClick={() => setRenaming({ id: d.id, name: d.name, problem: null })}>
                Ubah nama
              </Button>
              {d.status === "AKTIF" ? (
                <Button disabled={!online} title={offlineTitle} onClick={() => setConfirming(d.id)}>
                  Cabut akses
                </Button>
              ) : (
                <Button disabled={!online} title={offlineTitle} onClick={() => act(() => core.restoreDevice(d.id, d.name))}>
                  Pulihkan
                </Button>
              )}
            </div>
          )}
        </li>
      ))}
    </ul>
  );
}
