// Browser test: an outside AI application asks to read the sample shop. The owner signs in on the
// consent page, allows it, the application reads with its token, and the owner revokes the
// connection in Koneksi AI; a refusal sends the application back with access_denied.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SAMPLE_OWNER, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

test("an application is allowed to read, reads, and is revoked; a refusal says access_denied", async () => {
  // The application's own return address on loopback.
  const app = createServer((req, res) => res.end("ok"));
  await new Promise((resolve) => app.listen(0, "127.0.0.1", resolve));
  const back = `http://127.0.0.1:${app.address().port}/kembali`;
  try {
    const registered = await fetch(`${shop.service.url}/oauth/register`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ client_name: "Asisten Toko", redirect_uris: [back] }),
    }).then((r) => r.json());
    const verifier = randomBytes(32).toString("base64url");
    const query = new URLSearchParams({
      client_id: registered.client_id,
      redirect_uri: back,
      response_type: "code",
      code_challenge: createHash("sha256").update(verifier).digest("base64url"),
      code_challenge_method: "S256",
      state: "abc",
    });

    const page = await shop.browser.newPage({ viewport: { width: 1280, height: 820 } });
    await page.goto(`${shop.host.url}/otorisasi?client_id=${registered.client_id}#token=${shop.host.token}`);
    await page.getByText("Permintaan tidak lengkap").waitFor();

    await page.goto(`${shop.host.url}/otorisasi?${query}`);
    await page.getByText("Asisten Toko meminta izin membaca data toko Anda. Masuk dulu untuk melanjutkan.").waitFor();
    await page.getByLabel("Email").fill(SAMPLE_OWNER);
    await page.getByLabel("Kata sandi").fill(shop.password);
    await page.getByRole("button", { name: "Masuk & lanjutkan" }).click();
    await page.getByRole("heading", { name: "Asisten Toko ingin membaca data toko Anda" }).waitFor();
    await page.getByText("Laporan omzet, laba dan barang terlaris").waitFor();
    await page.screenshot({ path: join(artifacts, "otorisasi.png") });

    await page.getByRole("button", { name: "Izinkan" }).click();
    await page.waitForURL(/\/kembali\?code=/);
    const returned = new URL(page.url()).searchParams;
    assert.equal(returned.get("state"), "abc");
    const granted = await fetch(`${shop.service.url}/oauth/token`, {
      method: "POST",
      body: new URLSearchParams({
        grant_type: "authorization_code",
        code: returned.get("code"),
        redirect_uri: back,
        client_id: registered.client_id,
        code_verifier: verifier,
      }),
    }).then((r) => r.json());
    const readWith = (token) => fetch(`${shop.service.url}/sync/pull?tables=items`, { headers: { Authorization: `Bearer ${token}` } });
    assert.equal((await readWith(granted.access_token)).status, 200);

    await page.goto(`${shop.host.url}/pengaturan?bagian=koneksi-ai`);
    const row = page.locator(".queue-row", { hasText: "Asisten Toko" });
    await row.getByText(/^Terhubung sejak /).waitFor();
    await page.screenshot({ path: join(artifacts, "settings-ai-connections.png") });
    await row.getByRole("button", { name: "Cabut" }).click();
    const sheet = page.getByRole("dialog", { name: "Cabut koneksi Asisten Toko?" });
    await sheet.getByText("Tidak ada data toko yang dihapus.", { exact: false }).waitFor();
    await sheet.getByRole("button", { name: "Cabut" }).click();
    await page.getByText("Koneksi Asisten Toko dicabut").waitFor();
    await page.getByText("Koneksi yang Anda buat akan muncul di sini.").waitFor();
    assert.equal((await readWith(granted.access_token)).status, 401, "the revoked token reads nothing more");

    await page.goto(`${shop.host.url}/otorisasi?${query}`);
    await page.getByRole("button", { name: "Tolak" }).click();
    await page.waitForURL(/\/kembali\?error=access_denied/);
    const refused = new URL(page.url()).searchParams;
    assert.equal(refused.get("error_description"), "Pengguna menolak akses");
    assert.equal(refused.get("state"), "abc");
    await page.close();
  } finally {
    app.close();
  }
});
