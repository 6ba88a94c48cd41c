// The product tour: opened by the shell for a member who has not seen it, or again from the account
// menu (the window event below). "Lewati" or "Selesai" closes it and marks it seen on the account.
import { useEffect, useState } from "preact/hooks";
import { Button, Sheet } from "../../components/ui";
import { type ProductTourView, type SessionState, core } from "../../lib/core";
import { navigate } from "../../lib/router";

export const OPEN_PRODUCT_TOUR = "lumbara:open-product-tour";

export function ProductTour(props: { session: SessionState; path: string }) {
  const [view, setView] = useState<ProductTourView | null>(null);
  const [open, setOpen] = useState(false);
  const [step, setStep] = useState(0);
  useEffect(() => {
    core.productTourView(props.path).then((v) => {
      setView(v);
      if (v.open) setOpen(true);
    });
  }, [props.session.session?.tenantId, props.session.tourSeenAt, props.path]);
  useEffect(() => {
    const reopen = () => {
      setStep(0);
      setOpen(true);
    };
    window.addEventListener(OPEN_PRODUCT_TOUR, reopen);
    return () => window.removeEventListener(OPEN_PRODUCT_TOUR, reopen);
  }, []);
  if (!open || !view || view.steps.length === 0) return null;

  const close = () => {
    setOpen(false);
    setStep(0);
    core.markTourSeen().catch(() => undefined);
  };
  const current = view.steps[Math.min(step, view.steps.length - 1)];
  const last = step >= view.steps.length - 1;
  return (
    <Sheet title={current.title} subtitle={`Langkah ${step + 1} dari ${view.steps.length}`} onClose={close}>
      <p class="tour-body">{current.body}</p>
      <div class="tour-dots" aria-hidden="true">
        {view.steps.map((_, i) => (
          <span class={i === step ? "dot active" : "dot"} />
        ))}
      </div>
      <footer class="sheet-foot">
        <Button onClick={close}>Lewati</Button>
        {current.href && (
          <Button onClick={() => (close(), navigate(current.href!))}>Buka {current.title}</Button>
        )}
        <Button variant="primary" onClick={() => (last ? close() : setStep(step + 1))}>
          {last ? "Selesai" : "Lanjut"}
        </Button>
      </footer>
    </Sheet>
  );
}
