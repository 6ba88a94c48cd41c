import { useState } from "preact/hooks";
import { Button, FormError, TextField, usePageTitle, useFormSubmit } from "../../components/ui";
import { core } from "../../lib/core";
import { Link, navigate } from "../../lib/router";

export function LoginPage() {
  usePageTitle("Masuk");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const { busy, error, submit } = useFormSubmit(async () => {
    await core.submitSignIn(email, password);
    navigate("/dashboard", { replace: true });
  });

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
