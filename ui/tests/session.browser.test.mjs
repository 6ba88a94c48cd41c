// Browser test: signing in to the sample shop and registering a new one against a real service,
// the shell and its notices, the theme, and a restart without the service opening from the cache.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHeadlessHost, startService, launchBrowser, until } from "./host.mjs";

const OWNER = "pemilik@contoh.lumbara.id";
const PASSWORD = randomBytes(9).toString("base64url");
const artifacts = process.env.ARTIFACTS ?? tmpdir();
let service, host, browser;

before(async () => {
  service = await startService({ demoPassword: PASSWORD });
  host = await startHeadlessHost({ apiBase: service.url });
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await host?.stop();
  await service?.stop();
});

async function openPage(path = "/") {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`${host.url}${path}#token=${host.token}`);
  return page;
}

async function signIn(page, email, password) {
  await page.waitForURL(/\/login$/);
  await page.getByLabel("Email").fill(email);
  await page.getByLabel("Kata sandi").fill(password);
  await page.getByRole("button", { name: "Mulai Akses!" }).click();
}

async function serviceCall(method, path, token, body) {
  const answer = await fetch(`${service.url}${path}`, {
    method,
    headers: { "Content-Type": "application/json", ...(token ? { Authorization: `Bearer ${token}` } : {}) },
    body: body ? JSON.stringify(body) : undefined,
  });
  const text = await answer.text();
  return { status: answer.status, body: text ? JSON.parse(text) : null };
}

