// "Pilihan" on the item form: the variant and add-on groups the cashier sees on this item, and the
// editor of one group with its options.
import { useEffect, useState } from "preact/hooks";
import { Button, Sheet, TextField, errorText, toast } from "../../components/ui";
import { type CatalogRow, type GroupDraft, type OptionDraft, type PilihanGroup, core } from "../../lib/core";
import { formatRupiah, useLive } from "../../lib/catalog";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

function RuleLabel(props: { group: PilihanGroup }) {
  const [label, setLabel] = useState("");
  useEffect(() => void core.pickRuleLabel(props.group.minPick, props.group.maxPick).then(setLabel), [props.group]);
  return <span class="muted small">{label}</span>;
}

export function PilihanSection(props: { row: CatalogRow }) {
  const online = useOnline();
  const pilihan = useLive(() => core.loadPilihan(), []);
  const [editing, setEditing] = useState<GroupDraft | null>(null);
  const [choosing, setChoosing] = useState(false);
  const tied = props.row.modifierGroups;
  const offline = online ? undefined : PERLU_KONEKSI;

  function edit(group: PilihanGroup) {
    setEditing({
      id: group.id,
      name: group.name,
      minPick: group.minPick,
      maxPick: group.maxPick,
      itemId: group.itemId,
      shared: group.itemId === null,
      options: group.options.map((o) => ({
        id: o.id,
        name: o.name,
        priceDelta: o.priceDelta,
        lines: o.lines.map((l) => ({ ingredientId: l.ingredientId, unitId: l.unitId, qty: l.qty })),
      })),
    });
  }

  async function setTied(groupIds: string[]) {
    try {
      await core.setItemPilihan(props.row.id, groupIds);
    } catch (e) {
      toast(errorText(e));
    }
  }

  const shared = (pilihan.value?.groups ?? []).filter((g) => g.itemId === null || g.itemId === props.row.id);
  return (
    <section class="card form-section">
      <h2>Pilihan</h2>
      <p class="muted">Varian wajib dipilih kasir (mis. ukuran); tambahan boleh dilewati (mis. topping).</p>
      {tied.length === 0 && <p class="muted">Belum ada pilihan di barang ini.</p>}
      <ul class="manage-list">
        {tied.map((group) => (
          <li class="manage-row">
            <span>
              <strong>{group.name}</strong> <RuleLabel group={group} />
              {group.itemId && <span class="muted small"> · khusus {props.row.name}</span>}
              <div class="muted small">
                {group.options.map((o) => (o.priceDelta > 0 ? `${o.name} +${formatRupiah(o.priceDelta)}` : o.name)).join(", ")}
              </div>
            </span>
            <span class="actions">
              <Button variant="ghost" disabled={!online} title={offline} onClick={() => edit(group)}>Ubah</Button>
              <Button variant="ghost" disabled={!online} title={offline}
                onClick={() => setTied(tied.filter((g) => g.id !== group.id).map((g) => g.id))}>Lepas</Button>
            </span>
          </li>
        ))}
      </ul>
      <div class="actions">
        <Button disabled={!online} title={offline}
          onClick={() => setEditing({ id: null, name: "", minPick: 1, maxPick: 1, itemId: props.row.id, shared: false,
            options: [blankOption(), blankOption()] })}>
          + Pilihan baru
        </Button>
        <Button disabled={!online || shared.length === 0} title={offline} onClick={() => setChoosing(true)}>
          Pakai pilihan yang ada
        </Button>
      </div>
      {choosing && (
        <Sheet title="Pakai pilihan yang ada" onClose={() => setChoosing(false)}>
          <ul class="manage-list">
            {shared.map((group) => {
              const on = tied.some((g) => g.id === group.id);
              return (
                <li class="manage-row">
                  <label class="switch">
                    <input type="checkbox" checked={on}
                      onChange={() => setTied(on ? tied.filter((g) => g.id !== group.id).map((g) => g.id)
                        : [...tied.map((g) => g.id), group.id])} />
                    {group.name} <RuleLabel group={group} />
                  </label>
                </li>
              );
            })}
          </ul>
        </Sheet>
      )}
      {editing && <GroupEditorSheet draft={editing} itemName={props.row.name} onClose={() => setEditing(null)} />}
    </section>
  );
}

