// The two-column sign-in frame: the page on the left, what the program is for on the right.
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { core } from "../../lib/core";

export function AuthShell(props: { children: ComponentChildren }) {
  const [version, setVersion] = useState("");
  useEffect(() => {
    core.appInfo().then((info) => setVersion(info.version));
  }, []);
  return (
    <div class="auth-shell">
      <main class="auth-main">
        <div class="auth-logo">
          <img src="/icon.svg" alt="" width={32} height={32} />
          Lumbara
        </div>
        <div class="auth-page">{props.children}</div>
        <footer class="auth-footer">
          Kasir untuk toko Indonesia — tetap jalan tanpa internet. <span>Versi </span>
          <span data-testid="version">{version}</span>
        </footer>
      </main>
      <aside class="auth-panel" aria-hidden="true">
        <h2>Jualan jalan terus, internet atau tidak.</h2>
        <ul>
          <li>Nota tersimpan di perangkat, terkirim sendiri saat online.</li>
          <li>Stok dan harga modal dihitung per lapisan, tepat sampai rupiah.</li>
          <li>Struk, label dan laci kas langsung dari kasir.</li>
        </ul>
      </aside>
    </div>
  );
}
