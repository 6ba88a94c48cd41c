// Browser test: the owner makes a role from a template, ticks one more permission in the editor,
// finds nothing for a search that matches no permission, deletes the role, and resets the cashier role.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openAsOwner, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

test("a role is made from a template, given one more permission, deleted; the cashier role is reset", async () => {
  const page = await openAsOwner(shop, { width: 1366, height: 900 });
  await page.goto(`${shop.host.url}/pengaturan?bagian=pengguna`);
  await page.getByRole("tab", { name: "Role & Izin" }).click();
  const owner = page.locator(".queue-row", { hasText: "Pemilik" });
  await owner.getByText("Memegang semua izin (pemilik toko)").waitFor();
  await owner.getByText("Memegang semua izin — tidak dapat diubah").waitFor();
  await page.locator(".queue-row", { hasText: "Kasir" }).getByText("bawaan", { exact: true }).waitFor();
  await page.screenshot({ path: join(artifacts, "settings-roles.png") });

  await page.getByRole("button", { name: "Buat Role" }).click();
  await page.getByLabel("Nama role").fill("Gudang Depan");
  await page.getByRole("radio", { name: "Gudang · 18 izin" }).click();
  await page.getByText("Mengurus barang, stok, pembelian dan stok opname.").waitFor();
  await page.getByRole("button", { name: "Buat", exact: true }).click();
  await page.getByText("Role Gudang Depan dibuat.").waitFor();
  await page.getByRole("heading", { name: "Izin Gudang Depan" }).waitFor();
  await page.getByText("18 izin", { exact: true }).waitFor();

  await page.getByLabel("Cari izin").fill("laci");
  const drawer = page.getByRole("checkbox", { name: /Buka Laci Kas/ });
  assert.equal(await drawer.isChecked(), false);
  await drawer.check();
  await page.getByText("19 izin", { exact: true }).waitFor();
  await page.getByText("Laci tetap terbuka sendiri saat nota tunai disimpan, juga tanpa izin ini").waitFor();
  await page.getByRole("button", { name: "Simpan Izin" }).click();
  await page.getByText("Izin Gudang Depan tersimpan.").waitFor();
  await page.getByText(/^diberikan \d+ \w{3} \d{4} · /).first().waitFor();
  await page.getByLabel("Cari izin").fill("");
  await page.getByText("Lihat Dashboard").waitFor();
  await page.screenshot({ path: join(artifacts, "settings-role-editor.png") });
  await page.getByLabel("Cari izin").fill("zzz");
  await page.getByText("Tidak ada izin yang cocok dengan “zzz”.").waitFor();
  const tab = await shop.host.invoke("plugin:core|loadRolesTab", []);
  const made = tab.value.roles.find((r) => r.name === "Gudang Depan");
  assert.ok(made.policyIds.includes("sale:drawer:open"));
  assert.equal(made.policyIds.length, 19);

  await page.getByRole("button", { name: "Tutup" }).click();
  await page.locator(".queue-row", { hasText: "Gudang Depan" }).getByText("19 izin aktif").waitFor();
  await page.locator(".queue-row", { hasText: "Gudang Depan" }).getByRole("button", { name: "Hapus" }).click();
  await page.getByRole("dialog", { name: "Hapus role Gudang Depan?" }).getByRole("button", { name: "Hapus" }).click();
  await page.getByText("Role Gudang Depan dihapus.").waitFor();
  await page.locator(".queue-row", { hasText: "Gudang Depan" }).waitFor({ state: "detached" });

  await page.locator(".queue-row", { hasText: "Kasir" }).getByRole("button", { name: "Kembalikan ke bawaan" }).click();
  await page.getByRole("dialog", { name: "Kembalikan izin Kasir ke bawaan?" }).getByRole("button", { name: "Kembalikan" }).click();
  await page.getByText("Izin Kasir dikembalikan ke bawaan.").waitFor();
  await page.close();
});
