// How far the picture being sent has come, from the core's "upload-progress" events.
import { useEffect, useState } from "preact/hooks";
import { onCoreEvent } from "./core";

// The percent of the current put of `kind`, or null while none is under way (reset by `active`).
export function useUploadPercent(kind: string, active: boolean): number | null {
  const [percent, setPercent] = useState<number | null>(null);
  useEffect(() => {
    if (!active) {
      setPercent(null);
      return;
    }
    return onCoreEvent("upload-progress", (step) => {
      if (step.kind === kind && step.total > 0) setPercent(Math.floor((step.sent * 100) / step.total));
    });
  }, [kind, active]);
  return percent;
}
