// Pengaturan: the sections the user may open, the one named by `bagian` shown.
import { useEffect, useState } from "preact/hooks";
import { Button, FormError, TextField, errorText, toast, usePageTitle, useFormSubmit } from "../../components/ui";
import { core, type SessionState, type StoreMembership, type TokoProfile, type TokoSettings, POLICY } from "../../lib/core";
import { navigate } from "../../lib/router";
import { AiConnectionsSection } from "../team/AiConnectionsSection";
import { DevicesSection } from "../team/DevicesSection";
import { CustomerCategoriesSection } from "../customers/CustomerCategoriesSection";
import { KasirSettingsSection } from "./KasirSettingsSection";
import { LogoField } from "./LogoField";
import { PaymentAccountsSection } from "./PaymentAccountsSection";
import { PrinterSection } from "../printing/PrinterSection";
import { RolesSection } from "../team/RolesSection";
import { LabelSettingsSection } from "./LabelSettingsSection";
import { StaffSection } from "../team/StaffSection";
import { StrukSettingsSection } from "./StrukSettingsSection";
import { PERLU_KONEKSI, useOnline } from "../../lib/session";

type Section = { key: string; title: string; group: string; anyOf?: string[] };
// Sections are listed as their screens exist, in their groups; a section shows when the role holds
// any of its permissions.
const SECTIONS: Section[] = [
  { key: "akun", title: "Akun", group: "Toko" },
  { key: "profil", title: "Profil Toko", group: "Toko", anyOf: [POLICY.SETTING_STORE_UPDATE] },
  { key: "preferensi", title: "Preferensi Kasir", group: "Kasir", anyOf: [POLICY.SETTING_STORE_UPDATE] },
  { key: "struk", title: "Struk & Nota", group: "Kasir", anyOf: [POLICY.SETTING_STORE_UPDATE] },
  { key: "label", title: "Label Barcode", group: "Kasir", anyOf: [POLICY.SETTING_STORE_UPDATE] },
  { key: "printer", title: "Printer", group: "Kasir" },
  { key: "rekening", title: "Rekening & Pembayaran", group: "Kasir", anyOf: [POLICY.SETTING_REKENING_MANAGE] },
  { key: "kategori-pelanggan", title: "Kategori Pelanggan", group: "Penjualan", anyOf: [POLICY.MEMBER_CATEGORY_MANAGE] },
  { key: "pengguna", title: "Pengguna", group: "Akses", anyOf: [POLICY.SETTING_USER_LIST, POLICY.ADMIN_ROLE_LIST] },
  { key: "perangkat", title: "Perangkat", group: "Akses", anyOf: [POLICY.SETTING_DEVICE_LIST] },
  { key: "koneksi-ai", title: "Koneksi AI", group: "Akses" },
];
// Earlier addresses of sections that moved: the section and, for Pengguna, its tab.
const MOVED: Record<string, [string, string?]> = {
  kasir: ["preferensi"],
  staf: ["pengguna", "staf"],
  role: ["pengguna", "role"],
};

const WEEKDAYS: [string, string][] = [
  ["sen", "Senin"], ["sel", "Selasa"], ["rab", "Rabu"], ["kam", "Kamis"], ["jum", "Jumat"], ["sab", "Sabtu"], ["min", "Minggu"],
];

export function SettingsPage(props: { session: SessionState; search: string }) {
  usePageTitle("Pengaturan");
  const [visible, setVisible] = useState<Section[] | null>(null);
  useEffect(() => {
    const may = (policy: string) => core.can(props.session, { startsWith: null, equal: policy });
    Promise.all(SECTIONS.map((s) => (s.anyOf ? Promise.all(s.anyOf.map(may)).then((held) => held.some(Boolean)) : true))).then(
      (allowed) => setVisible(SECTIONS.filter((_, i) => allowed[i])),
    );
  }, [props.session]);
  if (!visible) return null;
  const asked = new URLSearchParams(props.search).get("bagian") ?? "";
  const [wanted, tab] = MOVED[asked] ?? [asked, undefined];
  const open = visible.find((s) => s.key === wanted) ?? visible[0];
  return (
    <div class="settings">
      <nav class="settings-nav" aria-label="Bagian pengaturan">
        <h1>Pengaturan</h1>
        {visible.map((s, i) => (
          <>
            {(i === 0 || visible[i - 1].group !== s.group) && <span class="settings-group">{s.group}</span>}
            <button
              class={s.key === open.key ? "active" : undefined}
              aria-current={s.key === open.key ? "page" : undefined}
              onClick={() => navigate(`/pengaturan?bagian=${s.key}`, { replace: true })}
            >
              {s.title}
            </button>
          </>
        ))}
      </nav>
      <section class="settings-body card">
        <h2>{open.key === "printer" ? "Printer · perangkat ini" : open.title}</h2>
        {open.key === "akun" && <AccountSection session={props.session} />}
        {open.key === "profil" && <ProfileSection />}
        {open.key === "preferensi" && <KasirSettingsSection />}
        {open.key === "struk" && <StrukSettingsSection />}
        {open.key === "label" && <LabelSettingsSection />}
        {open.key === "rekening" && <PaymentAccountsSection />}
        {open.key === "kategori-pelanggan" && <CustomerCategoriesSection />}
        {open.key === "pengguna" && <PenggunaSection session={props.session} tab={tab} />}
        {open.key === "perangkat" && <DevicesSection session={props.session} />}
        {open.key === "koneksi-ai" && <AiConnectionsSection />}
        {open.key === "printer" && <PrinterSection />}
      </section>
    </div>
  );
}