test("the owner signs in to the sample shop, sees the shell, switches the theme and signs out", async () => {
  const page = await openPage();
  await page.screenshot({ path: join(artifacts, "login.png") });
  await signIn(page, OWNER, "salah-sekali");
  await page.getByRole("alert").filter({ hasText: "Email atau kata sandi salah." }).waitFor();

  await page.getByLabel("Kata sandi").fill(PASSWORD);
  await page.getByRole("button", { name: "Mulai Akses!" }).click();
  await page.waitForURL(/\/dashboard$/);
  await page.getByRole("heading", { name: "Toko Sembako Contoh" }).waitFor();
  assert.equal(await page.title(), "Dashboard · Lumbara");
  await page.getByRole("navigation", { name: "Menu" }).waitFor();
  await page.screenshot({ path: join(artifacts, "shell.png") });

  // Reloading a page of the program opens it again.
  await page.reload();
  await page.getByRole("heading", { name: "Toko Sembako Contoh" }).waitFor();

  await page.getByRole("button", { name: "Toko Sembako Contoh" }).click();
  await page.getByRole("button", { name: "Gelap" }).click();
  await page.waitForFunction(() => document.documentElement.classList.contains("dark"));
  await page.keyboard.press("Escape");
  await page.screenshot({ path: join(artifacts, "shell-dark.png") });
  const reopened = await openPage("/dashboard");
  await reopened.waitForFunction(() => document.documentElement.classList.contains("dark"));
  await reopened.close();
  await page.getByRole("button", { name: "Toko Sembako Contoh" }).click();
  await page.getByRole("button", { name: "Terang" }).click();
  await page.waitForFunction(() => !document.documentElement.classList.contains("dark"));
  await page.keyboard.press("Escape");

  // The store's profile: a refused closing time, then saved and pulled back.
  await page.getByRole("button", { name: "Toko Sembako Contoh" }).click();
  await page.getByRole("menuitem", { name: "Pengaturan" }).click();
  await page.waitForURL(/\/pengaturan$/);
  await page.getByRole("button", { name: "Profil Toko" }).click();
  await page.waitForURL(/bagian=profil$/);
  await page.getByLabel("Alamat").fill("Jl. Kenanga No. 3, Yogyakarta");
  await page.getByRole("button", { name: "Minggu" }).click();
  await page.getByText("Sen–Min").waitFor();
  await page.getByLabel("Jam tutup").fill("06:00");
  await page.getByRole("button", { name: "Simpan" }).click();
  await page.getByRole("alert").filter({ hasText: "Jam tutup harus lebih malam dari jam buka" }).waitFor();
  await page.getByLabel("Jam tutup").fill("21:30");
  await page.getByRole("button", { name: "Simpan" }).click();
  await page.getByText("Profil toko disimpan").waitFor();
  await page.screenshot({ path: join(artifacts, "settings-profile.png") });
  const settings = await host.invoke("plugin:core|loadTokoSettings", []);
  assert.equal(settings.value.profile.address, "Jl. Kenanga No. 3, Yogyakarta");
  assert.deepEqual(settings.value.profile.openDays, ["sen", "sel", "rab", "kam", "jum", "sab", "min"]);

  // This device in the store's list, renamed.
  await page.getByRole("button", { name: "Perangkat" }).click();
  await page.getByText("(perangkat ini)").waitFor();
  await page.getByRole("button", { name: "Ubah nama" }).first().click();
  await page.getByLabel("Ubah nama perangkat").fill("Kasir Depan");
  await page.getByRole("button", { name: "Simpan" }).click();
  await page.getByText("Nama perangkat diubah").waitFor();
  await page.getByText("Kasir Depan").first().waitFor();
  await page.screenshot({ path: join(artifacts, "settings-devices.png") });

  // A cashier added without a password, then given one.
  await page.getByRole("button", { name: "Pengguna", exact: true }).click();
  await page.getByRole("tab", { name: "Staf" }).click();
  await page.getByRole("button", { name: "Tambah Pengguna" }).click();
  await page.getByLabel("Nama", { exact: true }).fill("Dewi");
  await page.getByLabel("Email").fill("dewi-kasir");
  await page.getByRole("button", { name: "Tambahkan" }).click();
  await page.getByRole("alert").filter({ hasText: "Email tidak valid." }).waitFor();
  await page.getByLabel("Email").fill("Dewi@Contoh.ID");
  await page.getByRole("button", { name: "Tambahkan" }).click();
  await page.getByText("dewi@contoh.id ditambahkan — atur kata sandinya agar bisa masuk").waitFor();
  await page.getByText("Belum bisa masuk").waitFor();
  await page.getByRole("button", { name: "Atur kata sandi" }).click();
  await page.getByLabel("Kata sandi baru").fill("kasir12345");
  await page.getByRole("button", { name: "Simpan" }).click();
  await page.getByText("Dewi sekarang bisa masuk").waitFor();
  // The list narrowed to a name, then to those who never signed in.
  await page.getByLabel("Cari pengguna").fill("DEWI@");
  await page.locator(".queue-row").filter({ hasText: "dewi@contoh.id" }).waitFor();
  await until(() => page.locator(".queue-row").count(), 1, "only Dewi");
  await page.getByLabel("Cari pengguna").fill("");
  await page.getByRole("button", { name: "Belum pernah masuk" }).click();
  await until(() => page.locator(".queue-row").filter({ hasText: "(Anda)" }).count(), 0, "the owner has signed in");
  await page.screenshot({ path: join(artifacts, "settings-staff.png") });

  // A second store: added, then back to the first through the switcher.
  await page.getByRole("button", { name: "Akun" }).click();
  await page.getByLabel("Nama toko baru").fill("Cabang Kota");
  await page.getByRole("button", { name: "Tambah toko" }).click();
  await page.getByText("Toko Cabang Kota dibuat — Anda sekarang ada di dalamnya.").waitFor();
  await page.getByRole("heading", { name: "Cabang Kota" }).waitFor();
  await page.goto(`${host.url}/pengaturan?bagian=akun`);
  await page.getByText("Toko Sembako Contoh · Pemilik").waitFor();
  await page.screenshot({ path: join(artifacts, "settings-account.png") });
  await page.getByRole("button", { name: "Pindah" }).click();
  await page.getByRole("heading", { name: "Toko Sembako Contoh" }).waitFor();

  // A sample store to try things in, then back to the real store.
  await page.goto(`${host.url}/pengaturan?bagian=akun`);
  await page.getByRole("button", { name: "Coba toko contoh" }).click();
  await page.getByText("Toko contoh siap — coba apa saja, toko Anda sendiri tidak ikut berubah.").waitFor();
  await page.getByRole("heading", { name: "Toko Contoh" }).waitFor();
  await page.goto(`${host.url}/pengaturan?bagian=akun`);
  await page.getByText("Ini toko contoh untuk Toko Sembako Contoh.", { exact: false }).waitFor();
  await page.getByText("Toko Contoh · Pemilik").waitFor();
  await page.screenshot({ path: join(artifacts, "settings-account-sample.png") });
  await page.locator(".store-list li").filter({ hasText: "Toko Sembako Contoh · Pemilik" }).getByRole("button", { name: "Pindah" }).click();
  await page.getByRole("heading", { name: "Toko Sembako Contoh" }).waitFor();

  // Addresses that name nothing.
  await page.goto(`${host.url}/pembelian/abc`);
  await page.getByRole("heading", { name: "Data tidak ditemukan" }).waitFor();
  await page.getByRole("link", { name: "Kembali ke Pembelian" }).waitFor();
  await page.screenshot({ path: join(artifacts, "record-not-found.png") });
  await page.goto(`${host.url}/tidak-ada-halaman-ini`);
  await page.getByRole("heading", { name: "Halaman tidak ditemukan" }).waitFor();
  await page.getByRole("link", { name: "Ke Dashboard" }).click();
  await page.waitForURL(/\/dashboard$/);

  await page.getByRole("button", { name: "Toko Sembako Contoh" }).click();
  await page.getByRole("menuitem", { name: "Keluar" }).click();
  await page.waitForURL(/\/login$/);
  await page.close();
});

