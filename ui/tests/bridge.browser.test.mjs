// Browser test: the UI served by the headless host, driven in Debian's Chromium.
//   LUMBARA_BIN=build/bin/lumbara node --test ui/tests/
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHeadlessHost, launchBrowser, waitUntil } from "./host.mjs";

let host, browser, bridgeUrl, token, dataDir;

before(async () => {
  host = await startHeadlessHost();
  ({ url: bridgeUrl, token, dataDir } = host);
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  host?.stop();
});

test("the program's own files are served with their types, the version beside them", async () => {
  const expected = {
    "/manifest.webmanifest": "application/manifest+json",
    "/version.json": "application/json",
    "/robots.txt": "text/plain; charset=utf-8",
    "/sitemap.xml": "application/xml",
    "/favicon.ico": "image/x-icon",
    "/apple-icon.png": "image/png",
    "/icon.svg": "image/svg+xml",
    "/logo-mark.svg": "image/svg+xml",
    "/icon-192.png": "image/png",
    "/icon-512.png": "image/png",
    "/icon-maskable-192.png": "image/png",
    "/icon-maskable-512.png": "image/png",
  };
  for (const [path, type] of Object.entries(expected)) {
    const answer = await fetch(`${bridgeUrl}${path}`);
    assert.equal(answer.status, 200, path);
    assert.equal(answer.headers.get("content-type"), type, path);
  }
  const version = await (await fetch(`${bridgeUrl}/version.json`)).json();
  assert.equal(version.version, process.env.LUMBARA_VERSION ?? version.version);
  const manifest = await (await fetch(`${bridgeUrl}/manifest.webmanifest`)).json();
  assert.equal(manifest.description, "Lumbara — aplikasi kasir untuk toko retail");
});

test("the page loads, shows appInfo from the core and is served under the policy", async () => {
  const page = await browser.newPage();
  const blocked = [];
  page.on("console", (message) => {
    if (/Content Security Policy/i.test(message.text())) blocked.push(message.text());
  });
  const response = await page.goto(`${bridgeUrl}/#token=${token}`);
  assert.equal(response.status(), 200);

  const policy = response.headers()["content-security-policy"];
  const directives = policy.split(";").map((d) => d.trim().split(" ")[0]);
  assert.deepEqual(directives, ["base-uri", "connect-src", "default-src", "font-src", "frame-ancestors", "img-src",
                                "object-src", "script-src", "style-src"]);
  assert.match(policy, /style-src 'self' 'unsafe-inline'$/);

  // Nobody has signed in on this device: the program opens on the sign-in page, with its version.
  await page.waitForURL(/\/login$/);
  await page.getByText(process.env.LUMBARA_VERSION, { exact: true }).waitFor();
  assert.equal(new URL(page.url()).hash, "", "the token leaves the address bar");
  const info = await host.invoke("plugin:core|appInfo", []);
  assert.equal(info.value.platform, "desktop-linux");
  assert.equal(info.value.dataDir, dataDir);

  // A script from another origin is refused by the policy.
  await page.evaluate(() => {
    const script = document.createElement("script");
    script.src = "http://127.0.0.1:9/blocked.js";
    document.head.appendChild(script);
  });
  await waitUntil(() => blocked.some((text) => text.includes("blocked.js")), "the policy to refuse the script");
  await page.screenshot({ path: join(process.env.ARTIFACTS ?? tmpdir(), "browser.png") });
});

test("without the token the bridge refuses", async () => {
  const answer = await fetch(`${bridgeUrl}/ipc`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ cmd: "plugin:core|appInfo", args: {} }),
  });
  assert.equal(answer.status, 401);
});

test("the core's functions answer through the bridge, and a wrong input is named", async () => {
  assert.deepEqual(await host.invoke("plugin:core|qtyTimesIDR", [1.5, 2001]), { ok: true, value: 3002 });
  const wrong = await host.invoke("plugin:core|qtyTimesIDR", ["1.5", 2001]);
  assert.equal(wrong.ok, false);
  assert.match(wrong.error, /`q`/);
  assert.deepEqual(await host.invoke("plugin:core|openReplicaTenantId", []), { ok: true, value: null });
});
