// The shared controls: buttons, fields with their error line, notices, a spinner and toasts.
import type { ButtonHTMLAttributes, ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { CoreError } from "../lib/bridge";
import type { ErrorCategory } from "../lib/core";

export function Button(
  props: ButtonHTMLAttributes<HTMLButtonElement> & { variant?: "primary" | "ghost"; block?: boolean; busy?: boolean },
) {
  const { variant, block, busy, class: extra, children, ...rest } = props;
  const classes = ["btn", variant && `btn-${variant}`, block && "btn-block", extra].filter(Boolean).join(" ");
  return (
    <button type="button" class={classes} aria-busy={busy || undefined} {...rest}>
      {children}
    </button>
  );
}

let fieldCounter = 0;
export function TextField(props: {
  label: string;
  value: string;
  onInput: (value: string) => void;
  type?: "text" | "email" | "password" | "tel" | "search";
  error?: string | null;
  hint?: string;
  autoFocus?: boolean;
  autoComplete?: string;
  name?: string;
}) {
  const [id] = useState(() => `f${++fieldCounter}`);
  return (
    <div class="field">
      <label for={id}>{props.label}</label>
      <input
        id={id}
        name={props.name}
        type={(props.type ?? "text") as "text"}
        value={props.value}
        autoFocus={props.autoFocus}
        autoComplete={props.autoComplete}
        aria-invalid={props.error ? true : undefined}
        aria-describedby={props.error ? `${id}-error` : props.hint ? `${id}-hint` : undefined}
        onInput={(e) => props.onInput((e.target as HTMLInputElement).value)}
      />
      {props.hint && !props.error && (
        <span class="hint" id={`${id}-hint`}>
          {props.hint}
        </span>
      )}
      {props.error && (
        <span class="error-line" id={`${id}-error`} role="alert">
          {props.error}
        </span>
      )}
    </div>
  );
}

export function Notice(props: { title: string; body?: string; children?: ComponentChildren }) {
  return (
    <section class="notice card" role="status">
      <h1>{props.title}</h1>
      {props.body && <p class="muted">{props.body}</p>}
      {props.children && <div class="actions">{props.children}</div>}
    </section>
  );
}

export function Spinner() {
  return <div class="spinner" role="progressbar" aria-label="Memuat" />;
}

const toastWatchers = new Set<(toasts: string[]) => void>();
let toasts: string[] = [];
export function toast(message: string) {
  toasts = [...toasts, message];
  toastWatchers.forEach((w) => w(toasts));
  window.setTimeout(() => {
    toasts = toasts.filter((t) => t !== message);
    toastWatchers.forEach((w) => w(toasts));
  }, 4000);
}

export function ToastHost() {
  const [shown, setShown] = useState<string[]>(toasts);
  useEffect(() => {
    toastWatchers.add(setShown);
    return () => void toastWatchers.delete(setShown);
  }, []);
  return (
    <div class="toasts" aria-live="polite">
      {shown.map((t) => (
        <div class="toast">{t}</div>
      ))}
    </div>
  );
}

export function usePageTitle(title: string) {
  useEffect(() => {
    document.title = `${title} · Lumbara`;
  }, [title]);
}

export function errorText(error: unknown): string {
  return typeof error === "string" ? error : error instanceof Error ? error.message : "Terjadi kesalahan";
}

// What kind of refusal a failed core call was; screens decide on this, never on the words.
export function errorCategory(error: unknown): ErrorCategory | null {
  return error instanceof CoreError ? error.category : null;
}

// A modal sheet: Escape or the close button closes it; focus starts inside.
export function Sheet(props: { title: string; subtitle?: string; onClose: () => void; children: ComponentChildren }) {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => event.key === "Escape" && props.onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [props.onClose]);
  return (
    <div class="sheet-backdrop" onClick={(e) => e.target === e.currentTarget && props.onClose()}>
      <section class="sheet" role="dialog" aria-modal="true" aria-label={props.title}>
        <header class="sheet-head">
          <div>
            <h2>{props.title}</h2>
            {props.subtitle && <p class="muted">{props.subtitle}</p>}
          </div>
          <Button variant="ghost" aria-label="Tutup" onClick={props.onClose} autoFocus>
            ✕
          </Button>
        </header>
        {props.children}
      </section>
    </div>
  );
}

// A question before something is removed: "Batal" closes it; the confirm button runs `onConfirm`,
// and a failure is shown as a toast with the sheet left open.
export function ConfirmSheet(props: {
  title: string;
  body: string;
  confirmLabel: string;
  onConfirm: () => Promise<void>;
  onClose: () => void;
}) {
  const [busy, setBusy] = useState(false);
  async function confirm() {
    setBusy(true);
    try {
      await props.onConfirm();
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return (
    <Sheet title={props.title} onClose={props.onClose}>
      <p>{props.body}</p>
      <footer class="sheet-foot">
        <Button onClick={props.onClose}>Batal</Button>
        <Button variant="primary" busy={busy} disabled={busy} onClick={confirm}>
          {props.confirmLabel}
        </Button>
      </footer>
    </Sheet>
  );
}

// The failure of a whole form, above its fields.
export function FormError(props: { message: string | null }) {
  if (!props.message) return null;
  return (
    <div class="form-error" role="alert">
      {props.message}
    </div>
  );
}

// A form's submit: the busy flag while it runs and the failure line when it throws.
export function useFormSubmit(action: () => Promise<void>) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  async function submit(event: Event) {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      await action();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  return { busy, error, submit };
}

// The foot of a form sheet: "Batal" closes it, the submit button saves (busy while it does).
export function SheetFoot(props: { onCancel: () => void; busy: boolean; disabled?: boolean; label?: string }) {
  return (
    <footer class="sheet-foot">
      <Button onClick={props.onCancel}>Batal</Button>
      <Button type="submit" variant="primary" busy={props.busy} disabled={props.busy || props.disabled}>
        {props.label ?? "Simpan"}
      </Button>
    </footer>
  );
}
