// Numbers as a shop types them, read the Indonesian way on every screen: "." groups thousands and ","
// starts the decimals. "1.500" is fifteen hundred, "1,5" one and a half, "1.500,25" fifteen hundred
// and a quarter. A dot that does not group three digits ("1.5") is refused rather than guessed, so a
// figure is never read a thousand times too small or too large.

const GROUPED = /^(\d{1,3}(?:\.\d{3})+|\d+)?(?:,(\d+))?$/;

// The number typed, or null when the text is empty or not a number. A leading "-" is kept;
// "Rp" and spaces are ignored.
export function parseNumber(text: string): number | null {
  let cleaned = text.replace(/\s+/g, "").replace(/^rp\.?/i, "");
  const negative = cleaned.startsWith("-");
  if (negative) cleaned = cleaned.slice(1);
  if (cleaned === "" || cleaned === ",") return null;
  const match = GROUPED.exec(cleaned);
  if (!match) return null;
  const whole = (match[1] ?? "0").replace(/\./g, "");
  const value = Number(match[2] === undefined ? whole : `${whole}.${match[2]}`);
  if (!Number.isFinite(value)) return null;
  return negative && value !== 0 ? -value : value;
}

// A whole rupiah amount ("Rp 15.000" → 15000), or null when empty, not a number or not whole.
export function parseRupiah(text: string): number | null {
  const value = parseNumber(text);
  return value !== null && Number.isSafeInteger(value) ? value : null;
}

// The same figure written back the way it is read: 1500.25 → "1.500,25".
export function formatTyped(value: number): string {
  const [whole, decimals] = String(Math.abs(value)).split(".");
  const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ".");
  return `${value < 0 ? "-" : ""}${grouped}${decimals ? `,${decimals}` : ""}`;
}
