import { useState } from "preact/hooks";
import { Button, TextField, errorText, usePageTitle, FormError } from "../../components/ui";
import { core, type FieldProblem } from "../../lib/core";
import { navigate } from "../../lib/router";

type Fields = { email: string; tokoName: string; name: string; phone: string; password: string };

export function RegisterPage() {
  usePageTitle("Daftar");
  const [step, setStep] = useState<1 | 2>(1);
  const [fields, setFields] = useState<Fields>({ email: "", tokoName: "", name: "", phone: "", password: "" });
  const [problems, setProblems] = useState<FieldProblem[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const set = (name: keyof Fields) => (value: string) => setFields({ ...fields, [name]: value });
  const problemOf = (name: string) => problems.find((p) => p.field === name)?.message ?? null;

  async function next(event: Event) {
    event.preventDefault();
    const found = await core.registrationProblems(fields, true);
    setProblems(found);
    if (found.length === 0) setStep(2);
  }

  async function create(event: Event) {
    event.preventDefault();
    setError(null);
    const found = await core.registrationProblems(fields, false);
    setProblems(found);
    if (found.length > 0) return;
    setBusy(true);
    try {
      await core.submitSignUp(fields);
      navigate("/dashboard", { replace: true });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  if (step === 1)
    return (
      <form onSubmit={next} noValidate>
        <h1>Mulai Gratis</h1>
        <p class="lead">Buat akun Lumbara Anda</p>
        <TextField label="Email" type="email" value={fields.email} onInput={set("email")} error={problemOf("email")} autoFocus />
        <Button type="submit" variant="primary" block>
          Lanjutkan
        </Button>
      </form>
    );
  return (
    <form onSubmit={create} noValidate>
      <h1>Lengkapi Data</h1>
      <p class="lead">Sedikit lagi, toko Anda siap</p>
      <p>
        {fields.email}{" "}
        <Button variant="ghost" onClick={() => setStep(1)}>
          Ubah
        </Button>
      </p>
      <FormError message={error} />
      <TextField label="Nama Toko" value={fields.tokoName} onInput={set("tokoName")} error={problemOf("tokoName")}
        hint="Tampil di struk dan label. Bisa diubah nanti." autoFocus />
      <TextField label="Nama Anda" value={fields.name} onInput={set("name")} error={problemOf("name")}
        hint="Tercatat sebagai kasir di nota." />
      <TextField label="Nomor WhatsApp" type="tel" value={fields.phone} onInput={set("phone")} error={problemOf("phone")}
        hint="9–15 angka, contoh 0812 3456 7890" />
      <TextField label="Password" type="password" value={fields.password} onInput={set("password")}
        error={problemOf("password")} autoComplete="new-password" />
      <Button type="submit" variant="primary" block disabled={busy} busy={busy}>
        {busy ? "Membuat akun…" : "Buat Akun"}
      </Button>
    </form>
  );
}
