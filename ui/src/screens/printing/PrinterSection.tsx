// "Printer · perangkat ini": the receipt printers of this device, picked from what the computer
// can reach (system queues, serial ports, a LAN address), with the test page, the print width,
// printing on its own after a sale, and the cash drawer. Kept on this device only.
import { useEffect, useState } from "preact/hooks";
import { RadioChip } from "../../components/FilterControls";
import { Button, TextField, errorText, toast } from "../../components/ui";
import {
  core,
  onCoreEvent,
  type LabelPrinterProfile,
  type LabelPrinterSettings,
  type LabelStock,
  type PrinterProfile,
  type PrinterSettingsView,
  type SerialPortEntry,
  type SystemPrinterEntry,
} from "../../lib/core";
import { parseNumber } from "../../lib/numbers";

const SERIAL_BAUDS = [1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400];
const COLUMN_CHOICES: [number, string][] = [
  [32, "Kertas 58 mm"],
  [42, "Kertas 80 mm, huruf lebar"],
  [48, "Kertas 80 mm, umumnya"],
];
const DRAWER_MODES: [string, string, string][] = [
  ["off", "Tidak ada laci", "Printer ini tidak tersambung ke laci kas."],
  ["tunai", "Buka saat bayar tunai", "Laci terbuka saat nota dengan pembayaran Tunai disimpan."],
  ["selalu", "Buka setiap transaksi", "Laci terbuka setiap nota disimpan, apa pun metode bayarnya."],
];

type Listed<T> = { items: T[]; error: string | null } | null;

// One action at a time per block: its key while it runs (for the busy texts), failures as toasts.
function useRunner() {
  const [busy, setBusy] = useState<string | null>(null);
  async function run(key: string, action: () => Promise<unknown>) {
    setBusy(key);
    try {
      await action();
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(null);
    }
  }
  return [busy, run] as const;
}
// The printer a picker shows as chosen.
type Picked = { address: string; name: string };

function listOf<T>(read: Promise<T[]>): Promise<{ items: T[]; error: string | null }> {
  return read.then(
    (items) => ({ items, error: null }),
    (e) => ({ items: [], error: errorText(e) }),
  );
}

