// Serves the receipt requested after a sale, once: printed on its own it says where it went;
// otherwise (no printer of its own, a failure) the print dialog stands docked at the side without
// stopping the next sale, and closing it ends the request. Drawer and printing messages come as toasts.
import { useEffect, useState } from "preact/hooks";
import { errorText, toast } from "../components/ui";
import { core, onCoreEvent } from "../lib/core";
import { PrintDialog } from "./PrintDialog";

type Waiting = { seq: number; saleId: string; change: number; error: string | null };

export function PrintHost() {
  const [waiting, setWaiting] = useState<Waiting | null>(null);
  useEffect(() => {
    const offRequest = onCoreEvent("print.request", async (request) => {
      try {
        const served = await core.serveInvoicePrint(request.seq);
        if (served.outcome === "printed" && served.message) toast(served.message);
        if (served.outcome === "dialog" && served.saleId)
          setWaiting({ seq: served.seq, saleId: served.saleId, change: served.change, error: served.error });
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
  if (!waiting) return null;
  return (
    <PrintDialog
      key={waiting.seq}
      docked
      saleId={waiting.saleId}
      change={waiting.change}
      error={waiting.error}
      onClose={() => {
        core.clearInvoicePrint(waiting.seq).catch(() => {});
        setWaiting(null);
      }}
    />
  );
}
