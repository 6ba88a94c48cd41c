// Runs before the first paint: the dark theme must not flash white.
(function () {
  var choice = null;
  try {
    choice = window.localStorage.getItem("lumbara.tema");
  } catch (e) {}
  var dark =
    choice === "gelap" ||
    (choice === "sistem" && window.matchMedia && window.matchMedia("(prefers-color-scheme: dark)").matches);
  if (dark) {
    document.documentElement.classList.add("dark");
    document.documentElement.style.backgroundColor = "#14110f";
  }
})();
