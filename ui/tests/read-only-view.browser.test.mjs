// Browser test: support staff open the sample shop read-only from a one-time link, see its goods, can
// change nothing, and leave; the link cannot be used twice and the view's copy is gone afterwards.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { readdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openAsOwner, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

const viewCopies = () => readdirSync(join(shop.host.dataDir, "replicas")).filter((f) => f.includes("imp"));
const noPerson = { phone: null, email: null, identityNumber: null, gender: null, birthday: null, address: null,
                   memo: null, agentTierId: null, categoryId: null };

test("a read-only view shows the shop, refuses every change and leaves nothing behind", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  const own = (await shop.host.invoke("plugin:core|getSessionState", [])).value;
  const link = await shop.service.viewLink(own.session.tenantId, "Rina (Dukungan)");
  assert.match(link, /^\/impersonasi\?code=/);

  await page.goto(`${shop.host.url}${link}`);
  await page.waitForURL(/\/dashboard$/);
  const banner = page.getByRole("status").filter({ hasText: "Mode lihat saja" });
  await banner.filter({ hasText: /^Mode lihat saja · dibuka oleh Rina \(Dukungan\) · berakhir \d\d:\d\d/ }).waitFor();
  await page.getByRole("link", { name: "Barang", exact: true }).click();
  await page.getByText("Beras Pandan Wangi 5 kg").first().waitFor();
  await page.screenshot({ path: join(artifacts, "read-only-view.png") });
  assert.equal(viewCopies().length > 0, true, "the view reads its own copy");

  // Nothing changes: not through the service, not through the device's queue.
  const created = await shop.host.invoke("plugin:core|createCustomer", [{ name: "Pelanggan Lihat", ...noPerson }]);
  assert.equal(created.ok, false);
  assert.match(created.error, /Mode lihat saja/);
  const queued = await shop.host.invoke("plugin:core|enqueueCustomer", [{ name: "Pelanggan Antre", phone: null }]);
  assert.equal(queued.ok, false);
  assert.match(queued.error, /Mode lihat saja/);

  await banner.getByRole("button", { name: "Keluar" }).click();
  await page.waitForURL(/\/impersonasi\?selesai=keluar$/);
  await page.getByText("Anda sudah keluar dari mode lihat saja. Data toko yang dilihat sudah dihapus dari perangkat ini.").waitFor();
  await page.getByText("Tab ini boleh ditutup.").waitFor();
  await page.screenshot({ path: join(artifacts, "read-only-view-closed.png") });
  assert.deepEqual(viewCopies(), []);

  // The link was used once; a page without a code says so too.
  await page.goto(`${shop.host.url}${link}`);
  await page.getByText(/^Tautan lihat saja tidak berlaku: sudah dipakai, sudah lewat 2 menit/).waitFor();
  assert.equal(new URL(page.url()).search, "", "the code leaves the address bar");
  await page.screenshot({ path: join(artifacts, "read-only-view-used-link.png") });
  await page.goto(`${shop.host.url}/impersonasi`);
  await page.getByText("Tautan lihat saja tidak lengkap. Buka lagi dari Menara.").waitFor();

  // The owner's own session is back, without the band, and nothing reached the shop.
  await page.goto(`${shop.host.url}/pelanggan`);
  await page.getByRole("heading", { name: "Pelanggan" }).waitFor();
  assert.equal(await page.getByRole("status").filter({ hasText: "Mode lihat saja" }).count(), 0);
  const names = await page.locator("main").innerText();
  assert.doesNotMatch(names, /Pelanggan Lihat|Pelanggan Antre/);
  await page.close();
});
