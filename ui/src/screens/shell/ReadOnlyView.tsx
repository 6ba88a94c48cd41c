// Read-only views for support staff: the page a link opens ("/impersonasi?code=…"), the closing page
// ("?selesai=…") and the band over every page while a view is open. Texts come from the core.
import { useEffect, useState } from "preact/hooks";
import { Button, Spinner, usePageTitle } from "../../components/ui";
import { core, onCoreEvent, type ReadOnlyView, type SessionState } from "../../lib/core";
import { navigate } from "../../lib/router";

// Sends the window to the closing page when its view ends, whoever ended it.
export function ReadOnlyViewWatcher() {
  useEffect(() => onCoreEvent("impersonation-ended", (ended) => navigate(`/impersonasi?selesai=${encodeURIComponent(ended.reason)}`, { replace: true })), []);
  return null;
}

export function ReadOnlyViewPage(props: { search: string }) {
  usePageTitle("Mode lihat saja");
  const params = new URLSearchParams(props.search);
  const ended = params.get("selesai");
  // The code is read once and taken out of the address bar before anything else happens.
  const [code] = useState(() => params.get("code"));
  const [failure, setFailure] = useState<{ text: string; stillViewing: boolean } | null>(null);
  const [text, setText] = useState<string | null>(null);

  useEffect(() => {
    if (code === null) return;
    navigate("/impersonasi", { replace: true });
    core.openImpersonationLink(code).then(
      (opening) => {
        if (opening.opened) navigate("/dashboard", { replace: true });
        else if (opening.text) setFailure({ text: opening.text, stillViewing: opening.stillViewing });
      },
      () => core.viewPageText(null, 500).then((t) => setFailure({ text: t, stillViewing: false })),
    );
  }, []);
  useEffect(() => {
    if (ended !== null) core.viewPageText(ended, null).then(setText);
    else if (code === null) core.viewPageText(null, null).then(setText);
  }, [ended, code]);

  if (ended === null && code !== null && !failure)
    return (
      <div class="view-page">
        <h1>Membuka mode lihat saja…</h1>
        <Spinner />
      </div>
    );
  return (
    <div class="view-page">
      <h1>Mode lihat saja</h1>
      <p>{ended === null && failure ? failure.text : text}</p>
      {ended !== null && <p class="muted">Tab ini boleh ditutup.</p>}
      {ended === null && failure?.stillViewing && (
        <Button variant="primary" onClick={() => navigate("/dashboard")}>
          Kembali ke toko yang dilihat
        </Button>
      )}
    </div>
  );
}

export function ReadOnlyBanner(props: { session: SessionState }) {
  const [view, setView] = useState<ReadOnlyView | null>(null);
  const [line, setLine] = useState("");
  const [ending, setEnding] = useState(false);
  useEffect(() => {
    if (!props.session.impersonating) return setView(null);
    core.getImpersonation().then(async (current) => {
      setView(current);
      if (current) setLine(await core.viewBannerText(current));
    });
  }, [props.session]);
  if (!props.session.impersonating || !view) return null;
  return (
    <div class="view-banner" role="status">
      <span>{line}</span>
      <Button
        variant="ghost"
        disabled={ending}
        onClick={() => {
          setEnding(true);
          core.endImpersonation("keluar");
        }}
      >
        {ending ? "Keluar…" : "Keluar"}
      </Button>
    </div>
  );
}
