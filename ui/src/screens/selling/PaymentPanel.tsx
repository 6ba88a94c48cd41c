// The payment view of the cart: method, amount counted with note buttons, change, payments split
// across methods, "Ambil nanti" for orders, and saving the sale (through the discount password
// when the discount needs it). Every figure and message comes from the core.
import { useEffect, useState } from "preact/hooks";
import { AccountChips } from "../../components/AccountChips";
import { Button, Sheet, errorText, toast } from "../../components/ui";
import { PAYMENT_METHODS, METHOD_LABEL } from "../../lib/payment";
import { core, type CartView, type CheckoutDone, type PaymentInput, type PaymentView } from "../../lib/core";
import { formatRupiah, useCoreValue } from "../../lib/catalog";

const NOTES = [100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000];
const digits = new Intl.NumberFormat("id-ID");

function emptyInput(method: string): PaymentInput {
  return { splits: [], method, accountId: null, typed: null, pickupLater: false, promiseDate: null, backdate: null };
}

export function PaymentPanelView(props: {
  cart: CartView;
  defaultMethod: string;
  allowBackdate: boolean;
  onBack: () => void;
  onSaved: (done: CheckoutDone) => void;
}) {
  const [input, setInput] = useState<PaymentInput>(() => emptyInput(props.defaultMethod));
  const [view, setView] = useState<PaymentView | null>(null);
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    // Quick taps ask several times; an older answer arriving late must not replace a newer one.
    let latest = true;
    core.cartPaymentView(input).then(
      (next) => latest && setView(next),
      (e) => latest && toast(errorText(e)),
    );
    return () => {
      latest = false;
    };
  }, [input, props.cart]);
  if (!view) return null;
  const panel = view.panel;
  // Updates build on the latest input, so quick taps on the note buttons all count.
  const set = (changes: Partial<PaymentInput>) => setInput((current) => ({ ...current, ...changes }));
  const typedNow = input.typed ?? (input.method === "CASH" ? 0 : panel.amount);

  async function save(approvedSaleId: string | null) {
    setBusy(true);
    try {
      const done = await core.cartCheckout(input, approvedSaleId);
      toast(done.change ? `Kembalian ${formatRupiah(done.change)} — ${done.message}` : done.message);
      props.onSaved(done);
    } catch (e) {
      toast(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <section class="payment" aria-label="Pembayaran">
      <div class="payment-total">
        <span>Total</span>
        <strong class="num">{formatRupiah(panel.total)}</strong>
      </div>
      {input.splits.length > 0 && (
        <ul class="splits">
          {input.splits.map((split, i) => (
            <li>
              <span>{METHOD_LABEL[split.method] ?? split.method}</span>
              <span class="num">{formatRupiah(split.amount)}</span>
              <Button variant="ghost" aria-label="Hapus pembayaran ini" onClick={() => set({ splits: input.splits.filter((_, j) => j !== i) })}>
                ✕
              </Button>
            </li>
          ))}
          {panel.fullyPaidBySplits && <li class="muted">Terbayar penuh</li>}
        </ul>
      )}
      <div class="chips" role="radiogroup" aria-label="Metode bayar">
        {PAYMENT_METHODS.map(([value, label]) => (
          <button
            role="radio"
            aria-checked={input.method === value}
            class={input.method === value ? "chip-button on" : "chip-button"}
            onClick={() => set({ method: value, typed: null, accountId: null })}
          >
            {label}
          </button>
        ))}
      </div>
      <AccountChips method={input.method} value={input.accountId} onChange={(accountId) => set({ accountId })} />
      <div class="field">
        <label for="pay-amount">{panel.amountLabel}</label>
        <input
          id="pay-amount"
          class="pay-amount num"
          inputMode="numeric"
          value={input.typed === null && input.method === "CASH" ? "" : digits.format(typedNow)}
          placeholder="0"
          onInput={(e) => {
            // Whatever else was typed, the digits are the amount: "Rp 20.000" and "20000" alike.
            const text = e.currentTarget.value.replace(/\D/g, "");
            set({ typed: text ? Number(text) : null });
          }}
        />
      </div>
      {input.method === "CASH" && (
        <div class="notes" role="group" aria-label="Pecahan uang">
          <button class="chip-button" onClick={() => set({ typed: panel.remaining })}>
            Uang pas
          </button>
          {NOTES.map((note) => (
            <button class="chip-button" onClick={() => setInput((current) => ({ ...current, typed: (current.typed ?? 0) + note }))}>
              {note >= 1000 ? `${note / 1000}rb` : note}
            </button>
          ))}
          <button class="chip-button" onClick={() => set({ typed: null })}>
            Ulang
          </button>
        </div>
      )}
      {panel.change !== null && (
        <p class="change">
          {panel.change === 0 ? "Uang pas" : <>Kembalian <strong class="num">{formatRupiah(panel.change)}</strong></>}
        </p>
      )}
      {panel.canSplit && (
        <Button
          onClick={() =>
            set({ splits: [...input.splits, { method: input.method, accountId: input.accountId, amount: panel.payingNow }], typed: null, accountId: null })
          }
        >
          Bagi ke metode lain
        </Button>
      )}
      <label class="switch">
        <input type="checkbox" checked={input.pickupLater} onChange={(e) => set({ pickupLater: e.currentTarget.checked })} />
        Ambil nanti — Barang belum dibawa, jadi pesanan
      </label>
      {input.pickupLater && (
        <div class="field">
          <label for="pay-promise">Tanggal janji ambil</label>
          <input id="pay-promise" type="date" value={input.promiseDate ?? ""} onInput={(e) => set({ promiseDate: e.currentTarget.value || null })} />
          <span class="hint">Bisa diubah lagi dari detail nota.</span>
        </div>
      )}
      {props.allowBackdate && <BackdateField value={input.backdate} onChange={(backdate) => set({ backdate })} />}
      {panel.message && <p class="notice-line">{panel.message}</p>}
      {panel.warning && <p class="warning-line">{panel.warning}</p>}
      {panel.error && <p class="error-line">{panel.error}</p>}
      <div class="kasir-actions">
        <Button onClick={props.onBack}>Kembali ke keranjang</Button>
        <Button
          variant="primary"
          block
          busy={busy}
          disabled={panel.saveDisabled || busy}
          onClick={() => (view.needsDiscountPassword ? setAsking(true) : save(null))}
        >
          {panel.saveLabel}
        </Button>
      </div>
      {asking && (
        <DiscountPasswordDialog
          amount={view.approvalAmount}
          onCancel={() => setAsking(false)}
          onApproved={(saleId) => {
            setAsking(false);
            save(saleId);
          }}
        />
      )}
    </section>
  );
}

function DiscountPasswordDialog(props: { amount: number; onCancel: () => void; onApproved: (saleId: string) => void }) {
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [checking, setChecking] = useState(false);
  const [saleId] = useState(() => core.newSaleId());
  async function submit(event: Event) {
    event.preventDefault();
    setChecking(true);
    try {
      const approval = await core.approveDiscount(await saleId, props.amount, password);
      props.onApproved(approval.saleId);
    } catch (e) {
      setPassword("");
      setError(errorText(e));
    } finally {
      setChecking(false);
    }
  }
  return (
    <Sheet title="Kata sandi diskon" subtitle={`Diskon ${formatRupiah(props.amount)} perlu kata sandi`} onClose={props.onCancel}>
      <form onSubmit={submit} noValidate>
        <p class="muted">Minta atasan memasukkannya. Batal mengembalikan Anda ke pembayaran tanpa menyimpan apa pun.</p>
        <div class="field">
          <label for="discount-password">Kata sandi</label>
          <input id="discount-password" type="password" autoFocus value={password} onInput={(e) => setPassword(e.currentTarget.value)} />
          {error && (
            <span class="error-line" role="alert">
              {error}
            </span>
          )}
        </div>
        <footer class="sheet-foot">
          <Button onClick={props.onCancel}>Batal</Button>
          <Button type="submit" variant="primary" disabled={!password || checking}>
            {checking ? "Memeriksa..." : "Simpan Nota"}
          </Button>
        </footer>
      </form>
    </Sheet>
  );
}

// "Tanggal nota": only in the Transaksi Baru window, for whoever may record a sale for an earlier day.
function BackdateField(props: { value: string | null; onChange: (day: string | null) => void }) {
  const note = useCoreValue(() => core.backdateNoteOf(props.value, null), [props.value]);
  return (
    <div class="field">
      <label for="pay-backdate">Tanggal nota</label>
      <input id="pay-backdate" type="date" value={props.value ?? ""} onInput={(e) => props.onChange(e.currentTarget.value || null)} />
      {note?.error ? <span class="error-line">{note.error}</span> : note && <span class="hint">{note.hint}</span>}
    </div>
  );
}
