// Export of a table: a format chooser (CSV preselected) and "Ekspor". The core writes the file and
// answers where it went.
import { useState } from "preact/hooks";
import { Button, errorText, toast } from "./ui";
import type { ExportResult } from "../lib/core";

export function ExportButton(props: { onExport: (format: "csv" | "xlsx") => Promise<ExportResult> }) {
  const [format, setFormat] = useState<"csv" | "xlsx">("csv");
  const [busy, setBusy] = useState(false);
  async function run() {
    setBusy(true);
    try {
      const done = await props.onExport(format);
      toast(`${done.message} · ${done.path}`);
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return (
    <span class="export-button">
      <select class="control-select" aria-label="Format ekspor" value={format}
        onChange={(e) => setFormat((e.target as HTMLSelectElement).value as "csv" | "xlsx")}>
        <option value="csv">CSV</option>
        <option value="xlsx">Excel</option>
      </select>
      <Button busy={busy} disabled={busy} onClick={run}>Ekspor</Button>
    </span>
  );
}