export function PrinterSection() {
  const [view, setView] = useState<PrinterSettingsView | null>(null);
  const [system, setSystem] = useState<Listed<SystemPrinterEntry>>(null);
  const [ports, setPorts] = useState<Listed<SerialPortEntry>>(null);
  const [loading, setLoading] = useState(false);
  const [adding, setAdding] = useState(false);
  const [busy, run] = useRunner();

  const loadView = () => core.printerSettings().then(setView, (e) => toast(errorText(e)));
  async function reloadLists() {
    setLoading(true);
    const [systemList, portList] = await Promise.all([listOf(core.listSystemPrinters()), listOf(core.listSerialPorts())]);
    setSystem(systemList);
    setPorts(portList);
    setLoading(false);
  }
  useEffect(() => {
    loadView();
    reloadLists();
    return onCoreEvent("printer.chosen", () => loadView());
  }, []);
  if (!view) return null;

  const active = view.active;
  const transports = view.transports;
  if (!view.bridgeAvailable)
    return <p class="muted">Printer struk hanya bisa diatur di aplikasi Lumbara di komputer kasir.</p>;

  const pick = (address: string, name: string) =>
    run(address, async () => {
      setView(await core.pickPrinter({ address, name, otomatis: false, columns: null, drawer: "off", drawerPin: 0 }, adding));
      setAdding(false);
    });
  const save = (changes: Partial<PrinterProfile>) =>
    active && run("prefs", async () => setView(await core.setPrinterPrefs({ ...active, ...changes })));
  const say = (key: string, action: () => Promise<string>) => run(key, async () => toast(await action()));

  return (
    <div class="printer-settings">
      <section class="printer-receipt-block" aria-label="Printer struk">
        <p class="muted">Struk dikirim langsung ke printer, tanpa dialog. Tersimpan di perangkat ini saja.</p>
        <div class="button-row">
          <Button onClick={reloadLists} busy={loading} disabled={loading}>
            {loading ? "Memuat..." : "Muat ulang"}
          </Button>
          {view.printers.length > 0 && (
            <Button variant="ghost" onClick={() => setAdding(!adding)}>
              {adding ? "Batal menambah" : "Tambah printer lain"}
            </Button>
          )}
        </div>

        {view.printers.length > 1 && (
          <SavedChoice
            legend="Printer tersimpan"
            hint="Yang dipilih di sini dipakai untuk cetak berikutnya dan diatur di bawah. Saat mencetak, printer bisa diganti di dialog Cetak."
            group="printer-tersimpan"
            printers={view.printers}
            activeAddress={active?.address}
            onChoose={(address) => run("choose", () => core.chooseStrukPrinter(address).then(loadView))}
          />
        )}
        {adding && <p class="notice-inline">Pilih printer yang ingin ditambahkan dari daftar di bawah.</p>}

        {transports.includes("spool") && (
          <SystemPicker listed={system} active={active} busy={busy} onPick={(name) => pick(`spool:${name}`, name)} />
        )}
        {transports.includes("serial") && (
          <SerialPicker idPrefix="struk" listed={ports} active={active} busy={busy} onPick={pick} onBaud={(address) => pick(address, active?.name ?? "")} />
        )}
        {transports.includes("tcp") && <LanPicker idPrefix="struk" active={active} busy={busy} onPick={pick} />}

        {active && (
          <section class="printer-active" aria-label="Printer yang dipakai">
            <h3>{active.name || "Printer"}</h3>
            <p class="muted">{view.printers.find((p) => p.profile.address === active.address)?.description}</p>
            <div class="button-row">
              <SendButton label="Tes cetak" busy={busy === "test"} onClick={() => say("test", core.printTestPage)} />
              <Button variant="ghost" onClick={() => run("remove", async () => setView(await core.removePrinter(active.address)))}>
                Lepas printer
              </Button>
            </div>

            <fieldset class="choice-list">
              <legend>Lebar cetak</legend>
              <p class="hint">
                Huruf per baris. Tes cetak mencetak satu baris penuh huruf X — kalau baris itu terpotong, pilih yang lebih kecil; kalau
                sisa kosong di kanan, yang lebih besar.
              </p>
              {COLUMN_CHOICES.map(([columns, label]) => {
                const paperDefault = view.paper === "80mm" ? 48 : 32;
                const current = active.columns ?? paperDefault;
                return (
                  <label class="choice">
                    <input
                      type="radio"
                      name="lebar-cetak"
                      checked={current === columns}
                      onChange={() => save({ columns: columns === paperDefault ? null : columns })}
                    />
                    <span>
                      <strong>{columns} huruf</strong>
                      <small class="muted">{label}</small>
                    </span>
                  </label>
                );
              })}
            </fieldset>

            <label class="switch">
              <input type="checkbox" checked={active.otomatis} onChange={(e) => save({ otomatis: e.currentTarget.checked })} /> Cetak
              otomatis setelah bayar
            </label>
            <p class="hint">
              Struk langsung keluar begitu nota tersimpan, tanpa dialog Cetak. Mengikuti "Cetak struk setelah transaksi" di Preferensi
              Kasir.
            </p>

            <fieldset class="choice-list">
              <legend>Laci kas</legend>
              <p class="hint">
                Laci yang kabelnya dicolok ke printer struk ini. Dibuka oleh printer, jadi ikut printer: tanpa printer, laci tidak bisa
                dibuka dari aplikasi.
              </p>
              {DRAWER_MODES.map(([mode, label, hint]) => (
                <label class="choice">
                  <input type="radio" name="laci-kas" checked={active.drawer === mode} onChange={() => save({ drawer: mode })} />
                  <span>
                    <strong>{label}</strong>
                    <small class="muted">{hint}</small>
                  </span>
                </label>
              ))}
            </fieldset>
            {active.drawer !== "off" && (
              <>
                <div class="field">
                  <label for="pin-laci">Pin laci</label>
                  <select id="pin-laci" value={String(active.drawerPin)} onChange={(e) => save({ drawerPin: Number(e.currentTarget.value) })}>
                    <option value="0">Pin 2 (umum)</option>
                    <option value="1">Pin 5</option>
                  </select>
                  <span class="hint">Hampir semua laci memakai pin 2. Coba pin 5 kalau Tes laci tidak membukanya.</span>
                </div>
                <SendButton label="Tes laci" busy={busy === "drawer"} onClick={() => say("drawer", core.testDrawer)} />
              </>
            )}
          </section>
        )}
      </section>

      <LabelPrinterSection transports={transports} system={system} ports={ports} />
    </div>
  );
}

