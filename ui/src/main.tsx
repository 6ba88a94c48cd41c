import "@fontsource/inter/latin-400.css";
import "@fontsource/inter/latin-500.css";
import "@fontsource/inter/latin-600.css";
import "@fontsource/inter/latin-700.css";
import "@fontsource/sora/latin-600.css";
import "@fontsource/sora/latin-700.css";
import "@fontsource/jetbrains-mono/latin-400.css";
import "@fontsource/jetbrains-mono/latin-600.css";
import "@fontsource/jetbrains-mono/latin-800.css";
import "./styles/tokens.css";
import "./styles/app.css";
import "./styles/shell.css";
import "./styles/catalog.css";
import "./styles/kasir.css";
import "./styles/print.css";
import { render } from "preact";
import { App } from "./App";
import { core } from "./lib/core";
import { initTema } from "./lib/theme";

initTema();
// The sync engine parks after a while without activity; a key or pointer press wakes it.
let lastActivity = 0;
const activity = () => {
  const now = Date.now();
  if (now - lastActivity < 30_000) return;
  lastActivity = now;
  core.noteSyncActivity().catch(() => {});
};
window.addEventListener("pointerdown", activity, { passive: true });
window.addEventListener("keydown", activity, { passive: true });
window.addEventListener("focus", () => core.noteWindowAttention().catch(() => {}));
document.addEventListener("visibilitychange", () => {
  if (document.visibilityState === "visible") core.noteWindowAttention().catch(() => {});
});
// A session that could not reach the service tries again when the connection returns.
window.addEventListener("online", () =>
  core
    .getSessionState()
    .then((state) => {
      if (state.status === "offline") core.refresh();
    })
    .catch(() => {}),
);

render(<App />, document.getElementById("app")!);
