// Serves the receipt requested after a sale, once. Printed on its own, it says where it went.
// Otherwise (no receipt printer of its own, or printing failed) the request waits as a small
// notice in the cashier's cart column with "Cetak" (the print dialog) and "Tutup", so the next sale
// goes on undisturbed; closing either ends the request. Drawer and printing messages are toasts.
import { useEffect, useState } from "preact/hooks";
import { Button, errorText, toast } from "../../components/ui";
import { core, onCoreEvent, type PrintServed } from "../../lib/core";
import { PrintDialog } from "./PrintDialog";

type Waiting = { served: PrintServed; dialog: boolean } | null;
let waiting: Waiting = null;
const watchers = new Set<(value: Waiting) => void>();
function setWaiting(next: Waiting) {
  waiting = next;
  for (const watch of watchers) watch(next);
}
function useWaiting(): Waiting {
  const [value, setValue] = useState(waiting);
  useEffect(() => {
    watchers.add(setValue);
    setValue(waiting);
    return () => void watchers.delete(setValue);
  }, []);
  return value;
}
function finish(served: PrintServed) {
  core.clearInvoicePrint(served.seq).catch(() => {});
  if (waiting?.served.seq === served.seq) setWaiting(null);
}

// Once in the app: listens for requests and notices; shows the print dialog when asked for.
export function PrintHost() {
  const current = useWaiting();
  useEffect(() => {
    const offRequest = onCoreEvent("print.request", async (request) => {
      try {
        const served = await core.serveInvoicePrint(request.seq);
        if (served.outcome === "printed" && served.message) toast(served.message);
        if (served.outcome === "dialog" && served.saleId) setWaiting({ served, dialog: false });
      } catch (e) {
        toast(errorText(e));
      }
    });
    const offNotice = onCoreEvent("print.notice", (notice) => toast(notice.text));
    return () => {
      offRequest();
      offNotice();
    };
  }, []);
  if (!current?.dialog || !current.served.saleId) return null;
  const served = current.served;
  return <PrintDialog saleId={served.saleId!} change={served.change} error={served.error} onClose={() => finish(served)} />;
}

// The waiting receipt, where the cashier works.
export function PrintNotice() {
  const current = useWaiting();
  if (!current || current.dialog) return null;
  const served = current.served;
  return (
    <section class="print-notice" role="status" aria-label="Cetak nota">
      <div>
        <strong>Nota {served.nota} belum dicetak</strong>
        {served.error && <p class="error-line">{served.error}</p>}
      </div>
      <div class="button-row">
        <Button variant="primary" onClick={() => setWaiting({ served, dialog: true })}>
          Cetak
        </Button>
        <Button variant="ghost" onClick={() => finish(served)}>
          Tutup
        </Button>
      </div>
    </section>
  );
}
