// The floating menu: fold, dashboard, the tabs the user may open, the sync counter and the account.
import { useEffect, useState } from "preact/hooks";
import { core, type SessionState, POLICY } from "../../lib/core";
import { Link, navigate } from "../../lib/router";
import { useSyncSummary } from "../../lib/session";
import { TEMA_LABEL, currentTema, setTema, type Tema } from "../../lib/theme";
import { OutboxSheet } from "./OutboxSheet";
import { OPEN_PRODUCT_TOUR } from "./ProductTour";

// Tabs appear once their screens exist; each is shown only when the user may open it.
export const DOCK_TABS: { label: string; path: string; startsWith?: string; equal?: string }[] = [
  { label: "Kasir", path: "/kasir", equal: POLICY.SALE_LIST_CREATE },
  { label: "Penjualan", path: "/penjualan", startsWith: "sale" },
  { label: "Barang", path: "/barang", startsWith: "item" },
  { label: "Pelanggan", path: "/pelanggan", startsWith: "member" },
];

export function Dock(props: { session: SessionState; path: string }) {
  const [folded, setFolded] = useState(() => localStorage.getItem("lumbara.dock.folded") === "1");
  const [allowed, setAllowed] = useState<boolean[]>([]);
  const [menuOpen, setMenuOpen] = useState(false);
  const [queueOpen, setQueueOpen] = useState(false);
  const [counter, setCounter] = useState("");
  const summary = useSyncSummary();

  useEffect(() => {
    Promise.all(
      DOCK_TABS.map((tab) => core.can(props.session, { startsWith: tab.startsWith ?? null, equal: tab.equal ?? null })),
    ).then(setAllowed);
  }, [props.session]);
  useEffect(() => {
    if (summary) core.dockCounterText(summary).then(setCounter);
  }, [summary]);

  function fold(next: boolean) {
    setFolded(next);
    try {
      localStorage.setItem("lumbara.dock.folded", next ? "1" : "0");
    } catch {
      // storage errors are ignored
    }
  }

  if (folded)
    return (
      <nav class="dock" aria-label="Menu">
        <button onClick={() => fold(false)}>Buka menu</button>
      </nav>
    );
  return (
    <nav class="dock" aria-label="Menu">
      <button onClick={() => fold(true)} aria-label="Lipat menu">
        ⌄
      </button>
      <Link href="/dashboard" class={props.path === "/dashboard" ? "active" : undefined}>
        Dashboard
      </Link>
      {DOCK_TABS.map(
        (tab, i) =>
          allowed[i] && (
            <Link href={tab.path} class={props.path.startsWith(tab.path) ? "active" : undefined}>
              {tab.label}
            </Link>
          ),
      )}
      {counter && (
        <button
          class={summary && summary.outstanding > 0 ? "sync-counter waiting" : "sync-counter"}
          onClick={() => setQueueOpen(true)}
        >
          {counter}
        </button>
      )}
      {queueOpen && <OutboxSheet onClose={() => setQueueOpen(false)} />}
      <div style={{ position: "relative" }}>
        <button aria-haspopup="menu" aria-expanded={menuOpen} onClick={() => setMenuOpen(!menuOpen)}>
          {props.session.session?.tokoName ?? "Toko"}
        </button>
        {menuOpen && <AccountMenu session={props.session} close={() => setMenuOpen(false)} />}
      </div>
    </nav>
  );
}

function AccountMenu(props: { session: SessionState; close: () => void }) {
  const [tema, setChosen] = useState<Tema>(currentTema());
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && props.close();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div class="account-menu" role="menu">
      <div class="who">
        <strong>{props.session.name || props.session.email}</strong>
        <div class="muted">{props.session.session?.tokoName}</div>
      </div>
      <div class="muted">Tema</div>
      <div class="tema" role="group" aria-label="Tema">
        {(Object.keys(TEMA_LABEL) as Tema[]).map((choice) => (
          <button
            aria-pressed={tema === choice}
            onClick={() => {
              setChosen(choice);
              setTema(choice);
            }}
          >
            {TEMA_LABEL[choice]}
          </button>
        ))}
      </div>
      <button
        role="menuitem"
        class="btn btn-block"
        style={{ marginBottom: "0.5rem" }}
        onClick={() => {
          props.close();
          navigate("/pengaturan");
        }}
      >
        Pengaturan
      </button>
      <button
        role="menuitem"
        class="btn btn-block"
        style={{ marginBottom: "0.5rem" }}
        onClick={() => {
          props.close();
          window.dispatchEvent(new Event(OPEN_PRODUCT_TOUR));
        }}
      >
        Tur produk
      </button>
      <button
        role="menuitem"
        class="btn btn-block"
        onClick={async () => {
          props.close();
          await core.signOut();
          navigate("/login", { replace: true });
        }}
      >
        Keluar
      </button>
    </div>
  );
}
