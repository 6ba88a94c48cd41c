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
export const formatRupiah = (amount: number) => `Rp ${rupiah.format(amount)}`;
const quantity = new Intl.NumberFormat("id-ID", { maximumFractionDigits: 3 });
export const formatQty = (qty: number) => quantity.format(qty);

export const STATUS_LABEL: Record<string, string> = { HABIS: "Habis", MENIPIS: "Menipis", TERSEDIA: "Tersedia" };