const blankOption = (): OptionDraft => ({ id: null, name: "", priceDelta: 0, lines: [] });

export function GroupEditorSheet(props: { draft: GroupDraft; itemName: string; onClose: () => void }) {
  const [draft, setDraft] = useState<GroupDraft>(props.draft);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [sentence, setSentence] = useState("");
  useEffect(() => void core.pickRuleSentence(draft.minPick, draft.maxPick).then(setSentence), [draft.minPick, draft.maxPick]);

  function option(index: number, change: Partial<OptionDraft>) {
    setProblem(null);
    setDraft((d) => ({ ...d, options: d.options.map((o, i) => (i === index ? { ...o, ...change } : o)) }));
  }

  async function save() {
    setBusy(true);
    setProblem(null);
    try {
      await core.saveModifierGroup(draft);
      toast("Pilihan disimpan");
      props.onClose();
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  async function remove() {
    if (!draft.id) return;
    try {
      await core.deleteModifierGroup(draft.id);
      toast("Pilihan dihapus");
      props.onClose();
    } catch (e) {
      setProblem(errorText(e));
    }
  }

  return (
    <Sheet title={draft.id ? `Ubah ${props.draft.name}` : "Pilihan baru"} subtitle={sentence} onClose={props.onClose}>
      <div class="form-section">
        <TextField label="Nama pilihan" value={draft.name} autoFocus
          onInput={(name) => (setProblem(null), setDraft((d) => ({ ...d, name })))} />
        <div class="field-row">
          <div class="field">
            <label for="min-pick">Minimal pilih</label>
            <select id="min-pick" value={draft.minPick}
              onChange={(e) => setDraft((d) => ({ ...d, minPick: Number((e.target as HTMLSelectElement).value) }))}>
              {[0, 1, 2, 3, 4, 5].map((n) => (
                <option value={n}>{n === 0 ? "0 (tambahan, boleh dilewati)" : n}</option>
              ))}
            </select>
          </div>
          <div class="field">
            <label for="max-pick">Maksimal pilih</label>
            <select id="max-pick" value={draft.maxPick}
              onChange={(e) => setDraft((d) => ({ ...d, maxPick: Number((e.target as HTMLSelectElement).value) }))}>
              {[1, 2, 3, 4, 5].map((n) => (
                <option value={n}>{n}</option>
              ))}
            </select>
          </div>
        </div>
        {!draft.id && draft.itemId && (
          <label class="switch">
            <input type="checkbox" checked={draft.shared} onChange={() => setDraft((d) => ({ ...d, shared: !d.shared }))} />
            Bisa dipakai barang lain (kalau tidak, khusus {props.itemName})
          </label>
        )}
        <table class="units-table">
          <thead>
            <tr>
              <th>Opsi</th>
              <th class="num col-price">Tambahan harga</th>
              <th class="col-remove" aria-label="Hapus" />
            </tr>
          </thead>
          <tbody>
            {draft.options.map((o, i) => (
              <tr>
                <td><input aria-label={`Nama opsi ${i + 1}`} value={o.name}
                  onInput={(e) => option(i, { name: (e.target as HTMLInputElement).value })} /></td>
                <td><input class="num" inputMode="numeric" aria-label={`Tambahan harga opsi ${i + 1}`} value={String(o.priceDelta ?? "")}
                  onInput={(e) => option(i, { priceDelta: (e.target as HTMLInputElement).value })} /></td>
                <td><Button variant="ghost" aria-label={`Hapus opsi ${i + 1}`}
                  onClick={() => setDraft((d) => ({ ...d, options: d.options.filter((_, j) => j !== i) }))}>✕</Button></td>
              </tr>
            ))}
          </tbody>
        </table>
        <div>
          <Button onClick={() => setDraft((d) => ({ ...d, options: [...d.options, blankOption()] }))}>+ Tambah opsi</Button>
        </div>
        {problem && <p class="error-line" role="alert">{problem}</p>}
        <div class="form-actions">
          {draft.id && <Button onClick={remove}>Hapus pilihan</Button>}
          <span class="spacer" />
          <Button onClick={props.onClose}>Batal</Button>
          <Button variant="primary" busy={busy} disabled={busy} onClick={save}>{busy ? "Menyimpan…" : "Simpan"}</Button>
        </div>
      </div>
    </Sheet>
  );
}
