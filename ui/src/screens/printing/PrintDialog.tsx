// "Cetak nota": the paper, the printer when there are several, the change to hand back, a preview
// and "Cetak", which sends the receipt straight to the receipt printer or prints the page through
// the web view's print dialog.
import { useState } from "preact/hooks";
import { Button, Sheet, errorText, toast } from "../../components/ui";
import { RadioChip } from "../../components/FilterControls";
import { SheetDoc, SheetPage, ThermalDoc, printSheet } from "../../components/PrintDocs";
import { core, type PrintDialogView } from "../../lib/core";
import { formatRupiah, useCoreValue } from "../../lib/catalog";

const PAPERS: [string, string, string][] = [
  ["58mm", "58 mm", "Thermal mini"],
  ["80mm", "80 mm", "Thermal standar"],
  ["A5", "A5", "Setengah lembar"],
  ["A4", "A4", "Lembar penuh"],
];

export function PrintDialog(props: { saleId: string; change: number; error?: string | null; onClose: () => void }) {
  const [paper, setPaper] = useState<string | null>(null);
  const [chosenAt, setChosenAt] = useState(0);
  const [busy, setBusy] = useState(false);
  const view = useCoreValue(() => core.printDialogView(props.saleId, paper, props.change), [props.saleId, paper, props.change, chosenAt]);
  if (!view) return null;

  async function print(current: PrintDialogView) {
    setBusy(true);
    try {
      if (current.route === "device") {
        toast(await core.printSaleReceipt(current.saleId, current.paper, current.change, current.activeAddress));
        props.onClose();
      } else if (current.route === "sheet") {
        const doc = current.preview ? (
          <ThermalDoc preview={current.preview} />
        ) : (
          <SheetPage sheet={await core.sheetInvoiceFor(current.saleId, current.paper, current.change)} />
        );
        await printSheet(current.jobName, doc, current.paper);
      } else {
        toast(current.note);
      }
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  const body = (
    <div class="print-dialog">
      {props.error && (
        <p class="error-line" role="alert">
          {props.error}
        </p>
      )}
      {view.change > 0 && (
        <div class="change-box" role="status">
          <span>Kembalian untuk pelanggan</span>
          <strong class="num">{formatRupiah(view.change)}</strong>
          <small>Serahkan sebelum struk dicetak.</small>
        </div>
      )}
      <div class="field">
        <span class="label">Kertas</span>
        <div class="chips" role="radiogroup" aria-label="Kertas">
          {PAPERS.map(([value, label, hint]) => (
            <RadioChip checked={view.paper === value} title={hint} onClick={() => setPaper(value)}>
              {label} <small>{hint}</small>
            </RadioChip>
          ))}
        </div>
      </div>
      {view.route === "device" && view.printers.length > 1 && (
        <div class="field">
          <label for="print-printer">Printer</label>
          <select
            id="print-printer"
            value={view.activeAddress ?? ""}
            onChange={async (e) => {
              await core.chooseStrukPrinter(e.currentTarget.value);
              setChosenAt(Date.now());
            }}
          >
            {view.printers.map((p) => (
              <option value={p.profile.address}>{p.profile.name || p.description}</option>
            ))}
          </select>
        </div>
      )}
      <div class="print-preview" aria-label="Pratinjau">
        {view.preview ? <ThermalDoc preview={view.preview} /> : <SheetDoc saleId={view.saleId} paper={view.paper} change={view.change} />}
      </div>
      <p class="muted">{view.note}</p>
      <div class="button-row">
        <Button variant="primary" busy={busy} disabled={busy} onClick={() => print(view)}>
          {busy ? "Mengirim..." : "Cetak"}
        </Button>
        <Button variant="ghost" onClick={props.onClose}>
          Tutup
        </Button>
      </div>
    </div>
  );

  return (
    <Sheet title={`Cetak nota ${view.nota}`} onClose={props.onClose}>
      {body}
    </Sheet>
  );
}