// Pengguna: the store's people, and their roles with the permissions each holds, as two tabs.
function PenggunaSection(props: { session: SessionState; tab?: string }) {
  const [tabs, setTabs] = useState<[string, string][] | null>(null);
  const [chosen, setChosen] = useState<string | undefined>(props.tab);
  useEffect(() => {
    const may = (policy: string) => core.can(props.session, { startsWith: null, equal: policy });
    Promise.all([may(POLICY.SETTING_USER_LIST), may(POLICY.ADMIN_ROLE_LIST)]).then(([users, roles]) => {
      const shown: [string, string][] = [];
      if (users) shown.push(["staf", "Staf"]);
      if (roles) shown.push(["role", "Role & Izin"]);
      setTabs(shown);
    });
  }, [props.session]);
  if (!tabs) return null;
  const open = tabs.find(([key]) => key === chosen)?.[0] ?? tabs[0]?.[0];
  return (
    <div>
      <div class="tabs" role="tablist" aria-label="Pengguna">
        {tabs.map(([key, title]) => (
          <button role="tab" aria-selected={key === open} class={key === open ? "tab active" : "tab"} onClick={() => setChosen(key)}>
            {title}
          </button>
        ))}
      </div>
      {open === "staf" && <StaffSection session={props.session} />}
      {open === "role" && <RolesSection />}
    </div>
  );
}

function AccountSection(props: { session: SessionState }) {
  const online = useOnline();
  const [stores, setStores] = useState<StoreMembership[] | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [newName, setNewName] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [linkText, setLinkText] = useState<string | null>(null);
  useEffect(() => {
    core.loadMyStores().then(setStores).catch(() => setStores([]));
  }, [props.session.session?.tenantId]);
  const owner = props.session.session?.role === "OWNER";

  async function switchTo(tenantId: string) {
    setBusy(tenantId);
    const backstop = window.setTimeout(() => setBusy(null), 15_000);
    try {
      await core.switchStore(tenantId);
      navigate("/dashboard");
    } catch (e) {
      toast(errorText(e));
    } finally {
      window.clearTimeout(backstop);
      setBusy(null);
    }
  }
  async function openSample() {
    setBusy("contoh");
    try {
      toast(await core.openSampleStore());
      navigate("/dashboard");
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(null);
    }
  }
  async function add(event: Event) {
    event.preventDefault();
    setProblem(null);
    try {
      toast(await core.addStore(newName));
      setNewName("");
      navigate("/dashboard");
    } catch (e) {
      setProblem(errorText(e));
    }
  }

  return (
    <div>
      <dl class="facts">
        <dt>Nama</dt>
        <dd>{props.session.name}</dd>
        {props.session.email && (
          <>
            <dt>Email</dt>
            <dd>{props.session.email}</dd>
          </>
        )}
        <dt>Toko</dt>
        <dd>{props.session.session?.tokoName}</dd>
        <dt>Peran</dt>
        <dd>{props.session.session?.role === "OWNER" ? "Pemilik toko" : props.session.session?.role}</dd>
      </dl>
      <h3>Toko Anda</h3>
      {props.session.demo && (
        <p class="sample-note">Ini toko contoh untuk {props.session.demo.forTokoName}. Yang Anda coba di sini tidak mengubah toko itu.</p>
      )}
      {!stores && <p class="muted">Memuat…</p>}
      <ul class="store-list">
        {stores?.map((store) => (
          <li>
            <span>
              {store.label} {store.demo && <span class="status status-terjadwal">contoh</span>}
            </span>
            {store.active ? (
              <span class="muted">Toko ini</span>
            ) : (
              <Button disabled={!online || busy !== null} title={online ? undefined : PERLU_KONEKSI}
                busy={busy === store.tenantId} onClick={() => switchTo(store.tenantId)}>
                {busy === store.tenantId ? "Berpindah…" : "Pindah"}
              </Button>
            )}
          </li>
        ))}
      </ul>
      {owner && stores && !stores.some((store) => store.demo) && (
        <div class="sample-store">
          <p class="muted">
            Ingin mencoba dulu tanpa mengubah toko Anda? Toko contoh berisi barang, stok, pelanggan, dan promo siap
            pakai selama 14 hari.
          </p>
          <Button disabled={!online || busy !== null} title={online ? undefined : PERLU_KONEKSI}
            busy={busy === "contoh"} onClick={openSample}>
            {busy === "contoh" ? "Menyiapkan toko contoh…" : "Coba toko contoh"}
          </Button>
        </div>
      )}
      {owner && (
        <form onSubmit={add} class="add-store" noValidate>
          <TextField label="Nama toko baru" value={newName} onInput={setNewName} error={problem} />
          <Button type="submit" disabled={!online} title={online ? undefined : PERLU_KONEKSI}>
            Tambah toko
          </Button>
        </form>
      )}
      <h3>Kata sandi</h3>
      {!props.session.hasPassword && (
        <p class="muted">
          Akun ini dibuat lewat Google dan belum punya kata sandi. Masuk dengan Google sudah tidak tersedia — atur kata
          sandi sekarang supaya tetap bisa masuk, termasuk dari aplikasi Android dan desktop.
        </p>
      )}
      <Button disabled={!online} title={online ? undefined : PERLU_KONEKSI}
        onClick={async () => setLinkText(await core.sendPasswordLink().catch(errorText))}>
        {props.session.hasPassword ? "Kirim tautan ganti kata sandi" : "Kirim tautan atur kata sandi"}
      </Button>
      {linkText && <p class="muted">{linkText}</p>}
      <hr />
      <Button
        onClick={async () => {
          await core.signOut();
          navigate("/login", { replace: true });
        }}
      >
        Keluar
      </Button>
    </div>
  );
}

