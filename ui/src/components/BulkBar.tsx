// The bar over a list while rows are chosen: how many, the actions on them, "Batal pilih".
import type { ComponentChildren } from "preact";
import { PERLU_KONEKSI } from "../lib/session";
import { Button } from "./ui";

export function BulkBar(props: { count: number; onClear: () => void; children: ComponentChildren }) {
  return (
    <div class="bulk-bar">
      <span>{props.count} dipilih</span>
      {props.children}
      <Button variant="ghost" onClick={props.onClear}>
        Batal pilih
      </Button>
    </div>
  );
}

// An action that needs the service: disabled, with the reason, while offline.
export function OnlineButton(props: { online: boolean; onClick: () => void; children: ComponentChildren }) {
  return (
    <Button disabled={!props.online} title={props.online ? undefined : PERLU_KONEKSI} onClick={props.onClick}>
      {props.children}
    </Button>
  );
}