test("a staff member whose role may not see the dashboard is told so", async () => {
  const owner = await serviceCall("POST", "/auth/login", null, { email: OWNER, password: PASSWORD });
  const token = owner.body.token;
  const role = await serviceCall("POST", "/roles", token, { name: "Tanpa Dashboard" });
  assert.equal(role.status, 201, JSON.stringify(role.body));
  const roleId = role.body.id ?? role.body.role?.id;
  await serviceCall("PUT", `/roles/${roleId}/policies`, token, { policyIds: ["sale:list:read"] });
  const staffPassword = randomBytes(9).toString("base64url");
  const added = await serviceCall("POST", "/users", token, {
    name: "Dewi", email: "dewi@contoh.lumbara.id", roleId, password: staffPassword,
  });
  assert.ok(added.status < 300, JSON.stringify(added.body));

  const page = await openPage("/login");
  await signIn(page, "dewi@contoh.lumbara.id", staffPassword);
  await page.getByRole("heading", { name: "Dashboard tidak terbuka untuk Anda" }).waitFor();
  assert.match(await page.locator(".notice").textContent(), /Role Anda belum diberi izin "Lihat Dashboard"\./);
  // A new member is offered the tour first; it closes with "Lewati".
  await page.getByRole("dialog", { name: "Selamat datang di Lumbara" }).getByRole("button", { name: "Lewati" }).click();
  await page.screenshot({ path: join(artifacts, "dashboard-refused.png") });
  // Only the pages the role opens are in the menu; the cashier screen by its address leads home.
  const menu = page.getByRole("navigation", { name: "Menu" });
  await menu.getByRole("link", { name: "Penjualan" }).waitFor();
  assert.equal(await menu.getByRole("link", { name: "Kasir" }).count(), 0);
  assert.equal(await menu.getByRole("link", { name: "Barang" }).count(), 0);
  await page.goto(`${host.url}/kasir`);
  await page.waitForURL(/\/dashboard$/);
  await page.getByRole("heading", { name: "Dashboard tidak terbuka untuk Anda" }).waitFor();
  await page.screenshot({ path: join(artifacts, "kasir-refused.png") });
  await page.getByRole("button", { name: "Toko Sembako Contoh" }).click();
  await page.getByRole("menuitem", { name: "Keluar" }).click();
  await page.waitForURL(/\/login$/);
  await page.close();
});