function ProfileSection() {
  const online = useOnline();
  const [settings, setSettings] = useState<TokoSettings | null>(null);
  const [name, setName] = useState("");
  const [profile, setProfile] = useState<TokoProfile | null>(null);
  const [shortDays, setShortDays] = useState("");
  useEffect(() => {
    core.loadTokoSettings().then((s) => {
      setSettings(s);
      setName(s.identity.tokoName);
      setProfile(s.profile);
    });
  }, []);
  useEffect(() => {
    if (profile) core.formatOpenDays(profile.openDays).then(setShortDays);
  }, [profile?.openDays.join(",")]);
  const { busy, error, submit: save } = useFormSubmit(async () => {
    if (name.trim() !== settings!.identity.tokoName)
      await core.saveTokoIdentity(name, settings!.identity.notaPrefix ?? "", null);
    await core.saveProfilToko({ ...profile!, openDays: await core.normalizeOpenDays(profile!.openDays) });
    toast("Profil toko disimpan");
  });
  if (!settings || !profile) return <p class="muted">Memuat…</p>;
  const set = (key: keyof TokoProfile) => (value: string) => setProfile({ ...profile, [key]: value || null });
  const toggleDay = (day: string) =>
    setProfile({
      ...profile,
      openDays: profile.openDays.includes(day) ? profile.openDays.filter((d) => d !== day) : [...profile.openDays, day],
    });

  return (
    <form onSubmit={save} noValidate>
      <FormError message={error} />
      <LogoField disabled={online ? undefined : PERLU_KONEKSI} />
      <TextField label="Nama toko" value={name} onInput={setName} />
      <TextField label="Alamat" value={profile.address ?? ""} onInput={set("address")} />
      <div class="two">
        <TextField label="Telepon" type="tel" value={profile.phone ?? ""} onInput={set("phone")} />
        <TextField label="Email toko" type="email" value={profile.email ?? ""} onInput={set("email")} />
      </div>
      <div class="field">
        <span class="field-label">Hari buka</span>
        <div class="day-chips" role="group" aria-label="Hari buka">
          {WEEKDAYS.map(([key, label]) => (
            <button type="button" aria-pressed={profile.openDays.includes(key)} onClick={() => toggleDay(key)}>
              {label}
            </button>
          ))}
        </div>
        {shortDays && <span class="hint">{shortDays}</span>}
      </div>
      <div class="two">
        <TextField label="Jam buka" value={profile.openTime ?? ""} onInput={set("openTime")} hint="contoh 07:00" />
        <TextField label="Jam tutup" value={profile.closeTime ?? ""} onInput={set("closeTime")} hint="contoh 21:00" />
      </div>
      <Button type="submit" variant="primary" disabled={busy || !online} title={online ? undefined : PERLU_KONEKSI}>
        {busy ? "Menyimpan…" : "Simpan"}
      </Button>
    </form>
  );
}
