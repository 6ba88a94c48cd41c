// Documents printed through the web view's print dialog, and the printing of a page. The thermal
// receipt is drawn from the core's reading of the receipt bytes, so paper and screen agree line
// for line.
import type { ComponentChildren, VNode } from "preact";
import { render } from "preact";
import type { ReceiptPreview } from "../lib/core";

export const DIALOG_CETAK_GAGAL = "Dialog cetak tidak terbuka. Coba sekali lagi; bila tetap gagal, perbarui aplikasinya.";

// Text width on the paper, in millimetres.
const THERMAL_TEXT_MM: Record<string, number> = { "58mm": 48, "80mm": 72 };
const PAPER_MM: Record<string, number> = { "58mm": 58, "80mm": 80 };

export function ThermalDoc(props: { preview: ReceiptPreview }) {
  const { preview } = props;
  const width = THERMAL_TEXT_MM[preview.paper] ?? 48;
  // JetBrains Mono advances 0.6 em per character: the font is sized so a full line fills the width.
  const fontSize = `calc(${width}mm / ${preview.columns * 0.6})`;
  return (
    <div class="thermal-doc" style={{ width: `${width}mm`, fontSize }} aria-label="Struk">
      {preview.lines.map((line) => (
        <div
          class={["thermal-line", line.bold && "bold", `align-${line.align}`].filter(Boolean).join(" ")}
          style={line.height > 1 ? { height: `${line.height * 1.25}em` } : undefined}
        >
          {line.width > 1 || line.height > 1 ? (
            <span class="magnified" style={{ transform: `scale(${line.width}, ${line.height})` }}>
              {line.text || " "}
            </span>
          ) : (
            line.text || " "
          )}
        </div>
      ))}
    </div>
  );
}

let printRoot: HTMLElement | null = null;

// Prints `doc` alone through the web view's print dialog, under `jobName`. Thermal documents get a
// page as wide as the paper and as long as the receipt; sheets their paper size.
export async function printSheet(jobName: string, doc: VNode, paper: string, landscape = false): Promise<void> {
  if (!printRoot) {
    printRoot = document.createElement("div");
    printRoot.id = "print-root";
    document.body.appendChild(printRoot);
  }
  const root = printRoot;
  render(<PrintFrame>{doc}</PrintFrame>, root);
  const pageStyle = document.createElement("style");
  const title = document.title;
  try {
    await document.fonts.ready;
    const thermal = PAPER_MM[paper];
    if (thermal) {
      const heightMm = Math.ceil((root.scrollHeight * 25.4) / 96) + 8;
      pageStyle.textContent = `@page { size: ${thermal}mm ${heightMm}mm; margin: 4mm ${(thermal - (THERMAL_TEXT_MM[paper] ?? thermal)) / 2}mm; }`;
    } else {
      pageStyle.textContent = `@page { size: ${paper} ${landscape ? "landscape" : "portrait"}; margin: 0; }`;
    }
    document.head.appendChild(pageStyle);
    document.title = jobName;
    document.body.classList.add("printing");
    window.print();
  } catch (e) {
    console.error("[print]", e);
    throw new Error(DIALOG_CETAK_GAGAL);
  } finally {
    document.body.classList.remove("printing");
    document.title = title;
    pageStyle.remove();
    render(null, root);
  }
}

function PrintFrame(props: { children: ComponentChildren }) {
  return <div class="print-frame">{props.children}</div>;
}
