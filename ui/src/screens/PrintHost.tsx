// Serves the receipt requested after a sale, once. Printed on its own, it says where it went.
// Otherwise (no receipt printer of its own, or printing failed) a small notice waits at the side
// with "Cetak" (the print dialog) and "Tutup", so the next sale goes on undisturbed; closing either
// ends the request. Drawer and printing messages come as toasts.
import { useEffect, useState } from "preact/hooks";
import { Button, errorText, toast } from "../components/ui";
import { core, onCoreEvent, type PrintServed } from "../lib/core";
import { PrintDialog } from "./PrintDialog";

export function PrintHost() {
  const [waiting, setWaiting] = useState<PrintServed | null>(null);
  const [dialog, setDialog] = useState(false);
  useEffect(() => {
    const offRequest = onCoreEvent("print.request", async (request) => {
      try {
        const served = await core.serveInvoicePrint(request.seq);
        if (served.outcome === "printed" && served.message) toast(served.message);
        if (served.outcome === "dialog") {
          setWaiting(served);
          setDialog(false);
        }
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
  if (!waiting || !waiting.saleId) return null;
  const done = () => {
    core.clearInvoicePrint(waiting.seq).catch(() => {});
    setWaiting(null);
    setDialog(false);
  };
  if (dialog) return <PrintDialog saleId={waiting.saleId} change={waiting.change} error={waiting.error} onClose={done} />;
  return (
    <section class="print-notice card" role="status" aria-label="Cetak nota">
      <div>
        <strong>Nota {waiting.nota} belum dicetak</strong>
        {waiting.error && <p class="error-line">{waiting.error}</p>}
      </div>
      <div class="button-row">
        <Button variant="primary" onClick={() => setDialog(true)}>
          Cetak
        </Button>
        <Button variant="ghost" onClick={done}>
          Tutup
        </Button>
      </div>
    </section>
  );
}
