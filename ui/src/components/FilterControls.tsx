// The controls of a list's filter bar: a chip that is on or off, a labelled group of chips, and the
// sort choice.
import type { ComponentChildren } from "preact";

export function ToggleChip(props: { on: boolean; onClick: () => void; expanded?: boolean; children: ComponentChildren }) {
  return (
    <button
      type="button"
      class={props.on ? "chip-button on" : "chip-button"}
      aria-pressed={props.expanded === undefined ? props.on : undefined}
      aria-expanded={props.expanded}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

// One choice of a chip group (role radiogroup around them).
export function RadioChip(props: { checked: boolean; onClick: () => void; title?: string; children: ComponentChildren }) {
  return (
    <button
      type="button"
      role="radio"
      aria-checked={props.checked}
      class={props.checked ? "chip-button on" : "chip-button"}
      title={props.title}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

export function FilterChips(props: { label: string; children: ComponentChildren }) {
  return (
    <div class="filter-group">
      <span class="muted small">{props.label}</span>
      <div class="chips" role="group" aria-label={props.label}>
        {props.children}
      </div>
    </div>
  );
}

export function SortSelect(props: { value: string; options: [string, string][]; onChange: (value: string) => void }) {
  return (
    <label class="sort-select">
      <span class="muted small">Urutkan</span>
      <select value={props.value} onChange={(e) => props.onChange((e.target as HTMLSelectElement).value)}>
        {props.options.map(([value, label]) => (
          <option value={value}>{label}</option>
        ))}
      </select>
    </label>
  );
}
