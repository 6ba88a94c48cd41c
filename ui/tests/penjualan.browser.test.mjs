// Browser test: the life of a sale after the counter — a return of one unit with its suggested credit
// and money back, then the sale canceled through the service with its goods back on the shelf, and
// the delete dialog of the canceled sale.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openAsOwner, scanIntoCart, until, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

test("a sale is returned in part, canceled with its money back, and offered for deletion", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  await page.getByRole("link", { name: "Kasir", exact: true }).click();
  const search = page.getByRole("searchbox", { name: "Cari barang" });
  await page.getByRole("button", { name: "Beras Pandan Wangi 5 kg" }).filter({ hasText: "Stok 20 karung" }).waitFor();
  // Two scans, each once the box is ready for the next (as a scanner would be read).
  for (let i = 0; i < 2; ++i) {
    await search.fill("8991001000001");
    await search.press("Enter");
    await page.waitForFunction(() => document.querySelector('input[aria-label="Cari barang"]')?.value === "");
  }
  await page.locator(".cart-line", { hasText: "Beras Pandan Wangi 5 kg" }).filter({ hasText: "156.000" }).waitFor();
  await page.locator(".cart-line", { hasText: "Beras Pandan Wangi 5 kg" }).waitFor();
  await page.getByRole("button", { name: "Bayar" }).click();
  await page.getByRole("button", { name: "Uang pas" }).click();
  await page.getByRole("button", { name: /Simpan Transaksi/ }).click();
  await page.getByRole("button", { name: "Beras Pandan Wangi 5 kg" }).filter({ hasText: "Stok 18 karung" }).waitFor();

  await page.getByRole("link", { name: "Penjualan", exact: true }).click();
  await page.getByRole("link", { name: /TSC-\d+-00001/ }).click();
  const heading = page.getByRole("heading", { name: /Nota TSC-\d+-00001/ });
  await heading.waitFor();
  const nota = (await heading.innerText()).replace("Nota ", "");

  // One of the two comes back in good condition: the credit is suggested, all of it goes back in cash.
  await page.getByRole("button", { name: "Retur", exact: true }).click();
  const retur = page.getByRole("dialog", { name: `Retur nota ${nota}` });
  await retur.getByText("terjual 2 karung · sisa bisa diretur 2").waitFor();
  await retur.getByLabel("Jumlah").fill("1");
  await retur.locator(".summary-total", { hasText: "Dikembalikan ke pelanggan" }).filter({ hasText: "Rp 78.000" }).waitFor();
  await retur.getByLabel("Alasan retur").fill("Karung sobek, diganti besok");
  await page.screenshot({ path: join(artifacts, "penjualan-retur.png") });
  await retur.getByRole("button", { name: "Simpan Retur" }).click();
  await page.getByText(`Retur nota ${nota} dicatat`).waitFor();
  await page.locator(".summary-total", { hasText: "Total bersih" }).filter({ hasText: "Rp 78.000" }).waitFor();
  await page.getByText("diretur 1 karung").waitFor();

  // Canceled through the service once the return has reached it.
  await page.getByText(/belum tersinkron/).waitFor({ state: "detached" });
  // Canceled through the service: the rest of the money back and the goods on the shelf again.
  await page.getByRole("button", { name: "Batalkan", exact: true }).click();
  const cancel = page.getByRole("dialog", { name: `Batalkan nota ${nota}` });
  await cancel.getByLabel("Alasan pembatalan").fill("Pelanggan tidak jadi beli");
  await cancel.getByRole("radio", { name: "Uang dikembalikan" }).click();
  await cancel.getByLabel("Jumlah dikembalikan").waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-batal.png") });
  await cancel.getByRole("button", { name: "Batalkan Nota" }).click();
  await page.getByText(`Nota ${nota} dibatalkan`).waitFor();
  await page.getByText("Batal", { exact: true }).first().waitFor();
  await page.getByText(/Dibatalkan oleh .* — Pelanggan tidak jadi beli/).waitFor();

  await page.getByRole("button", { name: "Hapus nota" }).click();
  await page.getByRole("dialog", { name: `Hapus nota ${nota}` }).getByText("Penghapusan tidak bisa dibatalkan.").waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-hapus.png") });
  await page.getByRole("dialog").getByRole("button", { name: "Batal", exact: true }).click();

  await page.getByRole("link", { name: "Kasir", exact: true }).click();
  await page.getByRole("button", { name: "Beras Pandan Wangi 5 kg" }).filter({ hasText: "Stok 20 karung" }).waitFor();

  // In the list, the canceled sale is hidden by the payment chip and found with "Hanya nota batal".
  await page.getByRole("link", { name: "Penjualan", exact: true }).click();
  await page.getByRole("link", { name: nota }).waitFor();
  await page.getByRole("button", { name: "Filter", exact: true }).click();
  await page.getByRole("button", { name: "Lunas", exact: true }).click();
  await page.getByRole("link", { name: nota }).waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Hanya nota batal" }).click();
  await page.getByRole("link", { name: nota }).waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-filter.png") });
});

