// Browser test: a sale at the cashier of the sample shop — a scanned barcode, a drink through the
// choice sheet, an item found by typing, a promotion and a percent discount, the totals as the core
// computed them, then the cart parked as an open bill and reopened.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openAsOwner, until, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

const summaryText = async (page) =>
  (await page.locator(".cart-summary > div").allInnerTexts()).map((t) => t.replace(/\s+/g, " ").trim());

test("a cart is filled by scanner, choice sheet and keyboard, discounted and parked as a bill", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });

  // The owner sets the discount password in the cashier settings; the page never gets it back.
  await page.goto(`${shop.host.url}/pengaturan?bagian=preferensi`);
  await page.getByRole("button", { name: "Atur kata sandi" }).click();
  await page.getByLabel("Kata sandi baru").fill("12");
  await page.getByRole("dialog").getByRole("button", { name: "Simpan" }).click();
  await page.getByText("Minimal 4 karakter").waitFor();
  await page.getByLabel("Kata sandi baru").fill("1234");
  await page.getByRole("dialog").getByRole("button", { name: "Simpan" }).click();
  await page.getByRole("button", { name: "Ganti kata sandi" }).waitFor();
  await page.screenshot({ path: join(artifacts, "pengaturan-kasir.png") });

  await page.getByRole("link", { name: "Kasir", exact: true }).click();
  await page.waitForURL(/\/kasir$/);
  const search = page.getByRole("searchbox", { name: "Cari barang" });
  await page.getByRole("button", { name: "Beras Pandan Wangi 5 kg" }).waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-kosong.png") });

  // A scanner types the barcode and Enter: the item is added and the box is ready for the next one.
  await search.fill("8991001000001");
  await search.press("Enter");
  await page.locator(".cart-line", { hasText: "Beras Pandan Wangi 5 kg" }).waitFor();
  await until(() => search.inputValue(), "", "the search box is ready for the next scan");

  // A drink with a size to choose: the sheet asks first.
  await page.getByRole("button", { name: "Es Kopi Susu Gula Aren" }).click();
  const sheet = page.getByRole("dialog");
  const confirm = sheet.getByRole("button", { name: "Tambah ke keranjang" });
  assert.equal(await confirm.isDisabled(), true);
  await sheet.getByRole("button", { name: /Large/ }).click();
  await sheet.getByRole("button", { name: /Boba/ }).click();
  await page.screenshot({ path: join(artifacts, "kasir-pilihan.png") });
  await confirm.click();
  await page.locator(".cart-line", { hasText: "Es Kopi Susu Gula Aren" }).waitFor();

  // The keyboard alone: a printable key lands in the search box, Enter adds the only match.
  await page.locator("body").click({ position: { x: 5, y: 5 } });
  await page.keyboard.type("minyak goreng 2");
  assert.equal(await search.inputValue(), "minyak goreng 2");
  await page.getByRole("button", { name: "Minyak Goreng 2 L" }).waitFor();
  await search.press("Enter");
  await page.locator(".cart-line", { hasText: "Minyak Goreng 2 L" }).waitFor();

  // The basket promotion is offered once the cart passes its minimum; then 10 % off what is left.
  await page.getByRole("button", { name: /Hemat Belanja/ }).click();
  await page.locator(".promo-applied", { hasText: "Hemat Belanja" }).waitFor();
  await page.getByRole("button", { name: "%", exact: true }).click();
  await page.locator("#cart-discount").fill("10");
  await page.locator("#cart-discount").press("Enter");
  await page.locator(".summary-total", { hasText: "121.500" }).waitFor();
  assert.deepEqual(await summaryText(page), [
    "Subtotal Rp 140.000",
    "Hemat Belanja −Rp 5.000",
    "Diskon 10% = −Rp 13.500",
    "Total Rp 121.500",
  ]);
  await page.screenshot({ path: join(artifacts, "kasir-keranjang.png") });

  // Parked as a bill, the cart empties; reopened, it comes back with its promotion and discount.
  await page.getByRole("button", { name: "Simpan Bill" }).click();
  await page.getByLabel("Nama bill").fill("  Meja   1 ");
  await page.getByRole("dialog").getByRole("button", { name: "Simpan Bill" }).click();
  await page.getByText('Bill "Meja 1" disimpan.').waitFor();
  await page.getByText("Keranjang kosong.").waitFor();
  await page.getByRole("button", { name: "Bill terbuka" }).click();
  await page.getByRole("dialog", { name: "Bill terbuka" }).getByText("Meja 1").waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-bill-terbuka.png") });
  await page.getByRole("button", { name: "Buka", exact: true }).click();
  await page.getByText("Bill Meja 1 — simpan lagi untuk memperbarui").waitFor();
  await page.locator(".summary-total", { hasText: "121.500" }).waitFor();
  assert.equal(await page.locator(".cart-line").count(), 3);

  // Paid in cash: 100rb and 50rb counted, the change shown; the sale is saved on the device with its
  // number and the reopened bill is gone.
  await page.getByRole("button", { name: "Bayar" }).click();
  await page.getByText("Hitung uang yang diterima — tap pecahannya, atau Uang pas.").waitFor();
  await page.getByRole("button", { name: "100rb" }).click();
  await page.getByRole("button", { name: "50rb" }).click();
  await page.locator(".change", { hasText: "Rp 28.500" }).waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-pembayaran.png") });
  await page.getByRole("button", { name: "Simpan Transaksi · Rp 121.500" }).click();
  await page.getByText(/Kembalian Rp 28\.500 — Transaksi TSC-\d+-00001 tersimpan/).waitFor();
  await page.getByText("Keranjang kosong.").waitFor();
  await page.locator(".last-sale", { hasText: "Kembalian Rp 28.500" }).waitFor();
  // The sale takes its goods off the shelf at once, before and after the service has it.
  await page.getByRole("button", { name: "Beras Pandan Wangi 5 kg" }).filter({ hasText: "Stok 19 karung" }).waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-tersimpan.png") });
  await page.getByRole("button", { name: "Bill terbuka" }).click();
  await page.getByText("Belum ada bill yang disimpan.").waitFor();
  await page.getByRole("dialog").getByRole("button", { name: "Tutup" }).click();

  // The sale is in the list and opens on its page, paid and handed over.
  await page.getByRole("link", { name: "Penjualan", exact: true }).click();
  await page.waitForURL(/\/penjualan$/);
  await page.locator(".headline").waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-list.png") });
  await page.getByRole("link", { name: /TSC-\d+-00001/ }).click();
  await page.getByRole("heading", { name: /Nota TSC-\d+-00001/ }).waitFor();
  await page.locator(".summary-total", { hasText: "Lunas" }).waitFor();
  await page.getByText("Selesai", { exact: true }).waitFor();
  await page.screenshot({ path: join(artifacts, "penjualan-nota.png") });

  // The promotion page: the editor reports every problem at once, then a new item discount is listed
  // with its sentence.
  await page.goto(`${shop.host.url}/promo`);
  await page.locator(".promo-card", { hasText: "Hemat Belanja" }).waitFor();
  await page.getByRole("button", { name: "Buat Promo" }).click();
  const editor = page.getByRole("dialog", { name: "Buat promo" });
  await editor.getByRole("radio", { name: "Diskon barang" }).click();
  await editor.getByRole("button", { name: "Simpan Promo" }).click();
  await editor.getByRole("alert").filter({ hasText: "Nama promo wajib diisi. Nilai diskon wajib diisi. Pilih minimal 1 cakupan barang" }).waitFor();
  await editor.getByLabel("Nama promo").fill("Sembako Hemat");
  await editor.getByLabel("Diskon (%)").fill("5");
  await editor.getByRole("button", { name: "+ Tambah cakupan" }).click();
  await editor.getByLabel("Kategori 1").selectOption({ label: "Sembako" });
  await page.screenshot({ path: join(artifacts, "promo-editor.png") });
  await editor.getByRole("button", { name: "Simpan Promo" }).click();
  await page.locator(".promo-card", { hasText: "Semua sembako diskon 5%." }).waitFor();
  await page.screenshot({ path: join(artifacts, "promo-list.png") });
});
