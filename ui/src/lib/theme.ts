// The theme: the core keeps the choice; the page mirrors it for the script that paints before load.
import { core } from "./core";

export type Tema = "terang" | "gelap" | "sistem";
export const TEMA_LABEL: Record<Tema, string> = { terang: "Terang", gelap: "Gelap", sistem: "Ikuti sistem" };

const darkQuery = window.matchMedia ? window.matchMedia("(prefers-color-scheme: dark)") : null;
let chosen: Tema = "terang";

export function temaEfektif(choice: Tema): "gelap" | "terang" {
  return choice === "gelap" || (choice === "sistem" && darkQuery?.matches) ? "gelap" : "terang";
}

export function applyTema(choice: Tema) {
  chosen = choice;
  const dark = temaEfektif(choice) === "gelap";
  document.documentElement.classList.toggle("dark", dark);
  document.documentElement.style.colorScheme = dark ? "dark" : "light";
  document.documentElement.style.backgroundColor = "";
  document.querySelectorAll('meta[name="theme-color"]').forEach((m) => m.setAttribute("content", dark ? "#16123f" : "#635bff"));
  try {
    localStorage.setItem("lumbara.tema", choice);
  } catch {
    // storage errors are ignored
  }
}

export async function setTema(choice: Tema) {
  applyTema((await core.setTema(choice)) as Tema);
}

export function currentTema(): Tema {
  return chosen;
}

export function initTema() {
  core.getTema().then((choice) => applyTema(choice as Tema));
  darkQuery?.addEventListener("change", () => chosen === "sistem" && applyTema("sistem"));
  window.addEventListener("storage", (event) => {
    if (event.key === "lumbara.tema" && event.newValue) applyTema(event.newValue as Tema);
  });
}