// The saved printers of one kind, the one in use chosen.
function SavedChoice(props: {
  legend: string;
  hint?: string;
  group: string;
  printers: { profile: Picked; description: string }[];
  activeAddress: string | undefined;
  onChoose: (address: string) => void;
}) {
  return (
    <fieldset class="choice-list">
      <legend>{props.legend}</legend>
      {props.hint && <p class="hint">{props.hint}</p>}
      {props.printers.map((saved) => (
        <label class="choice">
          <input
            type="radio"
            name={props.group}
            checked={props.activeAddress === saved.profile.address}
            onChange={() => props.onChoose(saved.profile.address)}
          />
          <span>
            <strong>{saved.profile.name || saved.description}</strong>
            <small class="muted">{saved.description}</small>
          </span>
        </label>
      ))}
    </fieldset>
  );
}

// A button that sends a job: "Mengirim..." and disabled until the printer answered.
function SendButton(props: { label: string; busy: boolean; onClick: () => void }) {
  return (
    <Button busy={props.busy} disabled={props.busy} onClick={props.onClick}>
      {props.busy ? "Mengirim..." : props.label}
    </Button>
  );
}

function PickerEntry(props: { title: string; hint: string; chosen: boolean; busy: boolean; onPick: () => void }) {
  return (
    <li>
      <button class={props.chosen ? "picker-entry chosen" : "picker-entry"} aria-pressed={props.chosen} onClick={props.onPick} disabled={props.busy}>
        <strong>{props.title}</strong>
        <small class="muted">{props.hint}</small>
      </button>
    </li>
  );
}

function SystemPicker(props: {
  listed: Listed<SystemPrinterEntry>;
  active: Picked | null;
  busy: string | null;
  onPick: (name: string) => void;
}) {
  const items = props.listed?.items ?? [];
  const savedQueue = props.active?.address.startsWith("spool:") ? props.active.address.slice(6) : null;
  const missing = savedQueue !== null && props.listed !== null && !items.some((p) => p.name === savedQueue);
  return (
    <section class="printer-picker" aria-label="Printer sistem">
      <h3>Printer sistem</h3>
      <p class="hint">Printer yang sudah terpasang di komputer ini (USB atau jaringan). Dikirim mentah (RAW), tanpa dialog cetak.</p>
      <ul>
        {items.map((p) => (
          <PickerEntry
            title={p.name}
            hint={p.isDefault ? "Printer bawaan komputer ini" : "Printer sistem"}
            chosen={p.name === savedQueue}
            busy={props.busy !== null}
            onPick={() => props.onPick(p.name)}
          />
        ))}
        {missing && (
          <PickerEntry title={savedQueue!} hint="Tidak ada lagi di daftar printer komputer ini." chosen busy onPick={() => {}} />
        )}
      </ul>
      {props.listed && items.length === 0 && (
        <p class="muted">
          {props.listed.error ??
            "Belum ada printer terpasang di komputer ini. Pasang printernya lewat pengaturan Printer Windows atau macOS, lalu tekan Muat ulang."}
        </p>
      )}
    </section>
  );
}

