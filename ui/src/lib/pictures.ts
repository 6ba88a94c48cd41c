// Pictures chosen in the page: read as Base64 for the core, and photos shrunk by the core's plan
// (the page only does the pixel work a canvas is for).
import { core } from "./core";

export const PICTURE_TYPES = "image/png,image/jpeg,image/webp,image/gif";

export async function blobToBase64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function encode(canvas: HTMLCanvasElement, type: string, quality: number): Promise<Blob | null> {
  // A web view that cannot write the type hands back PNG instead: that is not the asked encoding.
  return new Promise((resolve) => canvas.toBlob((blob) => resolve(blob && blob.type === type ? blob : null), type, quality));
}

export type ShrunkPhoto = { blob: Blob; contentType: string };

// The photo as it is sent: left alone, or re-encoded (and scaled) where that makes it smaller.
export async function shrinkPhoto(file: File): Promise<ShrunkPhoto> {
  const source = { blob: file as Blob, contentType: file.type };
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    return source;  // not decodable here: the service checks what it is
  }
  const plan = await core.photoShrinkPlan(file.type, bitmap.width, bitmap.height, file.size);
  if (!plan.reencode) return source;
  const canvas = document.createElement("canvas");
  canvas.width = plan.width;
  canvas.height = plan.height;
  canvas.getContext("2d")?.drawImage(bitmap, 0, 0, plan.width, plan.height);
  const webp = await encode(canvas, "image/webp", 0.9);
  const jpeg = file.type === "image/jpeg" ? await encode(canvas, "image/jpeg", 0.92) : null;
  const choice = await core.shrunkPhotoChoice(file.type, file.size, webp?.size ?? null, jpeg?.size ?? null);
  if (choice === "webp" && webp) return { blob: webp, contentType: "image/webp" };
  if (choice === "jpeg" && jpeg) return { blob: jpeg, contentType: "image/jpeg" };
  return source;
}
