// Pengaturan → Rekening: the accounts that receive transfers, QRIS, EDC and other non-cash money.
// A transfer account's note is printed on receipts so customers know where to send the money.
import { useState } from "preact/hooks";
import { ManagedList } from "../../components/ManagedList";
import { FormError, Sheet, SheetFoot, TextField, toast, useFormSubmit } from "../../components/ui";
import { ACCOUNT_METHODS, METHOD_LABEL } from "../../lib/payment";
import { core, type PaymentAccount, type PaymentAccountForm } from "../../lib/core";
import { useLive } from "../../lib/catalog";


export function PaymentAccountsSection() {
  const accounts = useLive(() => core.loadPaymentAccounts(null), [], ["paymentAccounts"]);
  return (
    <ManagedList<PaymentAccount>
      rows={accounts.value}
      empty="Belum ada rekening."
      addLabel="Tambah Rekening"
      deleteNote="Pembayaran lama tetap menampilkan nama rekening ini."
      onDelete={(account) => core.deletePaymentAccount(account.id)}
      editor={(account, close) => <AccountSheet account={account} onClose={close} />}
      row={(account) => (
        <>
          <strong>{account.name}</strong>
          <span class="muted small">
            {" "}
            · {METHOD_LABEL[account.method] ?? account.method}
            {account.active ? "" : " · non-aktif"}
          </span>
          {account.detail && <div class="muted small">{account.detail}</div>}
        </>
      )}
    >
      <p class="muted">Rekening dan merchant yang menerima pembayaran selain tunai. Keterangan rekening transfer dicetak di struk.</p>
    </ManagedList>
  );
}

function AccountSheet(props: { account: PaymentAccount | null; onClose: () => void }) {
  const [form, setForm] = useState<PaymentAccountForm>(() =>
    props.account
      ? { method: props.account.method, name: props.account.name, detail: props.account.detail, active: props.account.active }
      : { method: "TRANSFER", name: "", detail: null, active: true },
  );
  const { busy, error, submit: save } = useFormSubmit(async () => {
    toast(props.account ? await core.updatePaymentAccount(props.account.id, form) : await core.createPaymentAccount(form));
    props.onClose();
  });
  return (
    <Sheet title={props.account ? "Ubah rekening" : "Tambah rekening"} onClose={props.onClose}>
      <form onSubmit={save} noValidate>
        <FormError message={error} />
        <div class="chips" role="radiogroup" aria-label="Metode">
          {ACCOUNT_METHODS.map(([value, label]) => (
            <button
              type="button"
              role="radio"
              aria-checked={form.method === value}
              class={form.method === value ? "chip-button on" : "chip-button"}
              onClick={() => setForm({ ...form, method: value })}
            >
              {label}
            </button>
          ))}
        </div>
        <TextField label="Nama rekening" value={form.name} onInput={(name) => setForm({ ...form, name })} autoFocus />
        <TextField
          label="Keterangan (boleh kosong)"
          hint="Untuk transfer: bank, nomor rekening dan atas nama — dicetak di struk."
          value={form.detail ?? ""}
          onInput={(detail) => setForm({ ...form, detail: detail || null })}
        />
        <label class="check">
          <input type="checkbox" checked={form.active} onChange={(e) => setForm({ ...form, active: (e.target as HTMLInputElement).checked })} />
          Aktif — ditawarkan saat pembayaran
        </label>
        <SheetFoot onCancel={props.onClose} busy={busy} />
      </form>
    </Sheet>
  );
}
