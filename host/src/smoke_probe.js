// Test probe: one bridge round trip, then a script from another origin that the policy must block.
window.addEventListener("load", () => {
  window.__LUMBARA__
    .invoke("plugin:core|appInfo", {})
    .then((info) => window.__LUMBARA__.invoke("__probe", { result: "bridge-ok " + JSON.stringify(info) + " styles=" + document.styleSheets.length + " rules=" + (document.styleSheets[0] ? document.styleSheets[0].cssRules.length : -1) + " align=" + getComputedStyle(document.querySelector("main") || document.body).textAlign }))
    .catch((e) => window.__LUMBARA__.invoke("__probe", { result: "bridge-failed " + e }));
  const script = document.createElement("script");
  script.src = "http://127.0.0.1:9/blocked.js";
  document.head.appendChild(script);
});
