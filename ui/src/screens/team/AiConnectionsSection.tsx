// Koneksi AI: the outside applications this member allowed to read the store, each revocable.
import { useEffect, useState } from "preact/hooks";
import { Button, ConfirmSheet, errorText, toast } from "../../components/ui";
import { type AiConnection, core } from "../../lib/core";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

export function AiConnectionsSection() {
  const online = useOnline();
  const [connections, setConnections] = useState<AiConnection[] | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [asking, setAsking] = useState<AiConnection | null>(null);
  const load = () =>
    core
      .loadAiConnections()
      .then((list) => (setConnections(list), setProblem(null)))
      .catch((e) => setProblem(errorText(e) || "Gagal memuat daftar koneksi."));
  useEffect(() => {
    load();
  }, []);

  async function revoke(connection: AiConnection) {
    toast(await core.revokeAiConnection(connection.id, connection.clientName));
    setAsking(null);
    load();
  }

  return (
    <div>
      <p class="muted">
        Aplikasi AI dari luar yang Anda izinkan membaca data toko ini atas nama Anda. Aplikasi hanya dapat membaca.
      </p>
      {problem && (
        <p class="error-line" role="alert">
          {problem} <Button onClick={load}>Coba Lagi</Button>
        </p>
      )}
      {!connections && !problem && <p class="muted">Memuat…</p>}
      {connections?.length === 0 && <p class="empty-state">Koneksi yang Anda buat akan muncul di sini.</p>}
      {connections && connections.length > 0 && (
        <ul class="device-list">
          {connections.map((c) => (
            <li class="queue-row">
              <div class="top">
                <strong>{c.clientName}</strong>
                <Button disabled={!online} title={online ? undefined : PERLU_KONEKSI} onClick={() => setAsking(c)}>
                  Cabut
                </Button>
              </div>
              {c.createdAt && <div class="muted">Terhubung sejak {new Date(c.createdAt).toLocaleDateString("id-ID", { day: "numeric", month: "long", year: "numeric" })}</div>}
            </li>
          ))}
        </ul>
      )}
      {asking && (
        <ConfirmSheet
          title={`Cabut koneksi ${asking.clientName}?`}
          body={`${asking.clientName} tidak akan bisa lagi membaca data toko ini atas nama Anda. Tidak ada data toko yang dihapus.`}
          confirmLabel="Cabut"
          onConfirm={() => revoke(asking)}
          onClose={() => setAsking(null)}
        />
      )}
    </div>
  );
}
