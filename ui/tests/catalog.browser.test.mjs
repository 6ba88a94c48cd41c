// Browser test: the owner of the sample shop manages the catalog — a category and brand, an item with
// two units and a barcode, found by a word of its name and by its barcode, repriced and deleted.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openAsOwner, until, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

const itemNamed = (page, name) => page.locator(".catalog-table .name", { hasText: name });
// Searches the list and opens the item once the list has settled on the search: a row still moving
// would take the click elsewhere.
async function openFound(page, query, name) {
  await page.getByLabel("Cari barang").fill(query);
  await page.locator(".catalog-table tbody tr").first().filter({ hasText: name }).waitFor();
  await itemNamed(page, name).click();
}

test("an item is created with two units, found, repriced and deleted", async () => {
  const page = await openAsOwner(shop, { width: 1280, height: 860 });

  await page.getByRole("link", { name: "Barang", exact: true }).click();
  await page.waitForURL(/\/barang$/);
  await itemNamed(page, "Minyak Goreng 2 L").waitFor();
  await page.locator(".inventory-figure").waitFor();
  await page.screenshot({ path: join(artifacts, "barang-list.png") });
  await page.locator(".inventory-figure").click();
  await page.getByRole("dialog", { name: "Nilai stok per supplier" }).getByRole("cell", { name: "Tanpa supplier" }).waitFor();
  await page.screenshot({ path: join(artifacts, "barang-nilai-supplier.png") });
  await page.getByRole("button", { name: "Tutup" }).click();

  // A category and a brand of its own.
  await page.getByRole("button", { name: "Kelola kategori & merek" }).click();
  await page.getByLabel("Kategori baru").fill("Alat Tulis");
  await page.getByRole("button", { name: "Tambah", exact: true }).click();
  await page.getByLabel("Merek baru di Alat Tulis").fill("Pilot");
  await page.getByLabel("Merek baru di Alat Tulis").press("Enter");
  await page.getByText("Pilot").first().waitFor();
  await page.screenshot({ path: join(artifacts, "barang-kelola.png") });
  await page.getByRole("button", { name: "Tutup" }).click();

  // The item: the form says what is missing first, then saves two units and a barcode.
  await page.getByRole("button", { name: "Tambah Barang" }).click();
  await page.waitForURL(/\/barang\/baru$/);
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.getByRole("alert").filter({ hasText: "Nama barang wajib diisi." }).waitFor();
  await page.getByLabel("Nama barang").fill("Pulpen Gel Hitam 0.5");
  await page.getByLabel("Kategori").selectOption({ label: "Alat Tulis" });
  await page.getByLabel("Merek", { exact: true }).selectOption({ label: "Pilot" });
  // A margin on the opening cost fills the price; the line under it says what it earns.
  await page.getByLabel("Harga modal per satuan dasar").fill("2900");
  await page.getByLabel("Margin satuan 1").fill("20");
  await until(() => page.getByLabel("Harga jual satuan 1").inputValue(), "3480", "the price from a 20% margin");
  await page.getByText("Modal Rp 2.900 · untung Rp 580 per pcs · 20% dari modal").waitFor();
  await page.getByLabel("Harga jual satuan 1").fill("4500");
  await page.getByLabel("Barcode satuan 1").fill("4902505123456");
  await page.getByRole("button", { name: "+ Tambah satuan" }).click();
  await page.getByLabel("Nama satuan 2").fill("lusin");
  await page.getByLabel("Isi satuan 2").fill("12");
  await page.getByLabel("Harga jual satuan 2").fill("50000");
  await page.screenshot({ path: join(artifacts, "barang-form.png") });
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.waitForURL(/\/barang$/);

  const search = page.getByLabel("Cari barang");
  await search.fill("gel");
  await itemNamed(page, "Pulpen Gel Hitam").waitFor();
  // The new item is in the whole list too: wait for the search to have narrowed it.
  await until(() => itemNamed(page, "Minyak Goreng").count(), 0, "the search leaves out what does not match");
  await search.fill("4902505123456");
  await itemNamed(page, "Pulpen Gel Hitam").waitFor();
  assert.match(await page.locator("tbody tr").first().innerText(), /Rp 4\.500/);

  // Repriced: the list shows the new price once the device has pulled it.
  await itemNamed(page, "Pulpen Gel Hitam").click();
  await page.waitForURL(/\/barang\/[0-9a-f-]{36}$/);
  await page.getByLabel("Harga jual satuan 1").fill("5000");
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.waitForURL(/\/barang$/);
  await page.getByLabel("Cari barang").fill("pulpen");
  await page.locator("tbody tr").first().filter({ hasText: "Rp 5.000" }).waitFor();

  // The rows shown are exported as the shop sees them.
  await page.getByRole("button", { name: "Ekspor" }).click();
  const exported = page.getByText(/^1 barang diekspor · .*barang_\d{14}\.csv$/);
  await exported.waitFor();
  const file = (await exported.innerText()).split(" · ")[1];
  const lines = readFileSync(file, "utf8").split("\r\n");
  assert.equal(lines[0], "Kode,Nama,Jenis,Kategori,Merek,Satuan Dasar,Satuan,HPP,Margin,Harga Jual,Stok,Titik Pesan Ulang,Status Stok");
  assert.match(lines[1], /^4902505123456,Pulpen Gel Hitam 0\.5,Barang,Alat Tulis,Pilot,pcs,2,.*,5000,0,5,Habis$/);

  // Stock comes in through a correction and shows in the item's history.
  await itemNamed(page, "Pulpen Gel Hitam").click();
  await page.getByRole("button", { name: "Koreksi Stok" }).click();
  const dialog = page.getByRole("dialog", { name: "Koreksi Stok" });
  await dialog.getByRole("button", { name: "Simpan Koreksi" }).click();
  await dialog.getByRole("alert").filter({ hasText: "Jumlah stok masuk tidak boleh 0." }).waitFor();
  await dialog.getByLabel("Jumlah stok masuk").fill("24");
  await dialog.getByLabel("Harga modal per satuan dasar").fill("3200");
  await dialog.getByRole("button", { name: "Stok awal" }).click();
  await dialog.getByText("Stok menjadi: 24 pcs").waitFor();
  await page.screenshot({ path: join(artifacts, "barang-koreksi.png") });
  await dialog.getByRole("button", { name: "Simpan Koreksi" }).click();
  await page.locator(".trail-title", { hasText: "Stok awal" }).waitFor();
  await page.locator(".stock-figure", { hasText: "24" }).waitFor();
  await page.screenshot({ path: join(artifacts, "barang-stok.png"), fullPage: true });
  // The opening layer's cost may still change: nothing has left it yet.
  await page.getByRole("button", { name: "Ubah harga modal" }).click();
  await page.getByLabel("Harga modal baru").fill("3500");
  await page.getByLabel("Harga modal baru").press("Enter");
  await page.getByText("@ Rp 3.500").waitFor();

  // Deleted: gone from the list.
  await page.getByRole("button", { name: "Hapus", exact: true }).click();
  await page.getByRole("dialog", { name: "Hapus Pulpen Gel Hitam 0.5?" }).getByRole("button", { name: "Hapus" }).click();
  await page.waitForURL(/\/barang$/);
  await page.getByLabel("Cari barang").fill("pulpen");
  await page.getByRole("heading", { name: "Tidak ada barang yang cocok" }).waitFor();
  await page.close();
});