function SerialPicker(props: {
  idPrefix: string;
  listed: Listed<SerialPortEntry>;
  active: Picked | null;
  busy: string | null;
  onPick: (address: string, name: string) => void;
  onBaud: (address: string) => void;
}) {
  const items = props.listed?.items ?? [];
  const saved = props.active?.address.startsWith("serial:") ? props.active.address.slice(7) : null;
  const savedPath = saved ? saved.slice(0, saved.lastIndexOf(":")) : null;
  const savedBaud = saved ? Number(saved.slice(saved.lastIndexOf(":") + 1)) : null;
  const [baud, setBaud] = useState(savedBaud || 9600);
  const missing = savedPath !== null && props.listed !== null && !items.some((p) => p.path === savedPath);
  return (
    <section class="printer-picker" aria-label="Serial">
      <h3>Serial</h3>
      <p class="hint">
        Printer berkabel serial (COM) atau USB yang terbaca sebagai port serial. Kecepatannya tercetak di halaman tes printer, umumnya
        9600.
      </p>
      <div class="field">
        <label for={`${props.idPrefix}-serial-baud`}>Kecepatan</label>
        <select
          id={`${props.idPrefix}-serial-baud`}
          value={String(baud)}
          onChange={(e) => {
            const next = Number(e.currentTarget.value);
            setBaud(next);
            if (savedPath) props.onBaud(`serial:${savedPath}:${next}`);
          }}
        >
          {SERIAL_BAUDS.map((b) => (
            <option value={String(b)}>{b} bps</option>
          ))}
        </select>
      </div>
      <ul>
        {items.map((p) => (
          <PickerEntry
            title={p.path}
            hint={p.label}
            chosen={p.path === savedPath}
            busy={props.busy !== null}
            onPick={() => props.onPick(`serial:${p.path}:${baud}`, p.label || p.path)}
          />
        ))}
        {missing && (
          <PickerEntry title={savedPath!} hint="Port ini tidak terbaca sekarang. Colokkan kabelnya, lalu tekan Muat ulang." chosen busy onPick={() => {}} />
        )}
      </ul>
      {props.listed && items.length === 0 && (
        <p class="muted">{props.listed.error ?? "Belum ada port serial. Colokkan kabel printer, lalu tekan Muat ulang."}</p>
      )}
    </section>
  );
}

function LanPicker(props: {
  idPrefix: string;
  active: Picked | null;
  busy: string | null;
  onPick: (address: string, name: string) => void;
}) {
  const [text, setText] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const saved = props.active?.address.startsWith("tcp:") ? props.active : null;
  useEffect(() => {
    if (!saved) return;
    core.printerTarget(saved.address).then((target) => {
      const host = target.host ?? "";
      const shownHost = host.includes(":") ? `[${host}]` : host;
      setText(target.port && target.port !== 9100 ? `${shownHost}:${target.port}` : host);
    });
  }, [saved?.address]);
  async function use(event: Event) {
    event.preventDefault();
    try {
      const lan = await core.parseLanInput(text);
      setProblem(null);
      props.onPick(lan.address, lan.name);
    } catch (e) {
      setProblem(errorText(e));
    }
  }
  return (
    <section class="printer-picker" aria-label="Jaringan (LAN)">
      <h3>Jaringan (LAN)</h3>
      <p class="hint">
        Printer Wi-Fi atau kabel LAN di jaringan yang sama. Alamatnya tercetak di halaman tes printer (tahan tombol FEED saat menyalakan).
        Port 9100 kecuali ditulis lain.
      </p>
      <form class="lan-row" onSubmit={use}>
        <div class="field">
          <label for={`${props.idPrefix}-lan-alamat`}>Alamat printer</label>
          <input
            id={`${props.idPrefix}-lan-alamat`}
            placeholder="192.168.1.50"
            value={text}
            aria-invalid={problem ? true : undefined}
            onInput={(e) => setText(e.currentTarget.value)}
          />
          {problem && (
            <span class="error-line" role="alert">
              {problem}
            </span>
          )}
        </div>
        <Button type="submit" disabled={props.busy !== null}>
          Pakai
        </Button>
      </form>
      {saved && (
        <p class="muted">
          Terpilih: {saved.name || "Printer LAN"} ({text || saved.address})
        </p>
      )}
    </section>
  );
}

