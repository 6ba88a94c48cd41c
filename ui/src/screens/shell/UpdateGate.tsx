// The update gate: while the service no longer accepts this version a sheet covers every page (the
// sync keeps running underneath); while a newer one is offered, a card above the menu that "Nanti"
// puts off until another version. Both run the desktop updater. Texts come from the core.
import { useEffect, useState } from "preact/hooks";
import { Button, toast } from "../../components/ui";
import { core, onCoreEvent, type AppGateView, type UpdaterRun } from "../../lib/core";

export function UpdateGate() {
  const [view, setView] = useState<AppGateView | null>(null);
  const [busy, setBusy] = useState(false);
  const [run, setRun] = useState<UpdaterRun | null>(null);
  useEffect(() => {
    const load = () => core.appGateView().then(setView, () => {});
    load();
    const offGates = onCoreEvent("app-gates", load);
    const offToast = onCoreEvent("toast", (t) => toast(t.message));
    return () => {
      offGates();
      offToast();
    };
  }, []);
  if (!view) return null;

  async function update(onSheet: boolean) {
    setBusy(true);
    try {
      setRun(await core.runAppUpdate(onSheet));
    } finally {
      setBusy(false);
    }
  }
  const download = run?.downloadUrl && (
    <a href={run.downloadUrl} target="_blank" rel="noopener">
      Unduh versi terbaru
    </a>
  );

  if (view.sheet) {
    const sheet = view.sheet;
    return (
      <div class="sheet-backdrop update-gate">
        <section class="sheet" role="alertdialog" aria-modal="true" aria-label={sheet.title}>
          <h2>{sheet.title}</h2>
          <p>{sheet.message}</p>
          <p class="muted">{sheet.versionLine}</p>
          <p class="muted">{sheet.outboxLine}</p>
          {run && <p role="status">{run.text}</p>}
          <div class="button-row">
            <Button variant="primary" busy={busy} disabled={busy} onClick={() => update(true)}>
              {busy ? sheet.busyAction : sheet.action}
            </Button>
            {sheet.notesUrl && (
              <a class="btn btn-ghost" href={sheet.notesUrl} target="_blank" rel="noopener">
                Apa yang baru
              </a>
            )}
          </div>
          {download}
        </section>
      </div>
    );
  }
  if (view.card) {
    const card = view.card;
    return (
      <section class="update-card card" role="status" aria-label="Pembaruan">
        <div>
          <strong>{card.title}</strong>
          <p class="muted">{run ? run.text : card.subline}</p>
          {download}
        </div>
        <div class="button-row">
          <Button variant="ghost" onClick={() => core.dismissAppUpdate()}>
            Nanti
          </Button>
          <Button variant="primary" busy={busy} disabled={busy} onClick={() => update(false)}>
            {card.action}
          </Button>
        </div>
      </section>
    );
  }
  return null;
}
