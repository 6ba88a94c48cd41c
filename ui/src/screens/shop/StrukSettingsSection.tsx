// Settings, Struk & Nota: what receipts carry (paper, header and footer, logo, type size, cashier)
// and how sale numbers are made (prefix and format, previewed as slot 2, number 42).
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, TextField, toast, useFormSubmit } from "../../components/ui";
import { RadioChip } from "../../components/FilterControls";
import { useCoreValue } from "../../lib/catalog";
import { core, type StrukSettings, type TokoIdentity } from "../../lib/core";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

const PAPERS = ["58mm", "80mm", "A5", "A4"];
const FORMAT_PRESETS = [
  "{awalan}-{perangkat}-{urut}",
  "{awalan}-{tahun}{bulan}{tgl}-{perangkat}-{urut}",
  "{awalan}/{thn}{bulan}/{perangkat}-{urut}",
];
const TOKENS: [string, string][] = [
  ["{awalan}", "Awalan nota"],
  ["{perangkat}", "Nomor perangkat"],
  ["{urut}", "Nomor urut (5 digit)"],
  ["{tahun}", "Tahun, 4 digit"],
  ["{thn}", "Tahun, 2 digit"],
  ["{bulan}", "Bulan, 2 digit"],
  ["{tgl}", "Tanggal, 2 digit"],
];

function Multiline(props: { label: string; value: string; onInput: (value: string) => void; hint: string }) {
  const id = `struk-${props.label.toLowerCase().replace(/\W+/g, "-")}`;
  return (
    <div class="field">
      <label for={id}>{props.label}</label>
      <textarea id={id} rows={3} value={props.value} onInput={(e) => props.onInput((e.target as HTMLTextAreaElement).value)} />
      <span class="hint">{props.hint}</span>
    </div>
  );
}

export function StrukSettingsSection() {
  const online = useOnline();
  const offline = online ? undefined : PERLU_KONEKSI;
  const [struk, setStruk] = useState<StrukSettings | null>(null);
  const [identity, setIdentity] = useState<TokoIdentity | null>(null);
  const [prefix, setPrefix] = useState("");
  const [format, setFormat] = useState("");
  useEffect(() => {
    core.loadTokoSettings().then((s) => {
      setStruk(s.struk);
      setIdentity(s.identity);
      setPrefix(s.identity.notaPrefix ?? "");
      setFormat(s.identity.notaFormat ?? "");
    });
  }, []);
  const today = useCoreValue(() => core.businessDate(new Date().toISOString()), []);
  const formatProblem = useCoreValue(() => (format.trim() ? core.notaFormatProblem(format) : Promise.resolve(null)), [format]);
  const example = useCoreValue(() => {
    const shownPrefix = prefix.trim().toUpperCase() || "LB";
    if (!format.trim() || !today) return core.composeNota(shownPrefix, 2, 42);
    return core.normalizeNotaFormat(format).then((normal) =>
      normal ? core.formatNota(normal, shownPrefix, 2, 42, today) : core.composeNota(shownPrefix, 2, 42),
    );
  }, [prefix, format, today]);

  const receipt = useFormSubmit(async () => {
    await core.saveStrukSettings(struk!);
    toast("Pengaturan struk disimpan");
  });
  const numbering = useFormSubmit(async () => {
    await core.saveTokoIdentity(identity!.tokoName, prefix, format.trim() ? format : null);
    toast("Penomoran nota disimpan");
  });
  if (!struk || !identity) return <p class="muted">Memuat…</p>;
  const flag = (key: "showLogo" | "largeText" | "showCashier") => (e: Event) =>
    setStruk({ ...struk, [key]: (e.currentTarget as HTMLInputElement).checked });

  return (
    <div>
      <form onSubmit={receipt.submit} noValidate>
        <FormError message={receipt.error} />
        <div class="field">
          <span class="field-label">Kertas</span>
          <div class="chips" role="radiogroup" aria-label="Kertas">
            {PAPERS.map((paper) => (
              <RadioChip checked={struk.paper === paper} onClick={() => setStruk({ ...struk, paper })}>
                {paper}
              </RadioChip>
            ))}
          </div>
        </div>
        <Multiline label="Teks kepala struk" value={struk.header ?? ""} hint="Dicetak di bawah alamat dan telepon toko. Maksimal 500 karakter."
          onInput={(header) => setStruk({ ...struk, header: header || null })} />
        <Multiline label="Teks kaki struk" value={struk.footer ?? ""} hint="Dicetak di bagian bawah, misalnya ucapan terima kasih. Maksimal 500 karakter."
          onInput={(footer) => setStruk({ ...struk, footer: footer || null })} />
        <label class="switch">
          <input type="checkbox" checked={struk.showLogo} onChange={flag("showLogo")} /> Tampilkan logo di nota layar dan A5/A4
        </label>
        <label class="switch">
          <input type="checkbox" checked={struk.largeText} onChange={flag("largeText")} /> Huruf besar
        </label>
        <label class="switch">
          <input type="checkbox" checked={struk.showCashier} onChange={flag("showCashier")} /> Cetak nama kasir
        </label>
        <Button type="submit" variant="primary" busy={receipt.busy} disabled={!online} title={offline}>
          Simpan
        </Button>
      </form>

      <h3>Penomoran nota</h3>
      <form onSubmit={numbering.submit} noValidate>
        <FormError message={numbering.error} />
        <div class="two">
          <TextField label="Awalan nota" value={prefix} onInput={(v) => setPrefix(v.toUpperCase())}
            hint="Huruf kapital dan angka, maksimal 8 (contoh: LB)." />
          <TextField label="Format nomor" value={format} onInput={setFormat} error={formatProblem}
            hint="Kosong berarti {awalan}-{perangkat}-{urut}." />
        </div>
        <div class="chips" role="group" aria-label="Format siap pakai">
          {FORMAT_PRESETS.map((preset) => (
            <RadioChip checked={format === preset} onClick={() => setFormat(preset)}>
              {preset}
            </RadioChip>
          ))}
        </div>
        <dl class="token-list">
          {TOKENS.map(([token, hint]) => (
            <>
              <dt>{token}</dt>
              <dd>{hint}</dd>
            </>
          ))}
        </dl>
        {example && (
          <p class="nota-example">
            Contoh: <strong class="num">{example}</strong>
          </p>
        )}
        <Button type="submit" variant="primary" busy={numbering.busy} disabled={!online || !!formatProblem} title={offline}>
          Simpan penomoran
        </Button>
      </form>
    </div>
  );
}
