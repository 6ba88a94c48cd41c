// Settings "Role & Izin": the store's roles, a new role from a template or empty, and the policy
// editor (grouped, searchable, with who granted what). What a user may do to each role comes from
// the core.
import { useEffect, useRef, useState } from "preact/hooks";
import { Button, ConfirmSheet, FormError, TextField, errorText, toast } from "../../components/ui";
import { RadioChip, ToggleChip } from "../../components/FilterControls";
import { core, type PolicyEditorView, type RoleCard, type RoleTemplateInfo, type RolesTab } from "../../lib/core";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

type Confirm = { title: string; body: string; label: string; run: () => Promise<string> } | null;

export function RolesSection() {
  const online = useOnline();
  const [tab, setTab] = useState<RolesTab | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  const [editing, setEditing] = useState<string | null>(null);
  const [confirm, setConfirm] = useState<Confirm>(null);

  const load = () =>
    core.loadRolesTab().then(
      (loaded) => {
        setTab(loaded);
        setError(null);
      },
      (e) => setError(errorText(e)),
    );
  useEffect(() => void load(), []);

  async function act(run: () => Promise<string>) {
    toast(await run());
    setConfirm(null);
    await load();
  }

  if (error)
    return (
      <div>
        <FormError message={error} />
        <Button onClick={load}>Coba Lagi</Button>
      </div>
    );
  if (!tab) return <p class="muted">Memuat…</p>;
  const offline = online ? undefined : PERLU_KONEKSI;
  const role = tab.roles.find((r) => r.id === editing);
  if (role)
    return (
      <PolicyEditor
        role={role}
        tab={tab}
        online={online}
        onDone={() => setEditing(null)}
        onSaved={load}
        onConfirm={setConfirm}
        confirm={confirm}
        act={act}
      />
    );

  return (
    <div>
      {tab.mayCreate && !creating && (
        <Button variant="primary" disabled={!online} title={offline} onClick={() => setCreating(true)}>
          Buat Role
        </Button>
      )}
      {creating && (
        <NewRoleForm
          templates={tab.catalog.templates}
          onCancel={() => setCreating(false)}
          onCreated={async (roleId) => {
            setCreating(false);
            await load();
            setEditing(roleId);
          }}
        />
      )}
      <ul class="device-list">
        {tab.roles.map((r) => (
          <li class="queue-row">
            <div class="top">
              <strong>
                {r.name} {r.isSystem && <span class="chip">bawaan</span>}
              </strong>
              <span class="muted">{r.summary}</span>
            </div>
            {r.locked && <div class="muted small">{r.locked}</div>}
            {(r.mayEdit || r.mayReset || r.mayDelete) && (
              <div class="actions">
                {r.mayEdit && (
                  <Button variant="ghost" disabled={!online} title={offline} onClick={() => setEditing(r.id)}>
                    Atur Izin
                  </Button>
                )}
                {r.mayReset && (
                  <Button variant="ghost" disabled={!online} title={offline}
                    onClick={() => setConfirm({
                      title: "Kembalikan izin Kasir ke bawaan?",
                      body: "Semua izin role Kasir diganti dengan izin bawaan Lumbara. Izin yang pernah Anda tambahkan sendiri akan hilang.",
                      label: "Kembalikan",
                      run: () => core.resetKasirRole(r.id),
                    })}>
                    Kembalikan ke bawaan
                  </Button>
                )}
                {r.mayDelete && (
                  <Button variant="ghost" disabled={!online} title={offline}
                    onClick={() => setConfirm({
                      title: `Hapus role ${r.name}?`,
                      body: "Semua pengaturan izin role ini ikut hilang. Pengguna tidak ikut terhapus — pindahkan mereka ke role lain dulu jika masih ada.",
                      label: "Hapus",
                      run: () => core.deleteRole(r.id, r.name),
                    })}>
                    Hapus
                  </Button>
                )}
              </div>
            )}
          </li>
        ))}
      </ul>
      {confirm && (
        <ConfirmSheet title={confirm.title} body={confirm.body} confirmLabel={confirm.label}
          onConfirm={() => act(confirm.run)} onClose={() => setConfirm(null)} />
      )}
    </div>
  );
}

