// Pages opened from the service's e-mails: a forgotten password, setting one, verifying the address.
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, TextField, errorText, toast, usePageTitle, useFormSubmit } from "../../components/ui";
import { core, type LinkOutcome, type SessionState } from "../../lib/core";
import { Link, navigate } from "../../lib/router";

export function ForgotPasswordPage() {
  usePageTitle("Lupa kata sandi");
  const [email, setEmail] = useState("");
  const [sentTo, setSentTo] = useState<string | null>(null);
  const { busy, error, submit } = useFormSubmit(async () => {
    await core.requestPasswordLink(email.trim());
    setSentTo(email.trim());
  });

  if (sentTo)
    return (
      <div>
        <p class="muted">Periksa email Anda</p>
        <h1>Tautan sudah dikirim</h1>
        <p>
          Kalau {sentTo} terdaftar di Lumbara, tautan untuk mengatur kata sandi sudah dikirim ke sana. Berlaku 1 jam.
          Tidak ada? Periksa folder spam, atau tunggu satu menit dan coba lagi.
        </p>
        <div class="auth-links">
          <Link href="/login">Kembali ke Masuk</Link>
          <a href="#" onClick={(e) => (e.preventDefault(), setSentTo(null))}>
            Kirim ke alamat lain
          </a>
        </div>
      </div>
    );
  return (
    <form onSubmit={submit} noValidate>
      <h1>Lupa kata sandi</h1>
      <FormError message={error} />
      <TextField label="Email" type="email" value={email} onInput={setEmail} autoFocus autoComplete="username" />
      <Button type="submit" variant="primary" block disabled={busy}>
        {busy ? "Mengirim…" : "Kirim tautan"}
      </Button>
      <p class="muted" style={{ fontSize: "0.88rem" }}>
        Akun yang dulu masuk dengan Google juga lewat sini — tautannya sekaligus mengatur kata sandi pertama Anda.
      </p>
      <div class="auth-links">
        <Link href="/login">Kembali ke Masuk</Link>
      </div>
    </form>
  );
}

export function SetPasswordPage(props: { search: string }) {
  usePageTitle("Atur kata sandi");
  const token = new URLSearchParams(props.search).get("token");
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const { busy, error, submit } = useFormSubmit(async () => {
    toast(await core.setPasswordFromLink(token!, password, repeat));
    navigate("/login", { replace: true });
  });
  if (!token)
    return (
      <div>
        <h1>Tautan tidak lengkap</h1>
        <p class="muted">Buka tautan persis seperti di email, atau minta tautan baru.</p>
        <Link href="/lupa-password" class="btn btn-primary">
          Minta tautan baru
        </Link>
      </div>
    );

  return (
    <form onSubmit={submit} noValidate>
      <h1>Atur kata sandi</h1>
      <FormError message={error} />
      <TextField label="Kata sandi baru" type="password" value={password} onInput={setPassword} autoFocus
        autoComplete="new-password" />
      <TextField label="Ulangi kata sandi" type="password" value={repeat} onInput={setRepeat} autoComplete="new-password" />
      <Button type="submit" variant="primary" block disabled={busy}>
        {busy ? "Menyimpan…" : "Simpan kata sandi"}
      </Button>
    </form>
  );
}

export function VerifyEmailPage(props: { search: string; session: SessionState | null }) {
  usePageTitle("Verifikasi email");
  const token = new URLSearchParams(props.search).get("token");
  const [outcome, setOutcome] = useState<LinkOutcome | null>(null);
  const [resent, setResent] = useState<string | null>(null);
  useEffect(() => {
    core.verifyEmailLink(token).then(setOutcome);
  }, [token]);
  const signedIn = props.session?.status === "authenticated";
  if (!outcome)
    return (
      <div>
        <h1>Sebentar…</h1>
        <p class="muted">Memeriksa tautan verifikasi…</p>
      </div>
    );
  return (
    <div>
      <h1>{outcome.title}</h1>
      <p>{outcome.body}</p>
      {resent && <p class="muted">{resent}</p>}
      <div class="auth-links">
        {signedIn ? <Link href="/dashboard">Lanjut ke aplikasi</Link> : <Link href="/login">Masuk</Link>}
        {!outcome.ok && signedIn && (
          <Button variant="ghost" onClick={async () => setResent(await core.resendVerification().catch(errorText))}>
            Kirim tautan baru
          </Button>
        )}
      </div>
    </div>
  );
}
