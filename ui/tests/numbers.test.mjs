// The Indonesian reading of typed numbers, the same on every screen.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { transformSync } from "rolldown/utils";

const source = new URL("../src/lib/numbers.ts", import.meta.url);
const { code } = transformSync(source.pathname, readFileSync(source, "utf8"));
const { parseNumber, parseRupiah, formatTyped } = await import(`data:text/javascript,${encodeURIComponent(code)}`);

test("dots group thousands and a comma starts the decimals", () => {
  const cases = [
    ["1.500", 1500],
    ["1500", 1500],
    ["1,5", 1.5],
    ["0,25", 0.25],
    [",5", 0.5],
    ["1.500,25", 1500.25],
    ["12.345.678", 12345678],
    ["Rp 15.000", 15000],
    ["rp15.000", 15000],
    [" 2 ", 2],
    ["-3", -3],
    ["-1,5", -1.5],
    ["0", 0],
  ];
  for (const [text, want] of cases) assert.equal(parseNumber(text), want, text);
});

test("what cannot be read for certain is refused, not guessed", () => {
  for (const text of ["", " ", "-", ",", "1.5", "1.50", "1.5000", "1,5,0", "1,", "1.500.", "abc", "1e3", "12a", "1.500,5.0"])
    assert.equal(parseNumber(text), null, JSON.stringify(text));
});

test("rupiah are whole", () => {
  assert.equal(parseRupiah("Rp 1.500"), 1500);
  assert.equal(parseRupiah("1.500,50"), null);
  assert.equal(parseRupiah(""), null);
});

test("a figure is written back the way it is read", () => {
  for (const value of [0, 5, 1500, 1500.25, 12345678, -3.5]) {
    assert.equal(parseNumber(formatTyped(value)), value, String(value));
  }
  assert.equal(formatTyped(1500.25), "1.500,25");
});