test("the coffee corner's drink shows its recipe and groups, and a group's option is repriced", async () => {
  const page = await openAsOwner(shop, { width: 1280, height: 1400 });
  await page.getByRole("link", { name: "Barang", exact: true }).click();
  // Items without a barcode, through the filter sheet.
  await page.getByRole("button", { name: "Filter" }).click();
  await page.getByRole("dialog", { name: "Filter barang" }).getByLabel("Barcode").selectOption("tidak");
  await page.getByRole("dialog", { name: "Filter barang" }).getByRole("button", { name: "Sari Roti" }).waitFor();
  await page.screenshot({ path: join(artifacts, "barang-filter.png") });
  await page.getByRole("button", { name: "Tampilkan" }).click();
  await itemNamed(page, "Es Kopi Susu Gula Aren").waitFor();
  await until(() => itemNamed(page, "Air Mineral 600 ml").count(), 0, "the filter leaves out items with a barcode");
  await page.getByRole("button", { name: "Filter (1)" }).click();
  await page.getByRole("button", { name: "Hapus semua filter" }).click();
  await page.getByRole("button", { name: "Tampilkan" }).click();
  await openFound(page, "es kopi susu", "Es Kopi Susu Gula Aren");
  await page.waitForURL(/\/barang\/[0-9a-f-]{36}$/);
  await page.getByRole("heading", { name: "Komposisi" }).waitFor();
  await page.waitForFunction(() => document.querySelector('select[aria-label="Bahan ke-1"]')?.value !== "");
  assert.equal(await page.locator('select[aria-label="Bahan ke-1"] option:checked').innerText(), "Biji Kopi Robusta");
  await page.getByText("Extra Shot +Rp 4.000").waitFor();
  await page.screenshot({ path: join(artifacts, "barang-komposisi.png"), fullPage: true });

  await page.locator(".manage-row", { hasText: "Ukuran" }).getByRole("button", { name: "Ubah" }).click();
  const editor = page.getByRole("dialog", { name: "Ubah Ukuran" });
  await editor.getByText("Wajib pilih 1 opsi.").waitFor();
  await editor.getByLabel("Tambahan harga opsi 2").fill("6000");
  await page.screenshot({ path: join(artifacts, "barang-pilihan.png") });
  await editor.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.getByText("Large +Rp 6.000").waitFor();
  // A composite in one step, then its recipe on the item page.
  await page.getByRole("link", { name: "Barang", exact: true }).click();
  await page.getByRole("button", { name: "Buat Komposisi" }).click();
  const sheet = page.getByRole("dialog", { name: "Buat Komposisi" });
  await sheet.getByRole("button", { name: "Buat & isi komposisi" }).click();
  await sheet.getByRole("alert").filter({ hasText: "Nama komposisi wajib diisi." }).waitFor();
  await sheet.getByLabel("Nama komposisi").fill("Es Kopi Boba");
  await sheet.getByLabel("Kategori").selectOption({ label: "Kopi Racik" });
  await sheet.getByLabel("Merek").selectOption({ label: "Bahan Kopi" });
  await sheet.getByLabel("Satuan dasar").fill("gelas");
  await sheet.getByLabel("Harga jual").fill("20000");
  await sheet.getByRole("button", { name: "Buat & isi komposisi" }).click();
  await page.waitForURL(/\/barang\/[0-9a-f-]{36}$/);
  await page.getByRole("heading", { name: "Es Kopi Boba" }).waitFor();
  await page.getByRole("button", { name: "+ Tambah bahan" }).click();
  await page.locator('select[aria-label="Bahan ke-1"]').selectOption({ label: "Boba" });
  await page.getByLabel("Jumlah bahan ke-1", { exact: true }).fill("40");
  await page.getByRole("button", { name: "Simpan Komposisi" }).click();
  await page.getByText(/Bisa dibuat \d/).waitFor();

  // Nothing sold from an opening layer yet: its cost is still changed on the item form.
  await page.getByRole("link", { name: "Barang", exact: true }).click();
  await openFound(page, "obat nyamuk", "Obat Nyamuk Bakar");
  const openingCost = page.getByLabel("Harga modal stok awal");
  await openingCost.waitFor();
  assert.equal(await openingCost.inputValue(), "4800");
  await openingCost.fill("5000");
  await page.getByRole("button", { name: "Simpan", exact: true }).click();
  await page.waitForURL(/\/barang$/);
  await openFound(page, "obat nyamuk", "Obat Nyamuk Bakar");
  await page.getByText("@ Rp 5.000").waitFor();
  await page.close();
});
