// "Cetak Barcode": stickers for the items chosen in the catalog, so many per item or as many as
// are in stock, sent to the sticker printer as one program. Counts and texts come from the core.
import { useState } from "preact/hooks";
import { Button, Sheet, errorText, toast } from "../../components/ui";
import { RadioChip } from "../../components/FilterControls";
import { printSheet } from "../../components/PrintDocs";
import { StickerDoc, StickerSheetDoc } from "../../components/StickerDoc";
import { core } from "../../lib/core";
import { useCoreValue } from "../../lib/catalog";
import { parseNumber } from "../../lib/numbers";

export function LabelPrintSheet(props: { itemIds: string[]; onClose: () => void }) {
  const [byStock, setByStock] = useState(false);
  const [copiesText, setCopiesText] = useState("1");
  const [busy, setBusy] = useState(false);
  const copies: number | string = byStock ? "stok" : parseNumber(copiesText) || 1;
  const view = useCoreValue(() => core.labelPrintView(props.itemIds, copies), [props.itemIds.join("\u0001"), byStock, copiesText]);
  if (!view) return null;
  const ready = view.total > 0 && !busy;

  async function print(event?: Event) {
    event?.preventDefault();
    if (!ready) return;
    setBusy(true);
    try {
      if (view!.route === "device") {
        toast(await core.printLabels(props.itemIds, copies));
        props.onClose();
      } else {
        const sheet = await core.stickerSheet(props.itemIds, copies);
        const page = sheet.a4 ? { size: "A4 portrait", margin: "10mm" } : { size: `${sheet.widthMm}mm ${sheet.heightMm}mm`, margin: "0" };
        await printSheet(sheet.jobName, <StickerSheetDoc sheet={sheet} />, "stickers", false, page);
      }
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <Sheet title="Cetak Barcode" subtitle={view.routeLine || undefined} onClose={props.onClose}>
      <form class="label-print" onSubmit={print}>
        <div class="chips" role="radiogroup" aria-label="Jumlah label">
          <RadioChip checked={!byStock} onClick={() => setByStock(false)}>
            Salinan per barang
          </RadioChip>
          <RadioChip checked={byStock} onClick={() => setByStock(true)}>
            Sesuai stok
          </RadioChip>
        </div>
        {byStock ? (
          <p class="muted">Tiap barang dicetak sebanyak stoknya saat ini.</p>
        ) : (
          <div class="field">
            <label for="label-copies">Salinan per barang</label>
            <input id="label-copies" inputMode="numeric" value={copiesText} onInput={(e) => setCopiesText(e.currentTarget.value)} />
          </div>
        )}
        <p>
          <strong>Total {view.total} label</strong>
          <br />
          <span class="muted">{view.countLine}</span>
        </p>
        <div class="sticker-previews" aria-label="Pratinjau label">
          {view.previews.map((preview) =>
            preview.sticker ? (
              <StickerDoc sticker={preview.sticker} widthMm={view.widthMm} heightMm={view.heightMm} />
            ) : (
              <div class="sticker-missing" style={{ width: `${view.widthMm}mm`, height: `${view.heightMm}mm` }}>
                {preview.name}
                <br />
                Belum ada barcode
              </div>
            ),
          )}
        </div>
        <p class="muted">{view.note}</p>
        <div class="button-row">
          <Button type="submit" variant="primary" busy={busy} disabled={!ready}>
            {busy ? "Mengirim..." : view.button}
          </Button>
          <Button variant="ghost" onClick={props.onClose}>
            Tutup
          </Button>
        </div>
      </form>
    </Sheet>
  );
}
