// Starts `lumbara --headless` for a test and answers its bridge address and token.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { chmodSync, mkdtempSync, rmSync } from "node:fs";
import { chromium } from "playwright-core";
import { tmpdir } from "node:os";
import { join } from "node:path";

// `apiBase`: the service the program talks to; `dataDir`: a data folder to reuse (a restart).
export async function startHeadlessHost({ apiBase, dataDir: reuse } = {}) {
  const bin = process.env.LUMBARA_BIN;
  if (!bin) throw new Error("LUMBARA_BIN names the lumbara executable");
  const dataDir = reuse ?? mkdtempSync(join(tmpdir(), "lumbara-host-"));
  const args = ["--headless", "--listen", "127.0.0.1:0", "--data-dir", dataDir];
  if (apiBase) args.push("--api-base", apiBase);
  const child = spawn(bin, args, { stdio: ["ignore", "pipe", "inherit"] });
  const [, url, token] = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/^bridge: (http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)$/m);
      if (match) resolve(match);
    });
    child.on("exit", (code) => reject(new Error(`lumbara exited with ${code}`)));
  });
  return {
    url,
    token,
    dataDir,
    async invoke(cmd, args = {}) {
      const answer = await fetch(`${url}/ipc`, {
        method: "POST",
        headers: { "Content-Type": "application/json", Authorization: `Bearer ${token}` },
        body: JSON.stringify({ cmd, args }),
      });
      return answer.json();
    },
    // Stops the program; its data folder stays when `keepData` (to start it again on it).
    async stop({ keepData = false } = {}) {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
      if (!keepData) rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// Starts lumbara-service with the sample shop on loopback; answers its address.
export async function startService({ demoPassword, args = [] }) {
  const bin = process.env.LUMBARA_SERVICE_BIN;
  if (!bin) throw new Error("LUMBARA_SERVICE_BIN names the lumbara-service executable");
  const dataDir = mkdtempSync(join(tmpdir(), "lumbara-service-"));
  chmodSync(dataDir, 0o711);
  const child = spawn(bin, ["--listen", "127.0.0.1:0", "--data-dir", dataDir, "--seed-demo", "--demo-password", demoPassword, ...args], {
    stdio: ["ignore", "pipe", "pipe"],
  });
  // Without a mail server the service writes the links it would mail to its log.
  let log = "";
  child.stderr.on("data", (chunk) => (log += chunk));
  const url = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/^service: (http:\/\/127\.0\.0\.1:\d+)$/m);
      if (match) resolve(match[1]);
    });
    child.on("exit", (code) => reject(new Error(`lumbara-service exited with ${code}`)));
  });
  return {
    url,
    // The newest link of the kind ("/verifikasi" or "/atur-password") sent to the address.
    async linkFor(address, kind) {
      const line = await waitUntil(
        () => log.split("\n").filter((l) => l.includes(` for ${address} is ${kind}?token=`)).at(-1),
        `a ${kind} link for ${address}`,
      );
      return line.slice(line.indexOf(`${kind}?token=`)).trim();
    },
    // A one-time read-only view link for a store, as the operator's command prints it.
    async viewLink(storeId, by) {
      const run = spawn(bin, ["--view-link", storeId, "--view-by", by, "--data-dir", dataDir], {
        stdio: ["ignore", "pipe", "pipe"],
      });
      let out = "";
      run.stdout.on("data", (chunk) => (out += chunk));
      const code = await new Promise((resolve) => run.on("exit", resolve));
      if (code !== 0) throw new Error(`lumbara-service --view-link exited with ${code}`);
      return out.trim();
    },
    async stop() {
      const exited = new Promise((resolve) => child.once("exit", resolve));
      child.kill("SIGTERM");
      await exited;
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

// Debian's Chromium, quiet: no sandbox (containers), no GPU, no background traffic.
export function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--disable-quic"],
  });
}

// The sample shop for a test file: the service, the program and a browser started before its tests
// and stopped after them. The returned object's fields are filled once the tests start.
export const SAMPLE_OWNER = "pemilik@contoh.lumbara.id";
export function useSampleShop({ before, after, password, serviceArgs = [] }) {
  const shop = { service: null, host: null, browser: null, password };
  before(async () => {
    shop.service = await startService({ demoPassword: password, args: serviceArgs });
    shop.host = await startHeadlessHost({ apiBase: shop.service.url });
    shop.browser = await launchBrowser();
  });
  after(async () => {
    await shop.browser?.close();
    await shop.host?.stop();
    await shop.service?.stop();
  });
  return shop;
}

// Opens the program in a new page and signs in as the sample shop's owner unless already signed in.
export async function openAsOwner(shop, viewport) {
  const page = await shop.browser.newPage({ viewport });
  await page.goto(`${shop.host.url}/#token=${shop.host.token}`);
  // The address passes /dashboard before the session resolves: wait for the sign-in form or the menu.
  const email = page.getByLabel("Email");
  await email.or(page.getByRole("navigation", { name: "Menu" })).first().waitFor();
  if (await email.isVisible()) {
    await page.getByLabel("Email").fill(SAMPLE_OWNER);
    await page.getByLabel("Kata sandi").fill(shop.password);
    await page.getByRole("button", { name: "Mulai Akses!" }).click();
    await page.waitForURL(/\/dashboard$/);
  }
  return page;
}

// Waits until `check` answers something truthy and answers it; fails naming `what` after `limitMs`.
// Tests wait for what they need, never for a fixed time.
export async function waitUntil(check, what, limitMs = 5000) {
  const until = Date.now() + limitMs;
  for (let pause = 5; ; pause = Math.min(pause * 2, 100)) {
    const answer = await check();
    if (answer) return answer;
    if (Date.now() > until) throw new Error(`waited ${limitMs} ms for ${what}`);
    await new Promise((r) => setTimeout(r, pause));
  }
}

// Waits until `read` answers `want` (the page settles after the core's events).
export async function until(read, want, what) {
  try {
    await waitUntil(async () => (await read()) === want, what);
  } catch {
    assert.equal(await read(), want, what);
  }
}

// At the cashier: a scanner types the barcode and Enter; answers once the item is in the cart.
export async function scanIntoCart(page, barcode, itemName) {
  const search = page.getByRole("searchbox", { name: "Cari barang" });
  await page.getByRole("button", { name: itemName }).first().waitFor();
  await search.fill(barcode);
  await search.press("Enter");
  await page.locator(".cart-line", { hasText: itemName }).waitFor();
}
