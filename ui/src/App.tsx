import { useEffect, useState } from "preact/hooks";
import { core, type AppInfo } from "./lib/core";

export function App() {
  const [info, setInfo] = useState<AppInfo | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    core
      .appInfo()
      .then(setInfo)
      .catch((e) => setError(String(e)));
  }, []);

  return (
    <main class="about">
      <img src="/icon.svg" alt="" width={72} height={72} />
      <h1>Lumbara</h1>
      <p class="tagline">Aplikasi kasir untuk toko retail</p>
      {error && <p class="error" role="alert">{error}</p>}
      {!info && !error && <p>Memuat…</p>}
      {info && (
        <dl data-testid="app-info">
          <dt>Versi</dt>
          <dd data-testid="version">{info.version}</dd>
          <dt>Platform</dt>
          <dd data-testid="platform">{info.platform}</dd>
          <dt>Folder data</dt>
          <dd data-testid="data-dir">{info.dataDir}</dd>
        </dl>
      )}
    </main>
  );
}
