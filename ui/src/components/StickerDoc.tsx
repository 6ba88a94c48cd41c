// Price and barcode stickers drawn as a page, for the print dialog and the preview: the bars from
// the core's modules (with a quiet zone of 10 modules each side), the texts in millimetres.
import type { StickerPage, StickerSheet } from "../lib/core";

export function StickerDoc(props: { sticker: StickerPage; widthMm: number; heightMm: number }) {
  const { sticker } = props;
  const quiet = 10;
  const total = sticker.modules.length + 2 * quiet;
  const runs: { x: number; width: number }[] = [];
  for (let i = 0; i < sticker.modules.length; ) {
    if (sticker.modules[i] !== "1") {
      i++;
      continue;
    }
    let j = i;
    while (j < sticker.modules.length && sticker.modules[j] === "1") j++;
    runs.push({ x: quiet + i, width: j - i });
    i = j;
  }
  return (
    <div
      class={sticker.compact ? "sticker compact" : "sticker"}
      style={{ width: `${props.widthMm}mm`, height: `${props.heightMm}mm` }}
      aria-label={`Stiker ${sticker.code}`}
    >
      {(sticker.toko || sticker.date) && (
        <div class="sticker-header">
          <span class="sticker-toko">{sticker.toko ?? ""}</span>
          <span>{sticker.date ?? ""}</span>
        </div>
      )}
      {sticker.nameLines.map((line) => (
        <div class="sticker-name">{line}</div>
      ))}
      {sticker.price && (
        <div class="sticker-price">
          {sticker.price}
          {sticker.unit && <small> {sticker.unit}</small>}
        </div>
      )}
      <svg
        class="sticker-bars"
        viewBox={`0 0 ${total} 10`}
        preserveAspectRatio="none"
        style={sticker.barHeightMm > 0 ? { height: `${sticker.barHeightMm}mm`, flex: "none" } : undefined}
        aria-hidden="true"
      >
        {runs.map((run) => (
          <rect x={run.x} y={0} width={run.width} height={10} fill="#000" />
        ))}
      </svg>
      {sticker.readable && <div class="sticker-code">{sticker.code}</div>}
    </div>
  );
}

// Every sticker of a print: one per page on a roll, wrapped on A4 sheets.
export function StickerSheetDoc(props: { sheet: StickerSheet }) {
  const { sheet } = props;
  return (
    <div class={sheet.a4 ? "sticker-sheet a4" : "sticker-sheet roll"}>
      {sheet.stickers.map((sticker) => (
        <StickerDoc sticker={sticker} widthMm={sheet.widthMm} heightMm={sheet.heightMm} />
      ))}
    </div>
  );
}
