// "Cetak Barcode": stickers for the items chosen in the catalog, so many per item or as many as
// are in stock, sent to the sticker printer as one program. Counts and texts come from the core.
import { useState } from "preact/hooks";
import { Button, Sheet, errorText, toast } from "../components/ui";
import { core } from "../lib/core";
import { useCoreValue } from "../lib/catalog";

export function LabelPrintSheet(props: { itemIds: string[]; onClose: () => void }) {
  const [byStock, setByStock] = useState(false);
  const [copiesText, setCopiesText] = useState("1");
  const [busy, setBusy] = useState(false);
  const copies: number | string = byStock ? "stok" : Number(copiesText) || 1;
  const view = useCoreValue(() => core.labelPrintView(props.itemIds, copies), [props.itemIds.join("\u0001"), byStock, copiesText]);
  if (!view) return null;
  const ready = view.route === "device" && view.total > 0 && !busy;

  async function print(event?: Event) {
    event?.preventDefault();
    if (!ready) return;
    setBusy(true);
    try {
      toast(await core.printLabels(props.itemIds, copies));
      props.onClose();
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
          <button type="button" role="radio" aria-checked={!byStock} class={!byStock ? "chip-button on" : "chip-button"} onClick={() => setByStock(false)}>
            Salinan per barang
          </button>
          <button type="button" role="radio" aria-checked={byStock} class={byStock ? "chip-button on" : "chip-button"} onClick={() => setByStock(true)}>
            Sesuai stok
          </button>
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
        <ul class="label-list" aria-label="Label yang dicetak">
          {view.stickers.map((sticker) => (
            <li>
              <span>
                {sticker.name ?? ""} <strong class="num">{sticker.price ?? ""}</strong>
              </span>
              <span class="code">{sticker.code}</span>
            </li>
          ))}
        </ul>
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
