import { useState } from "preact/hooks";
import { Button, TextField, errorText, usePageTitle, FormError } from "../components/ui";
import { core } from "../lib/core";
import { Link, navigate } from "../lib/router";

export function LoginPage() {
  usePageTitle("Masuk");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  async function submit(event: Event) {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await core.submitSignIn(email, password);
      navigate("/dashboard", { replace: true });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <form onSubmit={submit} noValidate>
      <h1>Masuk</h1>
      <p class="lead">Masuk ke toko Anda.</p>
      <FormError message={error} />
      <TextField label="Email" type="email" value={email} onInput={setEmail} autoFocus autoComplete="username" />
      <TextField
        label="Kata sandi"
        type="password"
        value={password}
        onInput={setPassword}
        autoComplete="current-password"
      />
      <Button type="submit" variant="primary" block disabled={busy} busy={busy}>
        {busy ? "Memeriksa…" : "Mulai Akses!"}
      </Button>
      <div class="auth-links">
        <Link href="/lupa-password">Lupa kata sandi?</Link>
        <Link href="/daftar">Daftar gratis</Link>
      </div>
    </form>
  );
}