test("a customer is added on the customer page and opens with their figures", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  await page.getByRole("link", { name: "Pelanggan", exact: true }).click();
  await page.waitForURL(/\/pelanggan$/);
  await page.getByText(/\d+ pelanggan terdaftar/).waitFor();
  await page.getByRole("button", { name: "Tambah Pelanggan" }).click();
  const sheet = page.getByRole("dialog", { name: "Tambah pelanggan" });
  await sheet.getByLabel("No. identitas (KTP)").fill("12ab");
  await sheet.getByRole("button", { name: "Simpan" }).click();
  await sheet.getByText("Nama tidak boleh kosong").waitFor();
  await sheet.getByText("No. identitas hanya boleh angka (6–20 digit)").waitFor();
  await sheet.getByLabel("Nama lengkap").fill("Bu Rina Wulandari");
  await sheet.getByLabel("No. WhatsApp").fill("0813-1111-2222");
  await sheet.getByLabel("No. identitas (KTP)").fill("");
  await page.screenshot({ path: join(artifacts, "pelanggan-tambah.png") });
  await sheet.getByRole("button", { name: "Simpan" }).click();
  await page.getByText("Pelanggan tersimpan", { exact: true }).waitFor();
  await page.getByRole("link", { name: "Bu Rina Wulandari" }).waitFor();
  await page.screenshot({ path: join(artifacts, "pelanggan-list.png") });
  // The filters: never bought anything and named Rina.
  await page.getByRole("button", { name: "Filter", exact: true }).click();
  await page.getByRole("button", { name: "Belum pernah transaksi" }).click();
  await page.getByLabel("Nama mengandung").fill("rina");
  await page.getByText("1 dari 4 pelanggan").waitFor();
  await page.screenshot({ path: join(artifacts, "pelanggan-filter.png") });
  // Chosen in the list, set inactive and back again.
  await page.getByLabel("Pilih Bu Rina Wulandari").check();
  await page.getByText("1 dipilih").waitFor();
  await page.getByRole("button", { name: "Nonaktifkan" }).click();
  await page.getByText("1 pelanggan dinonaktifkan").waitFor();
  await page.getByText("1 dipilih").waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Tampilkan pelanggan non-aktif" }).click();
  await page.getByLabel("Pilih Bu Rina Wulandari").check();
  await page.getByRole("button", { name: "Aktifkan", exact: true }).click();
  await page.getByText("1 pelanggan diaktifkan kembali").waitFor();

  await page.getByRole("link", { name: "Bu Rina Wulandari" }).click();
  await page.getByRole("heading", { name: "Bu Rina Wulandari" }).waitFor();
  await page.getByText("Belum ada penjualan").waitFor();
  await page.screenshot({ path: join(artifacts, "pelanggan-detail.png") });

  // The sample shop's accounts in the settings.
  await page.goto(`${shop.host.url}/pengaturan?bagian=rekening`);
  await page.getByText("BCA 123-456-7890 a.n. Toko Sembako Contoh").waitFor();
  await page.screenshot({ path: join(artifacts, "pengaturan-rekening.png") });
  await page.getByRole("button", { name: "Kategori Pelanggan" }).click();
  await page.getByRole("button", { name: "Tambah Kategori" }).click();
  await page.getByLabel("Nama kategori").fill("Pelajar");
  await page.getByRole("dialog").getByRole("button", { name: "Simpan" }).click();
  await page.getByText("Kategori disimpan").waitFor();
  await page.locator(".bill-list", { hasText: "Pelajar" }).waitFor();
  await page.screenshot({ path: join(artifacts, "pengaturan-kategori-pelanggan.png") });
});

