// Foto on the item form: the item's photos in display order (the first is the cover), new ones
// chosen from files and shrunk before they are sent with the item.
import { useEffect, useRef, useState } from "preact/hooks";
import { Button } from "../../components/ui";
import { RemotePicture } from "../../components/RemotePicture";
import { type ItemImage, type ItemPhotoInput, core } from "../../lib/core";
import { PICTURE_TYPES, blobToBase64, shrinkPhoto } from "../../lib/pictures";

export type PhotoEntry =
  | { kind: "kept"; id: string; url: string }
  | { kind: "new"; key: string; contentType: string; data: string; preview: string };

export const photosOf = (images: ItemImage[]): PhotoEntry[] =>
  images.map((image) => ({ kind: "kept", id: image.id, url: image.thumbUrl || image.url }));

export const photoInputs = (photos: PhotoEntry[]): ItemPhotoInput[] =>
  photos.map((p) =>
    p.kind === "kept" ? { id: p.id, contentType: null, data: null } : { id: null, contentType: p.contentType, data: p.data },
  );

// Whether the list differs from the item's stored photos (order included).
export const photosChanged = (photos: PhotoEntry[], images: ItemImage[]) =>
  photos.length !== images.length || photos.some((p, i) => p.kind !== "kept" || p.id !== images[i].id);

export function PhotosSection(props: { photos: PhotoEntry[]; onChange: (photos: PhotoEntry[]) => void; disabled?: string }) {
  const input = useRef<HTMLInputElement>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [reading, setReading] = useState(false);
  // Previews of photos not sent yet hold their bytes until let go: when removed, and when the form closes.
  const previews = useRef(new Set<string>());
  useEffect(() => () => previews.current.forEach((url) => URL.revokeObjectURL(url)), []);
  const remove = (index: number) => {
    const photo = props.photos[index];
    if (photo.kind === "new") {
      URL.revokeObjectURL(photo.preview);
      previews.current.delete(photo.preview);
    }
    props.onChange(props.photos.filter((_, j) => j !== index));
  };

  async function add(files: FileList | null) {
    if (!files || files.length === 0) return;
    setProblem(null);
    setReading(true);
    const added: PhotoEntry[] = [];
    try {
      for (const file of Array.from(files)) {
        const refused = await core.photoProblem(file.type, file.size);
        if (refused) {
          setProblem(`${file.name}: ${refused}`);
          continue;
        }
        const shrunk = await shrinkPhoto(file);
        const preview = URL.createObjectURL(shrunk.blob);
        previews.current.add(preview);
        added.push({
          kind: "new",
          key: `${file.name}-${file.lastModified}-${Math.random()}`,
          contentType: shrunk.contentType,
          data: await blobToBase64(shrunk.blob),
          preview,
        });
      }
    } finally {
      setReading(false);
      if (input.current) input.current.value = "";
    }
    if (added.length) props.onChange([...props.photos, ...added]);
  }
  const move = (index: number, to: number) => {
    const next = [...props.photos];
    const [photo] = next.splice(index, 1);
    next.splice(to, 0, photo);
    props.onChange(next);
  };

  return (
    <section class="card form-section">
      <h2>Foto</h2>
      <p class="muted">Foto pertama menjadi sampul. Foto dikecilkan sebelum dikirim dan perlu koneksi internet.</p>
      {props.photos.length > 0 && (
        <ul class="photo-grid">
          {props.photos.map((photo, i) => (
            <li key={photo.kind === "kept" ? photo.id : photo.key}>
              {photo.kind === "kept" ? (
                <RemotePicture url={photo.url} alt={`Foto ${i + 1}`} class="photo" />
              ) : (
                <img class="photo" src={photo.preview} alt={`Foto ${i + 1} (baru)`} />
              )}
              {i === 0 && <span class="photo-badge">Sampul</span>}
              <div class="photo-actions">
                {i > 0 && (
                  <Button variant="ghost" aria-label={`Jadikan foto ${i + 1} sampul`} onClick={() => move(i, 0)}>
                    Sampul
                  </Button>
                )}
                <Button variant="ghost" aria-label={`Hapus foto ${i + 1}`}
                  onClick={() => remove(i)}>
                  ✕
                </Button>
              </div>
            </li>
          ))}
        </ul>
      )}
      <input ref={input} type="file" accept={PICTURE_TYPES} multiple hidden aria-label="Pilih foto"
        onChange={(e) => add((e.target as HTMLInputElement).files)} />
      <div>
        <Button disabled={!!props.disabled || reading} title={props.disabled} busy={reading} onClick={() => input.current?.click()}>
          {reading ? "Menyiapkan foto…" : "+ Tambah foto"}
        </Button>
      </div>
      {problem && <p class="error-line" role="alert">{problem}</p>}
    </section>
  );
}
