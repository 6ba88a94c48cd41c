// Starts `lumbara --headless` for a test and answers its bridge address and token.
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export async function startHeadlessHost() {
  const bin = process.env.LUMBARA_BIN;
  if (!bin) throw new Error("LUMBARA_BIN names the lumbara executable");
  const dataDir = mkdtempSync(join(tmpdir(), "lumbara-host-"));
  const child = spawn(bin, ["--headless", "--listen", "127.0.0.1:0", "--data-dir", dataDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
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
    stop() {
      child.kill("SIGTERM");
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}
