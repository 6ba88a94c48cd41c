// Every printer command through the headless HTTP bridge, with the answers the page relies on.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startHeadlessHost } from "./host.mjs";

let host;
before(async () => (host = await startHeadlessHost()));
after(() => host?.stop());

const PHONE_ONLY = "Printer Bluetooth dan USB hanya tersedia di aplikasi Android.";

// A refused command's answer: the sentence to show and the category the page decides on.
function refusal(answer) {
  assert.equal(answer.ok, false);
  assert.equal(Object.keys(answer).sort().join(","), "category,error,ok");
  return { error: answer.error, category: answer.category };
}

test("the phone-edition commands decode, then refuse", async () => {
  const cases = [
    ["print", { address: "00:11:22:33:44:55", data: "" }],
    ["print_usb", { vendorId: 1155, productId: 22336, data: "QQ==" }],
    ["request_usb_permission", { vendorId: 1155, productId: 22336 }],
    ["print_page", { jobName: "Laporan", landscape: true }],
  ];
  for (const [command, payload] of cases)
    assert.deepEqual(refusal(await host.invoke(`plugin:printer|${command}`, { payload })), { error: PHONE_ONLY, category: "unavailable" });
  for (const command of ["list_devices", "list_usb_devices"])
    assert.deepEqual(refusal(await host.invoke(`plugin:printer|${command}`)), { error: PHONE_ONLY, category: "unavailable" });
  assert.deepEqual(refusal(await host.invoke("plugin:printer|print_usb", { payload: { vendorId: 1 } })), {
    error: "missing field `productId`",
    category: "invalid",
  });
});

test("print commands check their request, then their target", async () => {
  const cases = [
    ["print_spool", { queue: "Kasir", data: "A" }, "Data cetak rusak (bukan base64)."],
    ["print_spool", { queue: "  ", data: "" }, "Pilih printer sistem dulu."],
    ["print_lan", { host: "192.168.1.50", port: 70000, data: "" }, "invalid value: integer `70000`, expected u16"],
    ["print_lan", { host: "192.168.1.50:9100", port: 9100, data: "" },
      "\"192.168.1.50:9100\" bukan alamat printer. Tulis alamat IP saja, mis. 192.168.1.50."],
    ["print_lan", { host: "8.8.8.8", port: 9100, data: "" },
      "\"8.8.8.8\" bukan alamat di jaringan toko. Printer LAN harus beralamat lokal, mis. 192.168.1.50."],
    ["print_serial", { path: "/dev/ttyS0", baud: 14400, data: "" },
      "Kecepatan 14400; bukan kecepatan printer serial (umumnya 9600 atau 115200)."],
    ["print_serial", { path: "/dev/ttyTIDAKADA", baud: 9600, data: "" },
      "Port /dev/ttyTIDAKADA tidak ada. Colokkan kabelnya, lalu tekan Muat ulang."],
  ];
  for (const [command, payload, error] of cases)
    assert.deepEqual(refusal(await host.invoke(`plugin:printer|${command}`, { payload })).error, error, command);
});

test("the lists answer records (or the spooler's own sentence)", async () => {
  const ports = await host.invoke("plugin:printer|list_serial_ports");
  assert.equal(ports.ok, true);
  assert.ok(Array.isArray(ports.value.ports));
  const printers = await host.invoke("plugin:printer|list_system_printers");
  if (printers.ok) assert.ok(Array.isArray(printers.value.printers));
  else assert.match(printers.error, /^Daftar printer CUPS tidak bisa dibaca \(kode \d+\)\.$/);
});
