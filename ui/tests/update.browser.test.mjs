// Browser test: the update gate. A newer version offered shows the card, which "Nanti" puts off;
// a version the service no longer accepts is covered by the update sheet. The desktop updater asks a
// manifest served here, which offers nothing newer.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { launchBrowser, openAsOwner, startHeadlessHost, startService, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();

// The update server: an old release only, so the updater finds nothing to install.
const updates = createServer((req, res) => {
  res.setHeader("Content-Type", "application/json");
  res.end(JSON.stringify({ version: "0.0.1", notes: "", pub_date: "2026-01-01T00:00:00Z", platforms: {} }));
});
before(async () => {
  await new Promise((resolve) => updates.listen(0, "127.0.0.1", resolve));
  process.env.LUMBARA_UPDATE_ENDPOINT = `http://127.0.0.1:${updates.address().port}`;
});
after(() => updates.close());

const password = randomBytes(9).toString("base64url");
const shop = useSampleShop({ before, after, password, serviceArgs: ["--current-version", "99.0.0"] });

test("a newer version is offered on a card that Nanti puts off", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  const card = page.getByRole("status", { name: "Pembaruan" });
  await card.getByText("Versi baru Lumbara tersedia (99.0.0)").waitFor();
  await card.getByText("Transaksi yang belum sinkron tetap aman.").waitFor();
  await page.screenshot({ path: join(artifacts, "pembaruan-tersedia.png") });
  await card.getByRole("button", { name: "Perbarui" }).click();
  await card.getByText("Pembaruan otomatis belum berhasil — coba lagi nanti.").waitFor();
  await card.getByRole("button", { name: "Nanti" }).click();
  await card.waitFor({ state: "detached" });
  await page.reload();
  await page.getByRole("navigation", { name: "Menu" }).waitFor();
  await page.waitForTimeout(500);
  assert.equal(await card.count(), 0, "the same version stays put off");
});

test("a version the service no longer accepts is covered by the update sheet", async () => {
  const service = await startService({
    demoPassword: password,
    args: ["--min-version", "desktop-linux=99.0.0", "--download-url", "https://unduh.lumbara.example/"],
  });
  const host = await startHeadlessHost({ apiBase: service.url });
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 1366, height: 900 } });
    await page.goto(`${host.url}/#token=${host.token}`);
    const sheet = page.getByRole("alertdialog", { name: "Perbarui aplikasi untuk melanjutkan" });
    await sheet.getByText("Versi aplikasi ini sudah tidak didukung. Perbarui untuk melanjutkan.").waitFor();
    await sheet.getByText(/^Versi Anda \d+\.\d+\.\d+ · minimal 99\.0\.0$/).waitFor();
    await sheet.getByText("Semua transaksi di perangkat ini sudah terkirim.").waitFor();
    await sheet.getByRole("button", { name: "Perbarui sekarang" }).click();
    await sheet.getByText("Pembaruan belum tersedia di server unduhan. Coba lagi beberapa saat lagi.").waitFor();
    await sheet.getByRole("link", { name: "Unduh versi terbaru" }).waitFor();
    await page.screenshot({ path: join(artifacts, "pembaruan-wajib.png") });
  } finally {
    await browser.close();
    await host.stop();
    await service.stop();
  }
});