const LABEL_PRESETS: [number, number, number][] = [
  [33, 15, 3],
  [40, 30, 1],
  [50, 30, 1],
  [58, 40, 1],
];

// "Printer label · perangkat ini": the sticker printer, its roll and resolution.
function LabelPrinterSection(props: {
  transports: string[];
  system: Listed<SystemPrinterEntry>;
  ports: Listed<SerialPortEntry>;
}) {
  const [view, setView] = useState<LabelPrinterSettings | null>(null);
  const [adding, setAdding] = useState(false);
  const [busy, run] = useRunner();
  const [other, setOther] = useState(false);
  useEffect(() => {
    core.labelPrinterSettings().then(setView, (e) => toast(errorText(e)));
  }, []);
  if (!view) return null;
  const active = view.active;

  const pick = (address: string, name: string) =>
    run(address, async () => {
      const picked: LabelPrinterProfile = { address, name, label: DEFAULT_STOCK, dpi: 203 };
      setView(await core.pickLabelPrinter(picked, adding));
      setAdding(false);
    });
  const save = (changes: Partial<LabelPrinterProfile>) =>
    active && run("prefs", async () => setView(await core.setLabelPrinterPrefs({ ...active, ...changes })));
  const stock = (changes: Partial<LabelStock>) => active && save({ label: { ...active.label, ...changes } });
  const say = (key: string, action: () => Promise<string>) => run(key, async () => toast(await action()));
  const preset = active && LABEL_PRESETS.find(([w, h, c]) => w === active.label.widthMm && h === active.label.heightMm && c === active.label.columns);
  const mm = (text: string, low: number, high: number, apply: (value: number) => void) => {
    const value = parseNumber(text);
    if (value !== null && value >= low && value <= high) apply(value);
  };

  return (
    <section class="printer-label-block" aria-label="Printer label">
      <h2>Printer label · perangkat ini</h2>
      <p class="muted">Printer stiker (TSPL, mis. Xprinter XP-420B/422B). Struk tetap lewat printer di atas.</p>
      {view.printers.length > 1 && (
        <SavedChoice
          legend="Printer label tersimpan"
          group="printer-label-tersimpan"
          printers={view.printers}
          activeAddress={active?.address}
          onChoose={(address) => run("choose", async () => setView(await core.chooseLabelPrinter(address)))}
        />
      )}
      {view.printers.length > 0 && (
        <div class="button-row">
          <Button variant="ghost" onClick={() => setAdding(!adding)}>
            {adding ? "Batal menambah" : "Tambah printer label lain"}
          </Button>
        </div>
      )}
      {adding && <p class="notice-inline">Pilih printer yang ingin ditambahkan dari daftar di bawah.</p>}
      {props.transports.includes("spool") && (
        <SystemPicker listed={props.system} active={active} busy={busy} onPick={(name) => pick(`spool:${name}`, name)} />
      )}
      {props.transports.includes("serial") && (
        <SerialPicker idPrefix="label" listed={props.ports} active={active} busy={busy} onPick={pick} onBaud={(address) => pick(address, active?.name ?? "")} />
      )}
      {props.transports.includes("tcp") && <LanPicker idPrefix="label" active={active} busy={busy} onPick={pick} />}

      {active && (
        <section class="printer-active" aria-label="Printer label yang dipakai">
          <h3>{active.name || "Printer label"}</h3>
          <p class="muted">{view.printers.find((p) => p.profile.address === active.address)?.description}</p>
          <fieldset class="choice-list">
            <legend>Ukuran label</legend>
            <div class="chips" role="radiogroup" aria-label="Ukuran label">
              {LABEL_PRESETS.map((size) => (
                <RadioChip
                  checked={!other && preset === size}
                  onClick={() => {
                    setOther(false);
                    stock({ widthMm: size[0], heightMm: size[1], columns: size[2] });
                  }}
                >
                  {size[0]} × {size[1]} mm{size[2] > 1 ? ` · ${size[2]} kolom` : ""}
                </RadioChip>
              ))}
              <RadioChip checked={other || !preset} onClick={() => setOther(true)}>
                Lainnya
              </RadioChip>
            </div>
          </fieldset>
          {(other || !preset) && (
            <div class="two">
              <TextField label="Lebar (mm)" value={String(active.label.widthMm)} onInput={(t) => mm(t, 10, 120, (v) => stock({ widthMm: v }))} />
              <TextField label="Tinggi (mm)" value={String(active.label.heightMm)} onInput={(t) => mm(t, 10, 200, (v) => stock({ heightMm: v }))} />
            </div>
          )}
          <div class="two">
            <TextField label="Jarak antar label (mm)" value={String(active.label.gapMm)} onInput={(t) => mm(t, 0, 20, (v) => stock({ gapMm: v }))} />
            <div class="field">
              <label for="penanda-label">Penanda label</label>
              <select id="penanda-label" value={active.label.mark} onChange={(e) => stock({ mark: e.currentTarget.value })}>
                <option value="gap">Gap</option>
                <option value="bline">Black mark</option>
              </select>
            </div>
          </div>
          <div class="two">
            <div class="field">
              <label for="resolusi-label">Resolusi</label>
              <select id="resolusi-label" value={String(active.dpi)} onChange={(e) => save({ dpi: Number(e.currentTarget.value) })}>
                <option value="203">203 dpi</option>
                <option value="300">300 dpi</option>
              </select>
              <span class="hint">Lihat spesifikasi printer: kebanyakan 203 dpi, sebagian 300 dpi.</span>
            </div>
            <div class="field">
              <label for="kolom-label">Kolom per baris</label>
              <select id="kolom-label" value={String(active.label.columns)} onChange={(e) => stock({ columns: Number(e.currentTarget.value) })}>
                <option value="1">1</option>
                <option value="2">2</option>
                <option value="3">3</option>
              </select>
            </div>
          </div>
          {active.label.columns > 1 && (
            <div class="two">
              <TextField
                label="Jarak antar kolom (mm)"
                value={String(active.label.columnGapMm)}
                onInput={(t) => mm(t, 0, 20, (v) => stock({ columnGapMm: v }))}
              />
              <p class="muted">Lebar satu baris {view.rowWidthMm} mm</p>
            </div>
          )}
          <div class="button-row">
            <SendButton label="Tes cetak" busy={busy === "test"} onClick={() => say("test", core.printLabelTest)} />
            <SendButton label="Kalibrasi" busy={busy === "calibrate"} onClick={() => say("calibrate", core.calibrateLabelPrinter)} />
            <Button variant="ghost" onClick={() => run("remove", async () => setView(await core.removeLabelPrinter(active.address)))}>
              Lepas printer
            </Button>
          </div>
          <p class="hint">
            Habis ganti gulungan, atau cetakan melewati batas stiker? Tekan Kalibrasi: printer menarik beberapa stiker kosong untuk mengukur
            ulang ukuran dan jarak label, lalu cetak lagi.
          </p>
        </section>
      )}
    </section>
  );
}

const DEFAULT_STOCK: LabelStock = { widthMm: 40, heightMm: 30, gapMm: 2, mark: "gap", columns: 1, columnGapMm: 2 };
