// Settings "Staf": the store's users, adding someone, and the owner's changes to each person.
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, TextField, errorText, toast } from "../../components/ui";
import { type AssignableRole, type SessionState, type StoreUser, type StoreUserFilter, core, POLICY } from "../../lib/core";
import { ToggleChip } from "../../components/FilterControls";
import { useCoreValue } from "../../lib/catalog";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

type Editing = { user: StoreUser; action: "name" | "password"; value: string } | null;

export function StaffSection(props: { session: SessionState }) {
  const online = useOnline();
  const [users, setUsers] = useState<StoreUser[] | null>(null);
  const [roles, setRoles] = useState<AssignableRole[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [mayInvite, setMayInvite] = useState(false);
  const [mayUpdate, setMayUpdate] = useState(false);
  const [adding, setAdding] = useState(false);
  const [draft, setDraft] = useState({ name: "", email: "", roleId: "", password: "" });
  const [addProblem, setAddProblem] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing>(null);
  const [labels, setLabels] = useState<Record<string, string>>({});
  const [filter, setFilter] = useState<StoreUserFilter>({ query: "", roleId: null, status: null, neverSignedIn: false });
  // Typing asks on every key; only the answer for the newest filter is shown.
  const shown = useCoreValue(() => (users ? core.filterStoreUsers(users, filter) : null), [users, filter]);

  const load = () =>
    Promise.all([core.loadStoreUsers(), core.loadAssignableRoles()])
      .then(([list, assignable]) => {
        setUsers(list);
        setRoles(assignable);
        setError(null);
        Promise.all(["AKTIF", "NONAKTIF", "DIUNDANG"].map((s) => core.userStatusLabel(s))).then(([a, n, d]) =>
          setLabels({ AKTIF: a, NONAKTIF: n, DIUNDANG: d }),
        );
      })
      .catch((e) => setError(errorText(e)));
  useEffect(() => {
    load();
    core.can(props.session, { startsWith: null, equal: POLICY.SETTING_USER_INVITE }).then(setMayInvite);
    core.can(props.session, { startsWith: null, equal: POLICY.SETTING_USER_UPDATE }).then(setMayUpdate);
  }, []);

  async function act(run: () => Promise<string>) {
    try {
      toast(await run());
      setEditing(null);
      load();
    } catch (e) {
      toast(errorText(e));
    }
  }

  async function openAdd() {
    // The default role is asked for before the form opens: filling it in afterwards would wipe
    // whatever the owner has already typed.
    const roleId = (await core.defaultRoleId(roles)) ?? "";
    setDraft({ name: "", email: "", roleId, password: "" });
    setAddProblem(null);
    setAdding(true);
  }

  async function add(event: Event) {
    event.preventDefault();
    const user = { name: draft.name, email: draft.email, roleId: draft.roleId, password: draft.password || null };
    const problem = await core.newUserProblem(user);
    if (problem) return setAddProblem(problem);
    try {
      toast(await core.addStoreUser(user));
      setAdding(false);
      load();
    } catch (e) {
      setAddProblem(errorText(e));
    }
  }

  if (error) return <p class="form-error">{error}</p>;
  if (!users) return <p class="muted">Memuat…</p>;
  const offline = online ? undefined : PERLU_KONEKSI;
  return (
    <div>
      {mayInvite && !adding && (
        <Button variant="primary" disabled={!online} title={offline} onClick={openAdd}>
          Tambah Pengguna
        </Button>
      )}
      {adding && (
        <form class="card form-section" noValidate onSubmit={add}>
          <h3>Tambah Pengguna</h3>
          <FormError message={addProblem} />
          <TextField label="Nama" value={draft.name} autoFocus onInput={(name) => setDraft((d) => ({ ...d, name }))} />
          <TextField label="Email" type="email" value={draft.email} onInput={(email) => setDraft((d) => ({ ...d, email }))} />
          <div class="field">
            <label for="staf-peran">Peran</label>
            <select id="staf-peran" value={draft.roleId} onChange={(e) => setDraft((d) => ({ ...d, roleId: (e.target as HTMLSelectElement).value }))}>
              {roles.map((role) => (
                <option value={role.id}>{role.code === "KASIR" ? "Kasir" : role.name}</option>
              ))}
            </select>
            <span class="hint">Izinnya diatur di tab Role &amp; Izin.</span>
          </div>
          <TextField label="Kata sandi (opsional)" type="password" value={draft.password}
            hint="Kosongkan untuk mengatur kata sandinya nanti; minimal 8 karakter."
            onInput={(password) => setDraft((d) => ({ ...d, password }))} />
          <div class="form-actions">
            <span class="spacer" />
            <Button onClick={() => setAdding(false)}>Batal</Button>
            <Button type="submit" variant="primary">Tambahkan</Button>
          </div>
        </form>
      )}
      <div class="filters staff-filters">
        <input class="search" type="search" placeholder="Cari nama atau email…" aria-label="Cari pengguna"
          value={filter.query} onInput={(e) => setFilter({ ...filter, query: (e.target as HTMLInputElement).value })} />
        <select class="control-select" aria-label="Peran" value={filter.roleId ?? ""}
          onChange={(e) => setFilter({ ...filter, roleId: (e.target as HTMLSelectElement).value || null })}>
          <option value="">Semua peran</option>
          {[...new Map(users.map((u) => [u.roleId, u.roleName ?? "—"])).entries()].map(([id, name]) => (
            <option value={id}>{name}</option>
          ))}
        </select>
        <select class="control-select" aria-label="Status" value={filter.status ?? ""}
          onChange={(e) => setFilter({ ...filter, status: (e.target as HTMLSelectElement).value || null })}>
          <option value="">Semua status</option>
          <option value="AKTIF">{labels.AKTIF ?? "Aktif"}</option>
          <option value="NONAKTIF">{labels.NONAKTIF ?? "Nonaktif"}</option>
        </select>
        <ToggleChip on={filter.neverSignedIn} onClick={() => setFilter({ ...filter, neverSignedIn: !filter.neverSignedIn })}>
          Belum pernah masuk
        </ToggleChip>
      </div>
      {shown?.length === 0 && <p class="muted">Tidak ada pengguna yang cocok.</p>}
      <ul class="device-list">
        {(shown ?? users).map((user) => (
          <li class="queue-row">
            <div class="top">
              <strong>
                {user.name} {user.isCurrent && <span class="muted">(Anda)</span>}
              </strong>
              <span class={user.status === "AKTIF" ? "chip" : "chip chip-warning"}>{labels[user.status] ?? user.status}</span>
            </div>
            <div class="muted">
              {user.email} · {user.roleName ?? "—"}
              {user.lastLoginAt ? ` · terakhir masuk ${new Date(user.lastLoginAt).toLocaleString("id-ID")}` : " · belum pernah masuk"}
            </div>
            {editing?.user.userId === user.userId && (
              <form class="inline-add" onSubmit={(e) => {
                e.preventDefault();
                act(() =>
                  editing.action === "name"
                    ? core.renameStoreUser(user.userId, editing.value)
                    : core.setStoreUserPassword(user.userId, user.name, editing.value, user.status === "DIUNDANG"),
                );
              }}>
                <input aria-label={editing.action === "name" ? "Nama baru" : "Kata sandi baru"} autoFocus
                  type={(editing.action === "password" ? "password" : "text") as "text"} value={editing.value}
                  onInput={(e) => setEditing({ ...editing, value: (e.target as HTMLInputElement).value })} />
                <Button type="submit" variant="primary">Simpan</Button>
                <Button onClick={() => setEditing(null)}>Batal</Button>
              </form>
            )}
            {editing?.user.userId === user.userId && editing.action === "password" && (
              <p class="muted small">
                {user.status === "DIUNDANG"
                  ? "Menyetel kata sandi langsung mengaktifkan akun ini. Berikan kata sandinya ke orang yang bersangkutan."
                  : "Kata sandi lama langsung tidak berlaku. Beri tahu orangnya sebelum menyimpan."}
              </p>
            )}
            {mayUpdate && !user.isCurrent && editing?.user.userId !== user.userId && (
              <div class="actions">
                <Button variant="ghost" disabled={!online} title={offline}
                  onClick={() => setEditing({ user, action: "name", value: user.name })}>Ubah nama</Button>
                <select aria-label={`Peran ${user.name}`} disabled={!online} value={user.roleId}
                  onChange={(e) => act(() => core.changeStoreUserRole(user.userId, user.name, (e.target as HTMLSelectElement).value))}>
                  {roles.map((role) => (
                    <option value={role.id}>{role.code === "KASIR" ? "Kasir" : role.name}</option>
                  ))}
                </select>
                <Button variant="ghost" disabled={!online} title={offline}
                  onClick={() => setEditing({ user, action: "password", value: "" })}>
                  {user.status === "DIUNDANG" ? "Atur kata sandi" : "Ganti kata sandi"}
                </Button>
                {user.status !== "DIUNDANG" && (
                  <Button variant="ghost" disabled={!online} title={offline}
                    onClick={() => act(() => core.setStoreUserActive(user.userId, user.name, user.status !== "AKTIF"))}>
                    {user.status === "AKTIF" ? "Nonaktifkan" : "Aktifkan kembali"}
                  </Button>
                )}
                <Button variant="ghost" disabled={!online} title={offline} onClick={() => act(() => core.removeStoreUser(user.userId))}>
                  Keluarkan dari toko
                </Button>
              </div>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}
