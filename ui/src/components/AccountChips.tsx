// The accounts that receive a non-cash method's money, as chips. The one this device chose last for
// the method is chosen again while it is offered, else the first. Nothing shows for cash or a method
// without accounts.
import { useEffect } from "preact/hooks";
import { core } from "../lib/core";
import { useLive } from "../lib/catalog";

export function AccountChips(props: { method: string; value: string | null; onChange: (accountId: string | null) => void }) {
  const accounts = useLive(() => core.loadPaymentAccounts(props.method), [props.method], ["paymentAccounts"]);
  const list = props.method === "CASH" ? [] : (accounts.value ?? []);
  useEffect(() => {
    if (props.method === "CASH") return;
    if (list.length === 0 || list.some((a) => a.id === props.value)) return;
    const last = localStorage.getItem(`lumbara.rekening.${props.method}`);
    props.onChange(list.some((a) => a.id === last) ? last : list[0].id);
  }, [props.method, accounts.value]);
  if (list.length === 0) return null;
  return (
    <div class="chips account-chips" role="radiogroup" aria-label="Rekening">
      {list.map((account) => (
        <button
          type="button"
          role="radio"
          aria-checked={props.value === account.id}
          class={props.value === account.id ? "chip-button on" : "chip-button"}
          onClick={() => {
            localStorage.setItem(`lumbara.rekening.${props.method}`, account.id);
            props.onChange(account.id);
          }}
        >
          {account.name}
        </button>
      ))}
    </div>
  );
}
