// Browser test: the UI served by the headless host, driven in Debian's Chromium.
//   LUMBARA_BIN=build/bin/lumbara node --test ui/tests/
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";

const bin = process.env.LUMBARA_BIN;
let host, browser, bridgeUrl, token, dataDir;

before(async () => {
  assert.ok(bin, "LUMBARA_BIN names the lumbara executable");
  dataDir = mkdtempSync(join(tmpdir(), "lumbara-browser-"));
  host = spawn(bin, ["--headless", "--listen", "127.0.0.1:0", "--data-dir", dataDir], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve, reject) => {
    let out = "";
    host.stdout.on("data", (chunk) => {
      out += chunk;
      const match = out.match(/^bridge: (http:\/\/127\.0\.0\.1:\d+) token=([0-9a-f]+)$/m);
      if (match) resolve(match);
    });
    host.on("exit", (code) => reject(new Error(`lumbara exited with ${code}`)));
  });
  [, bridgeUrl, token] = line;
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync", "--disable-quic"],
  });
});

after(async () => {
  await browser?.close();
  host?.kill("SIGTERM");
  if (dataDir) rmSync(dataDir, { recursive: true, force: true });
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

  await page.getByTestId("version").waitFor();
  assert.equal(await page.getByTestId("version").textContent(), "0.2.32");
  assert.equal(await page.getByTestId("platform").textContent(), "desktop-linux");
  assert.equal(await page.getByTestId("data-dir").textContent(), dataDir);
  assert.equal(new URL(page.url()).hash, "", "the token leaves the address bar");

  // A script from another origin is refused by the policy.
  await page.evaluate(() => {
    const script = document.createElement("script");
    script.src = "http://127.0.0.1:9/blocked.js";
    document.head.appendChild(script);
  });
  await page.waitForTimeout(200);
  assert.ok(blocked.some((text) => text.includes("blocked.js")), blocked.join("\n"));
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