function NewRoleForm(props: { templates: RoleTemplateInfo[]; onCancel: () => void; onCreated: (roleId: string) => void }) {
  const [name, setName] = useState("");
  const [chosen, setChosen] = useState<string | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const picked = props.templates.find((t) => t.code === chosen);

  async function submit(event: Event) {
    event.preventDefault();
    setBusy(true);
    try {
      const created = await core.createRole(name, chosen);
      toast(created.message);
      props.onCreated(created.roleId);
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return (
    <form class="card form-section" noValidate onSubmit={submit}>
      <h3>Buat Role</h3>
      <FormError message={problem} />
      <TextField label="Nama role" value={name} autoFocus onInput={setName} />
      <div class="field">
        <span class="field-label">Mulai dari</span>
        <div class="chips" role="radiogroup" aria-label="Mulai dari">
          <RadioChip checked={chosen === null} onClick={() => setChosen(null)}>Kosong</RadioChip>
          {props.templates.map((t) => (
            <RadioChip checked={chosen === t.code} onClick={() => setChosen(t.code)}>
              {t.label} · {t.keys.length} izin
            </RadioChip>
          ))}
        </div>
        <span class="hint">{picked ? picked.description : "Tanpa izin apa pun — centang sendiri setelah dibuat."}</span>
      </div>
      <div class="form-actions">
        <span class="spacer" />
        <Button onClick={props.onCancel}>Batal</Button>
        <Button type="submit" variant="primary" busy={busy} disabled={busy}>Buat</Button>
      </div>
    </form>
  );
}

function PolicyEditor(props: {
  role: RoleCard;
  tab: RolesTab;
  online: boolean;
  onDone: () => void;
  onSaved: () => Promise<void>;
  confirm: Confirm;
  onConfirm: (confirm: Confirm) => void;
  act: (run: () => Promise<string>) => Promise<void>;
}) {
  const { role, tab } = props;
  const [ticked, setTicked] = useState<string[]>(role.policyIds);
  const [query, setQuery] = useState("");
  const [showCodes, setShowCodes] = useState(false);
  const [view, setView] = useState<PolicyEditorView | null>(null);
  const [busy, setBusy] = useState(false);
  const asked = useRef(0);
  useEffect(() => setTicked(role.policyIds), [role]);
  useEffect(() => {
    // Only the answer to the latest ticks and search is drawn.
    const ask = ++asked.current;
    core.policyEditorView(tab.catalog, ticked, role.grants, query).then((v) => ask === asked.current && setView(v));
  }, [ticked, query, role, tab]);

  const toggle = (name: string) =>
    setTicked((current) => (current.includes(name) ? current.filter((n) => n !== name) : [...current, name]));
  async function save() {
    setBusy(true);
    try {
      toast(await core.saveRolePolicies(role.id, role.name, ticked));
      await props.onSaved();
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  const offline = props.online ? undefined : PERLU_KONEKSI;
  return (
    <div class="policy-editor">
      <div class="policy-editor-head">
        <div>
          <h3>Izin {role.name}</h3>
          <span class="muted">{view?.counter}</span>
        </div>
        <select class="control-select" aria-label="Terapkan template" disabled={!props.online} title={offline} value=""
          onChange={(e) => {
            const chosen = tab.catalog.templates.find((t) => t.code === (e.target as HTMLSelectElement).value);
            if (!chosen) return;
            props.onConfirm({
              title: `Terapkan template ${chosen.label}?`,
              body: `Semua izin ${role.name} diganti dengan ${chosen.keys.length} izin template ${chosen.label}. ${chosen.description}`,
              label: "Terapkan",
              run: () => core.applyRoleTemplate(role.id, role.name, chosen),
            });
          }}>
          <option value="">Terapkan template…</option>
          {tab.catalog.templates.map((t) => (
            <option value={t.code}>{t.label}</option>
          ))}
        </select>
      </div>
      <div class="policy-editor-tools">
        <TextField label="Cari izin" type="search" value={query} onInput={setQuery} />
        <ToggleChip on={showCodes} onClick={() => setShowCodes(!showCodes)}>Tampilkan kode</ToggleChip>
      </div>
      {view?.emptyText && <p class="muted">{view.emptyText}</p>}
      {view?.groups.map((group) => (
        <fieldset class="policy-group">
          <legend>{group.label}</legend>
          {group.policies.map((p) => (
            <label class="policy-line">
              <input type="checkbox" checked={ticked.includes(p.name)} onChange={() => toggle(p.name)} />
              <span>
                <span class="policy-label">{p.label}</span>
                {showCodes && <code class="muted small"> {p.name}</code>}
                {p.hint && <span class="hint">{p.hint}</span>}
                {p.granted && <span class="muted small">{p.granted}</span>}
              </span>
            </label>
          ))}
        </fieldset>
      ))}
      <div class="form-actions sticky-actions">
        <span class="spacer" />
        <Button onClick={props.onDone}>Tutup</Button>
        <Button variant="primary" busy={busy} disabled={busy || !props.online} title={offline} onClick={save}>
          Simpan Izin
        </Button>
      </div>
      {props.confirm && (
        <ConfirmSheet title={props.confirm.title} body={props.confirm.body} confirmLabel={props.confirm.label}
          onConfirm={() => props.act(props.confirm!.run)} onClose={() => props.onConfirm(null)} />
      )}
    </div>
  );
}
