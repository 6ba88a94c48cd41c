// Catalog reads that follow the device's copy: re-read whenever a table they use changes.
import { useEffect, useState } from "preact/hooks";
import { core, onCoreEvent } from "./core";

export const CATALOG_TABLES = [
  "categories",
  "brands",
  "items",
  "itemUnits",
  "recipeLines",
  "modifierGroups",
  "modifierOptions",
  "itemModifierGroups",
  "stockMovements",
  "sales",
  "outbox",
  "purchases",
];

// The value of `read`, read again when one of `tables` changes or `deps` change.
export function useLive<T>(read: () => Promise<T>, deps: unknown[], tables: string[] = CATALOG_TABLES) {
  const [value, setValue] = useState<T | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let sequence = 0;
    const run = () => {
      const mine = ++sequence;
      read()
        .then((v) => live && mine === sequence && (setValue(v), setError(null)))
        .catch((e) => live && mine === sequence && setError(e instanceof Error ? e.message : String(e)));
    };
    run();
    const stop = onCoreEvent("replica-changed", (change) => {
      if (change.tables.some((t) => tables.includes(t))) run();
    });
    return () => {
      live = false;
      stop();
    };
  }, deps);
  return { value, error };
}

const rupiah = new Intl.NumberFormat("id-ID");
// A figure the core works out from the inputs in `deps`; only the answer to the latest inputs is
// kept, so a slow answer never overwrites a newer one.
export function useCoreValue<T>(read: () => Promise<T> | null, deps: unknown[]): T | null {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    let live = true;
    const pending = read();
    if (pending === null) setValue(null);
    else void pending.then((v) => live && setValue(v));
    return () => {
      live = false;
    };
  }, deps);
  return value;
}

export const formatRupiah = (amount: number) => `Rp ${rupiah.format(amount)}`;
const quantity = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 3 });
export const formatQty = (qty: number) => quantity.format(qty);

export const STATUS_LABEL: Record<string, string> = { HABIS: "Habis", MENIPIS: "Menipis", TERSEDIA: "Tersedia" };
