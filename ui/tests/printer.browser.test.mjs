// Browser test: the printer settings of this device, and a cash sale at the counter printed on its
// own on a serial receipt printer (a pseudo-terminal here) with the drawer pulse in front; then a
// reprint from the sale's page through the print dialog.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { randomBytes } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { openAsOwner, scanIntoCart, until, useSampleShop } from "./host.mjs";

const artifacts = process.env.ARTIFACTS ?? tmpdir();
const shop = useSampleShop({ before, after, password: randomBytes(9).toString("base64url") });

// A serial printer: the far end of a pseudo-terminal, everything it receives kept in a file.
async function startSerialPrinter() {
  const dir = mkdtempSync(join(tmpdir(), "lumbara-pty-"));
  const capture = join(dir, "printed.bin");
  const script = `
import os, pty, sys, tty
master, slave = pty.openpty()
tty.setraw(slave)
print(os.ttyname(slave), flush=True)
with open(sys.argv[1], "wb", buffering=0) as out:
    while True:
        out.write(os.read(master, 4096))
`;
  const child = spawn("python3", ["-c", script, capture], { stdio: ["ignore", "pipe", "inherit"] });
  const path = await new Promise((resolve) => child.stdout.once("data", (chunk) => resolve(String(chunk).trim())));
  return {
    path,
    printed: () => {
      try {
        return readFileSync(capture);
      } catch {
        return Buffer.alloc(0);
      }
    },
    stop() {
      child.kill();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

async function core(name, ...args) {
  const answer = await shop.host.invoke(`plugin:core|${name}`, args);
  assert.equal(answer.ok, true, `${name}: ${answer.error}`);
  return answer.value;
}

test("printer settings, a receipt printed on its own after a cash sale, and a reprint", async () => {
  const printer = await startSerialPrinter();
  try {
    const page = await openAsOwner(shop, { width: 1366, height: 900 });
    await page.goto(`${shop.host.url}/pengaturan?bagian=printer`);
    await page.getByRole("heading", { name: "Printer · perangkat ini" }).waitFor();
    // A LAN address is checked before anything is saved.
    const receipts = page.getByRole("region", { name: "Printer struk" });
    await receipts.getByRole("region", { name: "Printer sistem" }).waitFor();
    const lan = receipts.getByLabel("Alamat printer");
    await lan.fill("192.168.1");
    await receipts.getByRole("button", { name: "Pakai" }).click();
    await page.getByText("\"192.168.1\" bukan alamat IP yang lengkap, mis. 192.168.1.50.").waitFor();
    await lan.fill("192.168.1.50");
    await receipts.getByRole("button", { name: "Pakai" }).click();
    await page.getByRole("heading", { name: "Printer LAN 192.168.1.50" }).waitFor();
    await page.getByText("Terpilih: Printer LAN 192.168.1.50 (192.168.1.50)").waitFor();
    await page.screenshot({ path: join(artifacts, "pengaturan-printer.png"), fullPage: true });
    await receipts.getByRole("button", { name: "Lepas printer" }).click();
    await page.getByRole("heading", { name: "Printer LAN 192.168.1.50" }).waitFor({ state: "detached" });

    // The pseudo-terminal is no serial port the system lists, so it is set up through the core.
    const address = `serial:${printer.path}:9600`;
    await core("pickPrinter", { address, name: "Printer Kasir", otomatis: false, columns: null, drawer: "off", drawerPin: 0 }, false);
    await core("setPrinterPrefs", { address, name: "Printer Kasir", otomatis: true, columns: 32, drawer: "tunai", drawerPin: 0 });
    await page.reload();
    await page.getByRole("heading", { name: "Printer Kasir" }).waitFor();
    await receipts.getByText("Port ini tidak terbaca sekarang. Colokkan kabelnya, lalu tekan Muat ulang.").waitFor();
    assert.equal(await page.getByLabel("Cetak otomatis setelah bayar").isChecked(), true);
    assert.equal(await page.getByRole("radio", { name: /Buka saat bayar tunai/ }).isChecked(), true);

    // A cash sale of a sack of rice and a bag of sugar paid with a 100,000 note.
    await page.getByRole("link", { name: "Kasir", exact: true }).click();
    await scanIntoCart(page, "8991001000001", "Beras Pandan Wangi 5 kg");
    await scanIntoCart(page, "8991001000007", "Gula Pasir 1 kg");
    await page.getByRole("button", { name: "Bayar" }).click();
    await page.getByRole("button", { name: "100rb" }).click();
    await page.getByRole("button", { name: /Simpan Transaksi/ }).click();
    await page.getByText("Kembalian Rp 4.500 · struk dikirim ke Printer Kasir").waitFor();
    await page.screenshot({ path: join(artifacts, "kasir-struk-terkirim.png") });

    // What reached the printer: the drawer pulse, then exactly the receipt of that sale with the change.
    const sales = await core("loadSales");
    const sale = await core("loadSale", sales[0].id);
    const shopRecord = await core("useInvoiceShop");
    const receipt = Buffer.from(await core("strukBytes", sale, "80mm", shopRecord, 4500, 32), "base64");
    const expected = Buffer.concat([Buffer.from([27, 112, 0, 25, 125]), receipt]);
    await until(() => printer.printed().length, expected.length, "the whole receipt arrived");
    assert.deepEqual(printer.printed(), expected);

    // "Buka laci" opens the drawer without a sale.
    await page.getByRole("button", { name: "Buka laci" }).click();
    await page.getByText("Laci dibuka", { exact: true }).waitFor();
    await until(() => printer.printed().length, expected.length + 5, "the pulse arrived");
    assert.deepEqual(printer.printed().subarray(expected.length), Buffer.from([27, 112, 0, 25, 125]));

    // A reprint from the sale's page: the dialog shows the receipt as it prints, then sends it.
    await page.goto(`${shop.host.url}/penjualan/${sale.id}`);
    await page.getByRole("button", { name: "Cetak nota" }).click();
    const dialog = page.getByRole("dialog", { name: `Cetak nota ${sale.nota}` });
    await dialog.getByText("Dicetak langsung ke Printer Kasir.").waitFor();
    await dialog.locator(".thermal-doc").getByText(sale.nota).last().waitFor();
    await page.screenshot({ path: join(artifacts, "cetak-nota-thermal.png") });
    await dialog.getByRole("radio", { name: /A5/ }).click();
    await dialog.locator(".sheet-doc").getByText("Hormat kami,").waitFor();
    await dialog.getByText("Untuk struk thermal, pilih ukuran kertas yang sama di dialog cetak peramban.").waitFor();
    await page.screenshot({ path: join(artifacts, "cetak-nota-a5.png") });
    await dialog.getByRole("radio", { name: /A4/ }).click();
    await dialog.locator(".sheet-doc.paper-A4").waitFor();
    await page.screenshot({ path: join(artifacts, "cetak-nota-a4.png") });
    // The A4 page goes through the web view's print function with the job's name as the title.
    await page.evaluate(() => {
      window.printedTitles = [];
      window.print = () => window.printedTitles.push(document.title);
    });
    await dialog.getByRole("button", { name: "Cetak", exact: true }).click();
    await until(() => page.evaluate(() => window.printedTitles.length), 1, "the page was printed once");
    assert.deepEqual(await page.evaluate(() => window.printedTitles), [`Nota ${sale.nota}`]);

    const before = printer.printed().length;
    await dialog.getByRole("radio", { name: /58 mm/ }).click();
    await dialog.getByText("Dicetak langsung ke Printer Kasir.").waitFor();
    await dialog.getByRole("button", { name: "Cetak", exact: true }).click();
    await page.getByText("Struk dikirim ke Printer Kasir").waitFor();
    const reprint = Buffer.from(await core("strukBytes", sale, "58mm", shopRecord, 0, 32), "base64");
    await until(() => printer.printed().length, before + reprint.length, "the reprint arrived");
    assert.deepEqual(printer.printed().subarray(before), reprint, "a reprint has no change and no drawer pulse");
    await dialog.waitFor({ state: "detached" });

    // Without a receipt printer the receipt waits in a corner notice; the next sale goes on meanwhile.
    await core("removePrinter", address);
    await page.getByRole("link", { name: "Kasir", exact: true }).click();
    for (let sale = 0; sale < 2; ++sale) {
      await scanIntoCart(page, "8991001000001", "Beras Pandan Wangi 5 kg");
      await page.getByRole("button", { name: "Bayar" }).click();
      await page.getByRole("button", { name: "Uang pas" }).click();
      await page.getByRole("button", { name: /Simpan Transaksi/ }).click();
      await page.getByRole("status", { name: "Cetak nota" }).getByText(new RegExp(`-0000${sale + 2} belum dicetak$`)).waitFor();
    }
    const notice = page.getByRole("status", { name: "Cetak nota" });
    await notice.getByText(/-00003 belum dicetak/).waitFor();
    await page.screenshot({ path: join(artifacts, "kasir-cetak-menunggu.png") });
    await notice.getByRole("button", { name: "Tutup" }).click();
    await notice.waitFor({ state: "detached" });
    assert.equal(await core("pendingInvoicePrint"), null);

    // A sticker printer on a second pseudo-terminal, and stickers for one item of the catalog.
    const stickers = await startSerialPrinter();
    try {
      const stock = { widthMm: 40, heightMm: 30, gapMm: 2, mark: "gap", columns: 1, columnGapMm: 2 };
      await core("pickLabelPrinter", { address: `serial:${stickers.path}:9600`, name: "Printer Stiker", label: stock, dpi: 203 }, false);
      await page.goto(`${shop.host.url}/pengaturan?bagian=printer`);
      await page.getByRole("heading", { name: "Printer Stiker" }).waitFor();
      await page.getByRole("region", { name: "Printer label" }).getByRole("radio", { name: "40 × 30 mm" }).waitFor();
      await page.screenshot({ path: join(artifacts, "pengaturan-printer-label.png"), fullPage: true });

      await page.goto(`${shop.host.url}/barang`);
      await page.getByLabel("Pilih Beras Pandan Wangi 5 kg").check();
      await page.getByRole("button", { name: "Cetak Barcode" }).click();
      const labels = page.getByRole("dialog", { name: "Cetak Barcode" });
      await labels.getByText("Total 1 label").waitFor();
      await labels.getByLabel("Salinan per barang").fill("2");
      await labels.getByText("Total 2 label").waitFor();
      await labels.getByText("Dicetak langsung ke Printer Stiker, satu stiker per label.").waitFor();
      await page.screenshot({ path: join(artifacts, "cetak-barcode.png") });
      await labels.getByRole("button", { name: "Cetak 2 label" }).click();
      await page.getByText("2 label dikirim ke Printer Stiker").waitFor();

      const row = await core("loadCatalogRow", sale.items[0].itemId);
      const settings = await core("loadTokoSettings");
      const look = await core("labelLookOf", settings.label, settings.identity.tokoName);
      const program = Buffer.from(await core("labelTspl", [row], 2, stock, look, 203), "latin1");
      await until(() => stickers.printed().length, program.length, "the whole sticker program arrived");
      assert.deepEqual(stickers.printed(), program);
      assert.match(program.toString(), /^SIZE 40 mm, 30 mm\r\nGAP 2 mm, 0 mm\r\nDIRECTION 1,0\r\nCLS\r\n/);
      assert.match(program.toString(), /PRINT 1,2\r\n$/);

      // Without a sticker printer the stickers are drawn as pages for the print dialog.
      await core("removeLabelPrinter", `serial:${stickers.path}:9600`);
      await page.getByRole("button", { name: "Cetak Barcode" }).click();
      const drawn = page.getByRole("dialog", { name: "Cetak Barcode" });
      await drawn.getByText("Cetak membuka dialog cetak peramban.", { exact: false }).waitFor();
      await drawn.getByLabel("Stiker 8991001000001").waitFor();
      assert.ok((await drawn.locator(".sticker-bars rect").count()) > 20, "the bars are drawn");
      await page.screenshot({ path: join(artifacts, "cetak-barcode-lembar.png") });
      await page.evaluate(() => {
        window.printedTitles = [];
        window.print = () => window.printedTitles.push(document.title);
      });
      await drawn.getByRole("button", { name: "Cetak 1 label" }).click();
      await until(() => page.evaluate(() => window.printedTitles.length), 1, "the sticker page was printed");
      assert.deepEqual(await page.evaluate(() => window.printedTitles), ["Label barcode"]);
    } finally {
      stickers.stop();
    }
  } finally {
    printer.stop();
  }
});
