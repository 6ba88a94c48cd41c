// Home of a signed-in store: the offline warning, the dashboard refusal for roles without it, and
// the device's state of work (what waits to be sent, when it last reached the service).
import { useEffect, useState } from "preact/hooks";
import { Button, Notice, usePageTitle } from "../../components/ui";
import { formatRupiah, useLive } from "../../lib/catalog";
import { Link } from "../../lib/router";
import { core, onCoreEvent, type SessionState, type SyncEngineState, POLICY } from "../../lib/core";
import { useShellView, useSyncSummary } from "../../lib/session";

export function DashboardPage(props: { session: SessionState }) {
  usePageTitle("Dashboard");
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const view = useShellView(props.session);
  const summary = useSyncSummary();
  const [sync, setSync] = useState<SyncEngineState | null>(null);
  useEffect(() => {
    core.can(props.session, { startsWith: null, equal: POLICY.DASHBOARD_MAIN_READ }).then(setAllowed);
  }, [props.session]);
  useEffect(() => {
    core.getSyncState().then(setSync);
    return onCoreEvent("sync-state", setSync);
  }, []);

  if (allowed === null) return null;
  if (!allowed)
    return (
      <Notice
        title="Dashboard tidak terbuka untuk Anda"
        body={
          'Role Anda belum diberi izin "Lihat Dashboard". Minta pemilik toko membukanya di Pengaturan → Role & Izin. Halaman lain yang boleh Anda buka ada di menu bawah.'
        }
      />
    );
  const warning = view?.graceWarning;
  return (
    <>
      {warning && (
        <div class="banner banner-warning" role="alert">
          <div>
            <strong>{warning.title}</strong>
            <div>{warning.body}</div>
          </div>
          <Button variant="ghost" aria-label="Tutup pemberitahuan" onClick={() => core.dismissGraceNotice()}>
            ✕
          </Button>
        </div>
      )}
      <div class="home-head">
        <div>
          <div class="muted">Selamat datang, {props.session.name}</div>
          <h1>{props.session.session?.tokoName}</h1>
        </div>
        <Button onClick={() => core.syncNow("manual")} disabled={sync?.syncing}>
          {sync?.syncing ? "Menyinkronkan…" : "Sinkronkan sekarang"}
        </Button>
      </div>
      <div class="home-grid">
        <div class="card stat">
          <div class="label">Menunggu dikirim</div>
          <div class="value">{summary?.outstanding ?? 0}</div>
        </div>
        <div class="card stat">
          <div class="label">Perlu perhatian</div>
          <div class="value">{summary?.stalled ?? 0}</div>
        </div>
        <div class="card stat">
          <div class="label">Terakhir tersinkron</div>
          <div class="value" style={{ fontSize: "1.05rem" }}>
            {sync?.lastSyncedAt ? new Date(sync.lastSyncedAt).toLocaleString("id-ID") : "Belum"}
          </div>
        </div>
      </div>
      <SaleAlerts />
    </>
  );
}

// What the shop should act on: money owed too long, paid orders still on the shelf.
function SaleAlerts() {
  const receivables = useLive(() => core.loadOverdueReceivables(), [], ["sales", "customers", "tenantSettings"]);
  const waiting = useLive(() => core.loadWaitingPaidOrders(), [], ["sales", "tenantSettings"]);
  const owed = receivables.value;
  return (
    <div class="home-alerts">
      {owed && owed.count > 0 && (
        <section class="card alert-card">
          <h2>{owed.title}</h2>
          <p class="muted">{owed.body}</p>
          <ul class="splits">
            {owed.rows.map((row) => (
              <li>
                <span>
                  <Link href={`/penjualan/${row.saleId}`}>{row.nota}</Link> · {row.customerName}
                  {row.customerPhone && (
                    <a class="muted small" href={`tel:${row.customerPhone.replace(/\D/g, "").replace(/^0/, "62")}`}>
                      {" "}
                      {row.customerPhone}
                    </a>
                  )}
                </span>
                <span class="num">
                  Sisa {formatRupiah(row.outstanding)} · {row.age} hari
                </span>
              </li>
            ))}
          </ul>
          {owed.more && <p class="muted small">{owed.more.trim()}</p>}
        </section>
      )}
      {waiting.value && waiting.value.count > 0 && (
        <section class="card alert-card">
          <h2>{waiting.value.title}</h2>
          <p class="muted">{waiting.value.body}</p>
        </section>
      )}
    </div>
  );
}
