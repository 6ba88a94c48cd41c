// /otorisasi: an outside AI application asks to read the store on the member's behalf. Signed out,
// the member signs in first; signed in, the consent card says what becomes readable.
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, Notice, Spinner, TextField, errorText, useFormSubmit, usePageTitle } from "../../components/ui";
import { type OtorisasiView, type SessionState, core } from "../../lib/core";

export function OtorisasiPage(props: { search: string; session: SessionState | null }) {
  usePageTitle("Izinkan aplikasi");
  const [view, setView] = useState<OtorisasiView | null>(null);
  const [readable, setReadable] = useState<string[]>([]);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const signedIn = props.session?.status === "authenticated";
  useEffect(() => {
    core.openOtorisasi(props.search).then(setView);
  }, [props.search]);
  useEffect(() => {
    if (signedIn) core.otorisasiReadable().then(setReadable);
  }, [signedIn, props.session?.session?.tenantId]);

  if (!view || !props.session || props.session.status === "loading") return <Spinner />;
  if (view.status !== "siap" || !view.request)
    return <Notice title={view.title ?? "Permintaan tidak lengkap"} body={view.detail ?? undefined} />;
  const request = view.request;
  if (!signedIn) return <SignInFirst clientName={view.clientName ?? ""} />;

  async function allow() {
    setProblem(null);
    setBusy(true);
    try {
      window.location.assign(await core.allowOtorisasi(request));
    } catch (e) {
      setProblem(errorText(e));
      setBusy(false);
    }
  }
  return (
    <div class="consent">
      <h1>{view.clientName} ingin membaca data toko Anda</h1>
      <p class="lead">
        Atas nama {props.session.name} di {props.session.session?.tokoName}. Aplikasi ini hanya dapat membaca — tidak
        dapat mengubah atau menghapus apa pun.
      </p>
      <FormError message={problem} />
      <div class="card consent-card">
        <h2>Yang dapat dibaca</h2>
        {readable.length === 0 ? (
          <p class="muted">Peran Anda tidak dapat membaca data apa pun yang diminta aplikasi ini.</p>
        ) : (
          <ul class="consent-list">
            {readable.map((item) => (
              <li>{item}</li>
            ))}
          </ul>
        )}
        <p class="muted small">Koneksi dapat dicabut kapan saja di Pengaturan → Koneksi AI.</p>
      </div>
      <div class="actions">
        <Button variant="primary" busy={busy} disabled={busy} onClick={allow}>
          Izinkan
        </Button>
        <Button disabled={busy} onClick={async () => window.location.assign(await core.deniedOtorisasiUrl(request))}>
          Tolak
        </Button>
      </div>
    </div>
  );
}

function SignInFirst(props: { clientName: string }) {
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  // Signing in re-resolves the session; the page then shows the consent card.
  const { busy, error, submit } = useFormSubmit(() => core.submitSignIn(email, password).then(() => undefined));
  return (
    <form onSubmit={submit} noValidate>
      <h1>Masuk</h1>
      <p class="lead">{props.clientName} meminta izin membaca data toko Anda. Masuk dulu untuk melanjutkan.</p>
      <FormError message={error} />
      <TextField label="Email" type="email" value={email} onInput={setEmail} autoFocus autoComplete="username" />
      <TextField label="Kata sandi" type="password" value={password} onInput={setPassword} autoComplete="current-password" />
      <Button type="submit" variant="primary" block disabled={busy} busy={busy}>
        {busy ? "Memeriksa…" : "Masuk & lanjutkan"}
      </Button>
    </form>
  );
}
