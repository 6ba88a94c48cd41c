// Test probe, injected at the end of the document: one bridge round trip as early as a page script
// can make it; once everything has loaded, the style sheet's state, then a script from another
// origin that the policy must block.
window.__LUMBARA__
  .invoke("plugin:core|appInfo", [])
  .then((info) => window.__LUMBARA__.invoke("__probe", { result: "bridge-ok " + JSON.stringify(info) }))
  .catch((e) => window.__LUMBARA__.invoke("__probe", { result: "bridge-failed " + e }));
window.addEventListener("load", () => {
  const sheet = document.styleSheets[0];
  window.__LUMBARA__.invoke("__probe", { result: "loaded rules=" + (sheet ? sheet.cssRules.length : 0) });
  const script = document.createElement("script");
  script.src = "http://127.0.0.1:9/blocked.js";
  document.head.appendChild(script);
});
