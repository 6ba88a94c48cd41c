// Documents printed through the web view's print dialog, and the printing of a page. The thermal
// receipt is drawn from the rows the core writes together with the receipt's bytes, so paper and
// screen have the same content in the same order.
import type { ComponentChildren, VNode } from "preact";
import { render } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { core, type SheetInvoice, type ThermalPage, type ThermalRow } from "../lib/core";
import { useCoreValue } from "../lib/catalog";

export const DIALOG_CETAK_GAGAL = "Dialog cetak tidak terbuka. Coba sekali lagi; bila tetap gagal, perbarui aplikasinya.";

// Receipt paper widths in millimetres: the page printed on it.
const THERMAL_PAPER_MM: Record<string, number> = { "58mm": 58, "80mm": 80 };

// The receipt as a page: the core's rows, each label beside its right-aligned amount, labels wrapping.
export function ThermalDoc(props: { preview: ThermalPage }) {
  const { preview } = props;
  return (
    <div class="thermal-doc" style={{ width: `${preview.widthMm}mm`, fontSize: `${preview.fontPx}px` }} aria-label="Struk">
      {preview.logo && <img class="thermal-logo" src={preview.logo} alt="Logo toko" />}
      {preview.rows.map((row) => (
        <ThermalRowView row={row} />
      ))}
    </div>
  );
}

function ThermalRowView(props: { row: ThermalRow }) {
  const { row } = props;
  const classes = ["thermal-row", `kind-${row.kind}`, `align-${row.align}`, row.bold && "bold", row.title && "title", row.small && "small", row.solid && "solid"];
  const className = classes.filter(Boolean).join(" ");
  if (row.kind === "rule" || row.kind === "blank") return <div class={className} />;
  if (row.kind === "pair")
    return (
      <div class={className}>
        <div class="thermal-pair">
          <span class="thermal-label">{row.text}</span>
          <span class="thermal-amount num">{row.amount}</span>
        </div>
        {row.below && <div class="thermal-below">{row.below}</div>}
      </div>
    );
  return (
    <div class={className} style={row.indent ? { paddingLeft: `${row.indent}ch` } : undefined}>
      {row.text}
    </div>
  );
}

const SHEET_MM: Record<string, [number, number]> = { A5: [148, 210], A4: [210, 297] };

// The A5/A4 invoice of a sale: laid out by the core, scaled to one page when it nearly fits.
export function SheetDoc(props: { saleId: string; paper: string; change: number }) {
  const sheet = useCoreValue(() => core.sheetInvoiceFor(props.saleId, props.paper, props.change), [props.saleId, props.paper, props.change]);
  return sheet ? <SheetPage sheet={sheet} /> : null;
}

