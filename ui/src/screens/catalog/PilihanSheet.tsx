// The choice sheet: an item's variant and add-on groups. Variants must be chosen before the line
// is added; the confirm button says what is still missing.
import { useEffect, useState } from "preact/hooks";
import { Button, Sheet, errorText } from "../../components/ui";
import { core, type CatalogRow, type PilihanGroup } from "../../lib/core";
import { formatRupiah } from "../../lib/catalog";

export function PilihanSheet(props: {
  itemId: string;
  initial: string[];
  confirmLabel: "Tambah ke keranjang" | "Simpan pilihan";
  onConfirm: (optionIds: string[]) => Promise<void>;
  onClose: () => void;
}) {
  const [row, setRow] = useState<CatalogRow | null>(null);
  const [picked, setPicked] = useState<string[]>(props.initial);
  const [problem, setProblem] = useState<string | null>("…");
  const [unitPrice, setUnitPrice] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    core.loadCatalogRow(props.itemId).then(setRow);
  }, [props.itemId]);
  useEffect(() => {
    if (!row) return;
    core.validatePicks(row.modifierGroups, picked).then(setProblem);
    const unit = row.baseUnit ?? row.units[0];
    if (!unit) return;
    const modifiers = row.modifierGroups.flatMap((g) =>
      g.options
        .filter((o) => picked.includes(o.id))
        .map((o) => ({ groupId: g.id, optionId: o.id, name: o.name, priceDelta: o.priceDelta })),
    );
    core
      .cartLineUnitPrice({ key: "", item: {}, unit, qty: 1, price: unit.sellPrice, priceOverridden: false, modifiers, memo: null })
      .then(setUnitPrice);
  }, [row, picked]);

  function toggle(group: PilihanGroup, optionId: string) {
    const inGroup = group.options.map((o) => o.id);
    const chosen = picked.filter((id) => inGroup.includes(id));
    const others = picked.filter((id) => !inGroup.includes(id));
    if (group.maxPick === 1) {
      if (chosen.includes(optionId)) {
        if (group.minPick >= 1) return; // a variant stays chosen
        setPicked(others);
      } else setPicked([...others, optionId]);
      return;
    }
    if (chosen.includes(optionId)) setPicked(picked.filter((id) => id !== optionId));
    else if (group.maxPick <= 0 || chosen.length < group.maxPick) setPicked([...picked, optionId]);
  }

  async function confirm() {
    try {
      await props.onConfirm(picked);
    } catch (e) {
      setError(errorText(e));
    }
  }

  return (
    <Sheet title={row?.name ?? "Pilihan"} subtitle="Pilih varian dan tambahan" onClose={props.onClose}>
      {row?.modifierGroups.map((group) => (
        <fieldset class="pilihan-group">
          <legend>
            {group.name}
            <span class="muted"> · {group.minPick >= 1 ? "wajib" : "boleh dilewati"}</span>
          </legend>
          <div class="pilihan-options">
            {group.options.map((option) => (
              <button
                type="button"
                class={picked.includes(option.id) ? "chip-button on" : "chip-button"}
                aria-pressed={picked.includes(option.id)}
                onClick={() => toggle(group, option.id)}
              >
                {option.name}
                <span class="num">{option.priceDelta > 0 ? ` +${formatRupiah(option.priceDelta)}` : " gratis"}</span>
              </button>
            ))}
          </div>
        </fieldset>
      ))}
      {error && (
        <p class="error-line" role="alert">
          {error}
        </p>
      )}
      <footer class="sheet-foot">
        <span class="num">{unitPrice !== null ? formatRupiah(unitPrice) : ""}</span>
        <Button variant="primary" disabled={problem !== null} title={problem ?? undefined} onClick={confirm}>
          {props.confirmLabel}
        </Button>
      </footer>
    </Sheet>
  );
}
