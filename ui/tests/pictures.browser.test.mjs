// Browser test: the owner gives an item two photos (a large one shrunk before it is sent), makes the
// second the cover, takes one away again, puts a logo on the store's profile, shows it on receipts and
// sets the numbering in Struk & Nota, then removes the logo.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { deflateSync } from "node:zlib";
import { openAsOwner, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

async function core(name, args) {
  const answer = await shop.host.invoke(`plugin:core|${name}`, args);
  assert.equal(answer.ok, true, `${name}: ${answer.error}`);
  return answer.value;
}

// A real PNG of `width` × `height` with a soft two-colour gradient.
const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}
function png(width, height, [r1, g1, b1], [r2, g2, b2]) {
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y) {
    const at = y * (width * 3 + 1);
    for (let x = 0; x < width; ++x) {
      const t = (x + y) / (width + height);
      rows[at + 1 + x * 3] = Math.round(r1 + (r2 - r1) * t);
      rows[at + 2 + x * 3] = Math.round(g1 + (g2 - g1) * t);
      rows[at + 3 + x * 3] = Math.round(b1 + (b2 - b1) * t);
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bit depth
  header[9] = 2;  // truecolour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

test("an item gets photos, a new cover and loses one; the store gets a logo and loses it", async () => {
  const page = await openAsOwner(shop, { width: 1280, height: 900 });
  await page.getByRole("link", { name: "Barang", exact: true }).click();
  await page.locator(".catalog-table .name", { hasText: "Minyak Goreng 2 L" }).click();
  await page.waitForURL(/\/barang\/[0-9a-f-]+$/);
  const itemId = page.url().split("/").pop();
  await page.getByRole("heading", { name: "Foto" }).waitFor();

  await page.getByLabel("Pilih foto").setInputFiles([
    { name: "botol.png", mimeType: "image/png", buffer: png(320, 320, [240, 200, 60], [200, 120, 20]) },
    { name: "rak.png", mimeType: "image/png", buffer: png(3000, 2000, [90, 140, 220], [30, 60, 120]) },
  ]);
  await page.locator(".photo-grid li").nth(1).waitFor();
  await page.getByRole("button", { name: "Jadikan foto 2 sampul" }).click();
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.waitForURL(/\/barang$/);

  // The list shows the cover beside the name.
  const listed = page.locator(".catalog-table tr", { hasText: "Minyak Goreng 2 L" });
  await listed.locator('img.row-thumb[src^="data:image/webp"]').waitFor();
  await listed.evaluate((row) => row.scrollIntoView({ block: "center" }));
  await page.screenshot({ path: join(artifacts, "barang-list-photo.png") });
  const images = (await core("loadCatalogRow", [itemId])).item.images;
  assert.equal(images.length, 2);
  const cover = await fetch(images[0].url);
  assert.equal(cover.headers.get("content-type"), "image/webp", "the large photo was shrunk to WebP");
  assert.equal((await fetch(images[1].url)).headers.get("content-type"), "image/png", "the small one went as it was");

  // The cashier's tile carries the cover too.
  await page.getByRole("link", { name: "Kasir", exact: true }).click();
  await page.getByRole("searchbox", { name: "Cari barang" }).fill("minyak goreng");
  const tile = page.getByRole("button", { name: "Minyak Goreng 2 L" });
  await tile.locator('img.tile-photo[src^="data:image/webp"]').waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-tile-photo.png") });

  // Open again: the photos come back in their order, the cover first.
  await page.goto(`${shop.host.url}/barang/${itemId}`);
  await page.locator('.photo-grid li:first-child img[src^="data:image/webp"]').waitFor();
  await page.locator('.photo-grid li:nth-child(2) img[src^="data:image/png"]').waitFor();
  await page.getByText("Sampul", { exact: true }).first().waitFor();
  await page.locator(".photo-grid").evaluate((grid) => grid.scrollIntoView({ block: "center" }));
  await page.screenshot({ path: join(artifacts, "item-photos.png") });

  await page.getByRole("button", { name: "Hapus foto 2" }).click();
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.waitForURL(/\/barang$/);
  const kept = (await core("loadCatalogRow", [itemId])).item.images;
  assert.deepEqual(kept, [images[0]]);
  assert.equal((await fetch(images[1].url)).status, 404, "a photo taken away is gone from the service");

  // The logo: a wrong file is named, a picture is kept and shown (and on receipts), then removed.
  await page.goto(`${shop.host.url}/pengaturan?bagian=profil`);
  await page.getByText("Belum ada logo").waitFor();
  await page.getByLabel("Pilih berkas logo").setInputFiles({ name: "logo.txt", mimeType: "text/plain", buffer: Buffer.from("logo") });
  await page.getByRole("alert").filter({ hasText: "Format berkas tidak didukung. Gunakan PNG, JPG, WebP, atau GIF." }).waitFor();
  await page.getByLabel("Pilih berkas logo").setInputFiles({ name: "logo.png", mimeType: "image/png", buffer: png(240, 240, [99, 91, 255], [236, 235, 255]) });
  await page.getByText("Logo toko disimpan").waitFor();
  await page.locator('img.logo-preview[src^="data:image/png"]').waitFor();
  await page.screenshot({ path: join(artifacts, "settings-profile-logo.png") });
  const shopRecord = await core("useInvoiceShop", []);
  assert.match(shopRecord.logoSrc, /^data:image\/png;base64,/, "receipts have the logo without a connection");

  // Struk & Nota: the logo shown on the page's receipts, a footer, and a numbering format checked and
  // previewed before it is saved.
  await page.goto(`${shop.host.url}/pengaturan?bagian=struk`);
  await page.getByLabel("Tampilkan logo di nota layar dan A5/A4").check();
  await page.getByLabel("Teks kaki struk").fill("Terima kasih, sampai jumpa lagi!");
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.getByText("Pengaturan struk disimpan").waitFor();
  assert.equal((await core("useInvoiceShop", [])).showLogo, true);
  await page.getByLabel("Format nomor").fill("{awalan}{urut}");
  await page.getByText("Format nota harus memuat {perangkat} dan {urut}", { exact: false }).waitFor();
  await page.getByRole("radio", { name: "{awalan}/{thn}{bulan}/{perangkat}-{urut}" }).click();
  await page.getByText(/^Contoh: TSC\/\d{4}\/2-00042$/).waitFor();
  await page.screenshot({ path: join(artifacts, "settings-struk.png"), fullPage: true });
  await page.getByRole("button", { name: "Simpan penomoran" }).click();
  await page.getByText("Penomoran nota disimpan").waitFor();
  assert.equal((await core("loadTokoSettings", [])).identity.notaFormat, "{awalan}/{thn}{bulan}/{perangkat}-{urut}");

  // Label Barcode: the sticker paper and what a sticker shows.
  await page.getByRole("button", { name: "Label Barcode" }).click();
  await page.getByRole("radio", { name: "33 × 15 mm" }).click();
  await page.getByLabel("Kode tanggal cetak").check();
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.getByText("Pengaturan label disimpan").waitFor();
  await page.screenshot({ path: join(artifacts, "settings-label.png") });
  const label = (await core("loadTokoSettings", [])).label;
  assert.equal(label.paper, "33x15");
  assert.equal(label.showTanggal, true);

  await page.goto(`${shop.host.url}/pengaturan?bagian=profil`);
  await page.getByRole("button", { name: "Hapus logo" }).click();
  await page.getByText("Logo toko dihapus").waitFor();
  await page.getByText("Belum ada logo").waitFor();
  await page.close();
});