export function SheetPage(props: { sheet: SheetInvoice }) {
  const { sheet } = props;
  const [width] = SHEET_MM[sheet.paper] ?? SHEET_MM.A5;
  const content = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(1);
  useLayoutEffect(() => {
    if (!content.current) return;
    core.sheetFit(content.current.scrollHeight / scale, sheet.paper).then(setScale);
  }, [sheet]);
  return (
    <div class={`sheet-doc paper-${sheet.paper}`} style={{ width: `${width}mm`, padding: `${sheet.marginMm}mm` }}>
      <div
        ref={content}
        class="sheet-content"
        style={{ fontSize: `${sheet.baseSize}px`, transform: scale < 1 ? `scale(${scale})` : undefined }}
      >
        <header class="sheet-head-row">
          <div>
            {sheet.logoSrc && <img class="sheet-logo" src={sheet.logoSrc} alt="" />}
            <h1 class="sheet-shop">{sheet.shopName}</h1>
            {sheet.addressLines.map((line) => (
              <div>{line}</div>
            ))}
            {sheet.phone && <div>{sheet.phone}</div>}
            {sheet.headerLines.map((line) => (
              <div>{line}</div>
            ))}
          </div>
          <div class="sheet-title">
            <h2>{sheet.title}</h2>
            <div class="num">{sheet.nota}</div>
          </div>
        </header>
        <div class="sheet-details">
          <div>
            <div class="sheet-label">Kepada</div>
            <strong>{sheet.customerName}</strong>
            {sheet.customerPhone && <div>{sheet.customerPhone}</div>}
          </div>
          <dl>
            {sheet.details.map((d) => (
              <>
                <dt>{d.label}</dt>
                <dd>{d.value}</dd>
              </>
            ))}
          </dl>
        </div>
        {sheet.canceledBanner && <div class="sheet-canceled">{sheet.canceledBanner}</div>}
        <table class="sheet-lines">
          <thead>
            <tr>
              <th>No</th>
              <th>Barang</th>
              <th class="num">Qty</th>
              <th class="num">Harga</th>
              <th class="num">Jumlah</th>
            </tr>
          </thead>
          <tbody>
            {sheet.lines.map((line) => (
              <>
                <tr>
                  <td>{line.no}</td>
                  <td>
                    {line.name}
                    {line.memo && <div class="sheet-memo">{line.memo}</div>}
                  </td>
                  <td class="num">{line.qty}</td>
                  <td class="num">{line.price}</td>
                  <td class="num">{line.amount}</td>
                </tr>
                {line.options.map((option) => (
                  <tr class="sheet-option">
                    <td />
                    <td>{option.text}</td>
                    <td class="num">{option.qty ?? ""}</td>
                    <td class="num">{option.price ?? ""}</td>
                    <td class="num">{option.amount ?? ""}</td>
                  </tr>
                ))}
                {line.discount && (
                  <tr class="sheet-option">
                    <td />
                    <td>Diskon</td>
                    <td />
                    <td />
                    <td class="num">{line.discount}</td>
                  </tr>
                )}
              </>
            ))}
          </tbody>
        </table>
        <div class="sheet-totals">
          {sheet.totals.map((row) => (
            <div class={`sheet-total-row ${row.kind}`}>
              <span>{row.label}</span>
              {row.amount !== null && <span class="num">{row.amount}</span>}
            </div>
          ))}
          {sheet.paidOf && <div class="sheet-paid-of">{sheet.paidOf}</div>}
          {sheet.transferAccounts.length > 0 && (
            <div class="sheet-transfer">
              <div>Transfer sisa ke:</div>
              {sheet.transferAccounts.map((account) => (
                <div>{account}</div>
              ))}
            </div>
          )}
        </div>
        {sheet.memo && (
          <div class="sheet-note">
            <div class="sheet-label">Catatan</div>
            {sheet.memo}
          </div>
        )}
        <div class="sheet-signatures">
          <div>
            <div>Penerima</div>
            <div class="sheet-sign-space" />
          </div>
          <div>
            <div>Hormat kami,</div>
            <div class="sheet-sign-space" />
            <div>{sheet.signedBy}</div>
          </div>
        </div>
        {sheet.footerLines.length > 0 && (
          <footer class="sheet-footer">
            {sheet.footerLines.map((line) => (
              <div>{line}</div>
            ))}
          </footer>
        )}
      </div>
    </div>
  );
}

let printRoot: HTMLElement | null = null;

// Prints `doc` alone through the web view's print dialog, under `jobName`. Thermal documents get a
// page as wide as the paper and as long as the receipt; sheets their paper size.
export async function printSheet(
  jobName: string,
  doc: VNode,
  paper: string,
  landscape = false,
  page?: { size: string; margin: string },
): Promise<void> {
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
    await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const width = THERMAL_PAPER_MM[paper];
    if (page) {
      pageStyle.textContent = `@page { size: ${page.size}; margin: ${page.margin}; }`;
    } else if (width) {
      const heightMm = Math.ceil((root.scrollHeight * 25.4) / 96) + 2;
      pageStyle.textContent = `@page { size: ${width}mm ${heightMm}mm; margin: 0; }`;
    } else {
      // A sheet that nearly fits is scaled onto one page, just before printing.
      const content = root.querySelector<HTMLElement>(".sheet-content");
      if (content) {
        content.style.transform = "";
        const scale = await core.sheetFit(content.scrollHeight, paper);
        if (scale < 1) content.style.transform = `scale(${scale})`;
      }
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
