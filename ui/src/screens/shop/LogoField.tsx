// The store's logo on Profil Toko: what receipts show, uploaded or removed through the service.
import { useEffect, useRef, useState } from "preact/hooks";
import { Button, errorText, toast } from "../../components/ui";
import { type TokoLogo, core } from "../../lib/core";
import { PICTURE_TYPES, blobToBase64 } from "../../lib/pictures";
import { useUploadPercent } from "../../lib/uploads";

export function LogoField(props: { disabled?: string }) {
  const input = useRef<HTMLInputElement>(null);
  const [logo, setLogo] = useState<TokoLogo | null>(null);
  const [busy, setBusy] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const uploadPercent = useUploadPercent("logo", busy);
  const refresh = () => core.useTokoLogo().then(setLogo).catch(() => setLogo({ url: null, src: null }));
  useEffect(() => {
    refresh();
  }, []);

  async function upload(files: FileList | null) {
    const file = files?.[0];
    if (input.current) input.current.value = "";
    if (!file) return;
    setProblem(null);
    const refused = await core.logoProblem(file.type, file.size);
    if (refused) return setProblem(refused);
    setBusy(true);
    try {
      await core.uploadTokoLogo(file.type, await blobToBase64(file));
      await refresh();
      toast("Logo toko disimpan");
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  }
  async function remove() {
    setProblem(null);
    setBusy(true);
    try {
      await core.removeTokoLogo();
      await refresh();
      toast("Logo toko dihapus");
    } catch (e) {
      setProblem(errorText(e));
    } finally {
      setBusy(false);
    }
  }

  return (
    <div class="field logo-field">
      <span class="field-label">Logo</span>
      <div class="logo-row">
        {logo?.src ? <img class="logo-preview" src={logo.src} alt="Logo toko" /> : <span class="logo-preview empty">Belum ada logo</span>}
        <div class="logo-actions">
          <input ref={input} type="file" accept={PICTURE_TYPES} hidden aria-label="Pilih berkas logo"
            onChange={(e) => upload((e.target as HTMLInputElement).files)} />
          <Button disabled={busy || !!props.disabled} title={props.disabled} busy={busy} onClick={() => input.current?.click()}>
            {busy && uploadPercent !== null ? `Mengunggah… ${uploadPercent}%` : logo?.url ? "Ganti logo" : "Unggah logo"}
          </Button>
          {logo?.url && (
            <Button variant="ghost" disabled={busy || !!props.disabled} title={props.disabled} onClick={remove}>
              Hapus logo
            </Button>
          )}
        </div>
      </div>
      <span class="hint">PNG, JPG, WebP, atau GIF, maksimal 10 MB. Tampil di struk bila diaktifkan.</span>
      {problem && <span class="error-line" role="alert">{problem}</span>}
    </div>
  );
}
