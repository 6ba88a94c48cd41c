// "Antrean sinkron": records made on this device that have not reached the service, with retry
// and, for the owner, discard.
import { useEffect, useState } from "preact/hooks";
import { Button, Sheet, errorCategory, errorText, toast } from "../../components/ui";
import { core, onCoreEvent, type OutboxSheet as SheetModel } from "../../lib/core";

export function OutboxSheet(props: { recordId?: string; onClose: () => void }) {
  const [sheet, setSheet] = useState<SheetModel | null>(null);
  const [confirming, setConfirming] = useState<string | null>(null);
  const read = () => core.loadOutboxSheet(props.recordId ?? null).then(setSheet).catch(() => setSheet(null));
  useEffect(() => {
    read();
    const stops = [onCoreEvent("replica-changed", read), onCoreEvent("sync-state", read)];
    return () => stops.forEach((s) => s());
  }, [props.recordId]);

  async function retry(recordId: string) {
    try {
      await core.retryOutboxRecord(recordId);
      toast("Dimasukkan lagi ke antrean");
      core.syncNow("manual");
    } catch {
      toast("Tidak bisa memasukkan ke antrean lagi");
    }
  }
  async function retryAll() {
    const count = await core.retryAllStalled();
    if (count > 0) {
      toast(`${count} catatan dimasukkan lagi ke antrean`);
      core.syncNow("manual");
    }
  }
  async function discard(recordId: string) {
    setConfirming(null);
    try {
      await core.discardFromQueue(recordId);
      toast("Dihapus dari antrean");
    } catch (e) {
      toast(errorCategory(e) === "forbidden" ? errorText(e) : "Tidak bisa menghapus dari antrean");
    }
  }

  return (
    <Sheet
      title="Antrean sinkron"
      subtitle="Catatan yang dibuat di perangkat ini dan belum tersimpan di server."
      onClose={props.onClose}
    >
      {!sheet && <p class="muted">Memuat…</p>}
      {sheet?.rows.map((row) => (
        <div class="queue-row">
          <div class="top">
            <strong>{row.label}</strong>
            <span class="chip chip-danger">Gagal sinkron</span>
          </div>
          <div class="muted">{row.queuedLine}</div>
          <p>{row.reasonText}</p>
          {row.verdict && <div class="code">{row.verdict}</div>}
          {confirming === row.recordId ? (
            <div>
              <p>
                Catatan ini dihapus dari antrean dan tidak akan pernah dikirim. Catatan penghapusan disimpan di perangkat
                ini, tetapi transaksinya tidak akan pernah sampai ke server.
              </p>
              <div class="actions">
                <Button variant="primary" onClick={() => discard(row.recordId)}>
                  Ya, hapus
                </Button>
                <Button onClick={() => setConfirming(null)}>Batal</Button>
              </div>
            </div>
          ) : (
            <div class="actions">
              <Button variant="primary" onClick={() => retry(row.recordId)}>
                Coba lagi
              </Button>
              {sheet.canDiscard && <Button onClick={() => setConfirming(row.recordId)}>Hapus dari antrean</Button>}
            </div>
          )}
        </div>
      ))}
      {sheet && <p class="muted">{sheet.waitingLine}</p>}
      {sheet?.retryAll && (
        <Button block onClick={retryAll}>
          Coba lagi semua
        </Button>
      )}
    </Sheet>
  );
}