test("a new shop registers, and without the service the program opens from its copy", async () => {
  const page = await openPage("/daftar");
  await page.getByLabel("Email").fill("toko.baru@contoh.id");
  await page.getByRole("button", { name: "Lanjutkan" }).click();
  await page.getByLabel("Nama Toko").fill("Warung Baru");
  await page.getByLabel("Nama Anda").fill("Sari");
  await page.getByLabel("Nomor WhatsApp").fill("0812 34");
  await page.getByLabel("Password").fill("rahasia-baru-1");
  await page.getByRole("button", { name: "Buat Akun" }).click();
  await page.getByText("Nomor WhatsApp harus 9–15 angka").waitFor();
  await page.screenshot({ path: join(artifacts, "register.png") });
  await page.getByLabel("Nomor WhatsApp").fill("0812 3456 7890");
  await page.getByRole("button", { name: "Buat Akun" }).click();
  await page.waitForURL(/\/dashboard$/);
  await page.getByRole("heading", { name: "Warung Baru" }).waitFor();
  // A new owner is shown round once; skipping marks the tour seen on the account.
  const tour = page.getByRole("dialog", { name: "Selamat datang di Lumbara" });
  await tour.getByText("Langkah 1 dari 5").waitFor();
  await page.screenshot({ path: join(artifacts, "product-tour.png") });
  await tour.getByRole("button", { name: "Lanjut" }).click();
  await page.getByRole("dialog", { name: "Kasir" }).getByRole("button", { name: "Lewati" }).click();
  await until(async () => Boolean((await host.invoke("plugin:core|getSessionState", [])).value.tourSeenAt), true, "the tour is marked seen");

  // The address is verified from the link the service sent.
  await page.goto(`${host.url}${await service.linkFor("toko.baru@contoh.id", "/verifikasi")}`);
  await page.getByRole("heading", { name: "Berhasil" }).waitFor();
  await page.getByText("toko.baru@contoh.id terverifikasi. Terima kasih!").waitFor();
  assert.equal((await host.invoke("plugin:core|getSessionState", [])).value.emailVerified, true);

  // A forgotten password is set again from its link, then used.
  await page.getByRole("link", { name: "Lanjut ke aplikasi" }).click();
  await page.getByRole("button", { name: "Warung Baru" }).click();
  await page.getByRole("menuitem", { name: "Keluar" }).click();
  await page.getByRole("link", { name: "Lupa kata sandi?" }).click();
  await page.getByLabel("Email").fill("toko.baru@contoh.id");
  await page.getByRole("button", { name: "Kirim tautan" }).click();
  await page.getByRole("heading", { name: "Tautan sudah dikirim" }).waitFor();
  await page.goto(`${host.url}${await service.linkFor("toko.baru@contoh.id", "/atur-password")}`);
  await page.getByLabel("Kata sandi baru").fill("sandi-baru-123");
  await page.getByLabel("Ulangi kata sandi").fill("sandi-baru-124");
  await page.getByRole("button", { name: "Simpan kata sandi" }).click();
  await page.getByText("Kata sandi dan ulangannya tidak sama.").waitFor();
  await page.getByLabel("Ulangi kata sandi").fill("sandi-baru-123");
  await page.getByRole("button", { name: "Simpan kata sandi" }).click();
  await page.getByText("Kata sandi toko.baru@contoh.id tersimpan — masuk dengan kata sandi baru Anda.").waitFor();
  await signIn(page, "toko.baru@contoh.id", "sandi-baru-123");
  await page.getByRole("heading", { name: "Warung Baru" }).waitFor();
  await page.close();

  // The program restarts on the same data while the service is gone: the shell opens from the cache.
  await host.stop({ keepData: true });
  await service.stop();
  host = await startHeadlessHost({ apiBase: service.url, dataDir: host.dataDir });
  const offline = await openPage("/dashboard");
  await offline.getByRole("heading", { name: "Warung Baru" }).waitFor();
  await offline.screenshot({ path: join(artifacts, "shell-offline.png") });
  await offline.close();
  service = null;
});