test("an order's contents are changed before pickup", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  await page.getByRole("link", { name: "Kasir", exact: true }).click();
  await scanIntoCart(page, "8991001000001", "Beras Pandan Wangi 5 kg");
  await page.getByRole("searchbox", { name: "Pelanggan" }).fill("Budi");
  await page.getByRole("option", { name: /Pak Budi/ }).click();
  await page.getByRole("button", { name: "Bayar" }).click();
  await page.getByText("Ambil nanti — Barang belum dibawa, jadi pesanan").click();
  await page.getByLabel("Tanggal janji ambil").fill("2026-12-31");
  // The down payment comes by transfer to the shop's account.
  await page.getByRole("radio", { name: "Transfer" }).click();
  await page.getByRole("radio", { name: "BCA Toko" }).waitFor();
  await page.locator("#pay-amount").fill("50000");
  await page.getByRole("button", { name: /^Simpan/ }).click();
  await page.getByText("Keranjang kosong.").waitFor();

  await page.getByRole("link", { name: "Penjualan", exact: true }).click();
  await page.getByText("Janji 31 Des").waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-pesanan.png") });
  await page.getByRole("link", { name: /TSC-\d+-00002/ }).click();
  await page.getByText(/belum tersinkron/).waitFor({ state: "detached" });
  await page.getByRole("button", { name: "Ubah isi" }).click();
  const editor = page.getByRole("dialog", { name: /Ubah isi nota/ });
  await editor.locator(".summary-total", { hasText: "Rp 78.000" }).waitFor();
  await editor.getByRole("button", { name: "Tambah Beras Pandan Wangi 5 kg" }).click();
  await editor.locator(".summary-total", { hasText: "Rp 156.000" }).waitFor();
  // A drink with a size to choose goes through the choice sheet; its options are chosen again later.
  await editor.getByLabel("Tambah barang — cari nama, kode atau barcode").fill("kopi susu");
  await editor.getByRole("button", { name: /Es Kopi Susu Gula Aren/ }).click();
  const choice = page.getByRole("dialog").filter({ has: page.getByRole("button", { name: "Simpan pilihan" }) });
  await choice.getByRole("button", { name: /Large/ }).click();
  await choice.getByRole("button", { name: "Simpan pilihan" }).click();
  const drink = editor.locator(".edit-line", { hasText: "Es Kopi Susu Gula Aren" });
  await drink.getByText(/Large/).waitFor();
  await drink.getByRole("button", { name: "Pilihan" }).click();
  await choice.getByRole("button", { name: /Boba/ }).click();
  await choice.getByRole("button", { name: "Simpan pilihan" }).click();
  await drink.getByText(/Large, Boba|Boba, Large/).waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-ubah-isi.png") });
  const newTotal = (await editor.locator(".summary-total .num").innerText()).trim();
  assert.notEqual(newTotal, "Rp 156.000", "the drink and its options count");
  await editor.getByRole("button", { name: "Simpan Perubahan" }).click();
  await page.getByText(/Isi nota TSC-\d+-00002 diperbarui/).waitFor();
  await page.locator(".summary-total", { hasText: newTotal }).waitFor();
});

test("a sale missed yesterday is recorded from Transaksi Baru on its own day", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  await page.getByRole("link", { name: "Penjualan", exact: true }).click();
  await page.getByRole("link", { name: "Transaksi Baru" }).click();
  await page.waitForURL(/\/kasir\?baru=1$/);
  await scanIntoCart(page, "8991001000001", "Beras Pandan Wangi 5 kg");
  await page.getByRole("button", { name: "Bayar" }).click();
  const yesterday = new Date(Date.now() - 86400000).toLocaleDateString("sv-SE");
  const tomorrow = new Date(Date.now() + 86400000).toLocaleDateString("sv-SE");
  await page.getByLabel("Tanggal nota").fill(tomorrow);
  await page.getByText("Tanggal nota tidak boleh melewati hari ini").waitFor();
  await page.getByLabel("Tanggal nota").fill(yesterday);
  await page.getByText("Nota, pembayaran dan stok tercatat pada tanggal ini.").waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-tanggal-nota.png") });
  await page.getByRole("button", { name: "Uang pas" }).click();
  await page.getByRole("button", { name: /Simpan Transaksi/ }).click();
  await page.getByText("Keranjang kosong.").waitFor();

  await page.getByRole("link", { name: "Penjualan", exact: true }).click();
  const row = page.locator("tr", { has: page.getByRole("link", { name: /TSC-\d+-00003/ }) });
  await row.waitFor();
  await until(async () => (await row.innerText()).includes(yesterday), true, `the row reads ${await row.innerText()}`);
});
