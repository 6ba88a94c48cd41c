// Settings, Label Barcode: what a price sticker shows and the sticker paper the shop uses.
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, toast, useFormSubmit } from "../../components/ui";
import { RadioChip } from "../../components/FilterControls";
import { core, type LabelSettings } from "../../lib/core";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

const PAPERS: [string, string][] = [
  ["33x15", "33 × 15 mm"],
  ["40x30", "40 × 30 mm"],
  ["50x30", "50 × 30 mm"],
  ["A4", "A4 (stiker 50 × 30 mm)"],
];
const SHOWN: [keyof LabelSettings, string][] = [
  ["showToko", "Nama toko"],
  ["showTanggal", "Kode tanggal cetak"],
  ["showNama", "Nama barang"],
  ["showHarga", "Harga"],
  ["showSatuan", "Satuan"],
  ["showKode", "Angka barcode"],
];

export function LabelSettingsSection() {
  const online = useOnline();
  const [label, setLabel] = useState<LabelSettings | null>(null);
  useEffect(() => {
    core.loadTokoSettings().then((s) => setLabel(s.label));
  }, []);
  const { busy, error, submit } = useFormSubmit(async () => {
    await core.saveLabelSettings(label!);
    toast("Pengaturan label disimpan");
  });
  if (!label) return <p class="muted">Memuat…</p>;
  return (
    <form onSubmit={submit} noValidate>
      <FormError message={error} />
      <div class="field">
        <span class="field-label">Kertas label</span>
        <div class="chips" role="radiogroup" aria-label="Kertas label">
          {PAPERS.map(([paper, text]) => (
            <RadioChip checked={label.paper === paper} onClick={() => setLabel({ ...label, paper })}>
              {text}
            </RadioChip>
          ))}
        </div>
      </div>
      <div class="field">
        <span class="field-label">Yang tercetak di label</span>
        {SHOWN.map(([key, text]) => (
          <label class="switch">
            <input type="checkbox" checked={label[key] as boolean}
              onChange={(e) => setLabel({ ...label, [key]: (e.currentTarget as HTMLInputElement).checked })} /> {text}
          </label>
        ))}
      </div>
      <Button type="submit" variant="primary" busy={busy} disabled={!online} title={online ? undefined : PERLU_KONEKSI}>
        Simpan
      </Button>
    </form>
  );
}
