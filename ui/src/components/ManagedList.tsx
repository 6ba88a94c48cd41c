// A settings list the shop keeps through the service: each row with "Ubah" and "Hapus" (asked
// first), an add button, and the offline notice; every control waits for a connection.
import type { ComponentChildren } from "preact";
import { useState } from "preact/hooks";
import { PERLU_KONEKSI, useOnline } from "../lib/session";
import { Button, ConfirmSheet, toast } from "./ui";

export function ManagedList<T extends { id: string; name: string }>(props: {
  rows: T[] | null;
  empty: string;
  addLabel: string;
  deleteNote: string;
  row: (row: T) => ComponentChildren;
  onDelete: (row: T) => Promise<string>;
  editor: (row: T | null, close: () => void) => ComponentChildren;
  children?: ComponentChildren;
}) {
  const online = useOnline();
  const [editing, setEditing] = useState<T | "new" | null>(null);
  const [removing, setRemoving] = useState<T | null>(null);
  const rows = props.rows ?? [];
  return (
    <div class="accounts-section">
      {props.children}
      {!online && <p class="notice-line">{PERLU_KONEKSI}</p>}
      {props.rows && rows.length === 0 && <p class="muted">{props.empty}</p>}
      <ul class="bill-list">
        {rows.map((row) => (
          <li>
            <div>{props.row(row)}</div>
            <Button disabled={!online} onClick={() => setEditing(row)}>
              Ubah
            </Button>
            <Button class="btn-danger" disabled={!online} onClick={() => setRemoving(row)}>
              Hapus
            </Button>
          </li>
        ))}
      </ul>
      <Button variant="primary" disabled={!online} onClick={() => setEditing("new")}>
        {props.addLabel}
      </Button>
      {editing && props.editor(editing === "new" ? null : editing, () => setEditing(null))}
      {removing && (
        <ConfirmSheet
          title={`Hapus ${removing.name}?`}
          body={props.deleteNote}
          confirmLabel="Hapus"
          onConfirm={async () => {
            toast(await props.onDelete(removing));
            setRemoving(null);
          }}
          onClose={() => setRemoving(null)}
        />
      )}
    </div>
  );
}
