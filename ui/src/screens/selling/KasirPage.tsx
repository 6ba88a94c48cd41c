// The cashier screen: the product grid with the search box that also takes a scanner, and the cart
// the core keeps (lines, customer, discount, promotions, summary, open bills). Payment comes next.
import { useEffect, useRef, useState } from "preact/hooks";
import { Button, Sheet, errorText, toast, usePageTitle } from "../../components/ui";
import { RemotePicture } from "../../components/RemotePicture";
import {
  core,
  type CartLineView,
  type CartView,
  type CheckoutDone,
  type CustomerPick,
  type SessionState,
  POLICY,
} from "../../lib/core";
import { formatQty, formatRupiah, useLive } from "../../lib/catalog";
import { useCart } from "../../lib/cart";
import { Link } from "../../lib/router";
import { OpenBillsSheet, SaveBillSheet } from "./OpenBillsSheet";
import { PaymentPanelView } from "./PaymentPanel";
import { PilihanSheet } from "../catalog/PilihanSheet";
import { PrintNotice } from "../printing/PrintHost";
import { parseNumber } from "../../lib/numbers";

type Choice = { itemId: string; lineKey: string | null; initial: string[] };

function report(e: unknown) {
  toast(errorText(e));
}

export function KasirPage(props: { session: SessionState; search?: string }) {
  usePageTitle("Kasir");
  // The Transaksi Baru window of the sales list is the one place a sale may be dated earlier.
  const [allowBackdate, setAllowBackdate] = useState(false);
  const newTransaction = new URLSearchParams(props.search ?? "").get("baru") === "1";
  useEffect(() => {
    if (!newTransaction) return setAllowBackdate(false);
    void core.can(props.session, { startsWith: null, equal: POLICY.SALE_LIST_CREATE_BACKDATE }).then(setAllowBackdate);
  }, [newTransaction, props.session]);
  const [cart] = useCart();
  const [query, setQuery] = useState("");
  const [category, setCategory] = useState<string | null>(null);
  const [includeEmpty, setIncludeEmpty] = useState(false);
  const [choice, setChoice] = useState<Choice | null>(null);
  const [billsOpen, setBillsOpen] = useState(false);
  const [saveOpen, setSaveOpen] = useState(false);
  const search = useRef<HTMLInputElement>(null);
  const [mayManagePromos, setMayManagePromos] = useState(false);
  const [mayAddCustomers, setMayAddCustomers] = useState(false);
  useEffect(() => {
    core.can(props.session, { startsWith: null, equal: POLICY.PROMO_LIST_READ }).then(setMayManagePromos);
    core.can(props.session, { startsWith: null, equal: POLICY.MEMBER_LIST_CREATE }).then(setMayAddCustomers);
  }, [props.session]);
  const grid = useLive(() => core.kasirGrid(query, includeEmpty, category), [query, category, includeEmpty]);

  // Restore the draft once the catalog is there.
  const restored = useRef(false);
  useEffect(() => {
    if (!grid.value || restored.current) return;
    restored.current = true;
    core.cartRestoreDraft().then((n) => n.notices.forEach(toast), report);
  }, [grid.value]);

  // A printable key typed outside any field goes to the search box.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.metaKey || event.altKey || event.key.length !== 1) return;
      const target = event.target as HTMLElement | null;
      if (target?.closest("input, textarea, select, [role=dialog], [role=menu]")) return;
      search.current?.focus();
      search.current?.select();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  async function addItem(itemId: string) {
    try {
      const outcome = await core.cartAdd(itemId, null, null);
      if (outcome.needsChoice) setChoice({ itemId, lineKey: null, initial: [] });
    } catch (e) {
      report(e);
    }
  }

  async function onSearchKey(event: KeyboardEvent) {
    if (event.key !== "Enter") return;
    event.preventDefault();
    const text = query.trim();
    if (!text) return;
    try {
      const scanned = await core.cartScan(text);
      if (scanned.hit) {
        setQuery("");
        if (scanned.added?.needsChoice) setChoice({ itemId: scanned.added.itemId, lineKey: null, initial: [] });
        return;
      }
      // Typed text that names exactly one item adds it, so the keyboard alone can run a sale.
      const matches = await core.kasirGrid(text, includeEmpty, category);
      if (matches.tiles.length === 1 && matches.more === 0) {
        await addItem(matches.tiles[0].id);
        setQuery("");
      }
    } catch (e) {
      report(e);
    }
  }

  const tiles = grid.value?.tiles ?? [];
  return (
    <div class="kasir">
      <section class="kasir-grid" aria-label="Daftar barang">
        <div class="kasir-search">
          <input
            ref={search}
            type="search"
            aria-label="Cari barang"
            placeholder="Cari barang atau scan barcode"
            value={query}
            autoFocus
            onInput={(e) => setQuery((e.target as HTMLInputElement).value)}
            onKeyDown={onSearchKey}
          />
        </div>
        <div class="chips" role="group" aria-label="Kategori">
          <button class={category === null ? "chip-button on" : "chip-button"} onClick={() => setCategory(null)}>
            Semua
          </button>
          {grid.value?.categories.map((c) => (
            <button class={category === c.id ? "chip-button on" : "chip-button"} onClick={() => setCategory(c.id)}>
              {c.name}
            </button>
          ))}
          <label class="switch">
            <input type="checkbox" checked={includeEmpty} onChange={(e) => setIncludeEmpty(e.currentTarget.checked)} />
            Termasuk stok kosong
          </label>
        </div>
        {grid.error && <p class="error-line">Katalog gagal dimuat di perangkat ini.</p>}
        {grid.value?.emptyText && (
          <p class="muted empty">
            {grid.value.emptyText}{" "}
            {grid.value.offerItemPage && <Link href="/barang/baru">Tambah barang</Link>}
          </p>
        )}
        <div class="tiles">
          {tiles.map((tile) => (
            <button class={tile.shelf.empty ? "tile tile-empty" : "tile"} aria-label={tile.name} onClick={() => addItem(tile.id)}>
              {tile.photo && <RemotePicture url={tile.photo} alt="" class="tile-photo" />}
              <span class="tile-name">{tile.name}</span>
              <span class="tile-price num">{formatRupiah(tile.price)}</span>
              <span class="tile-shelf muted">{tile.shelf.text}</span>
            </button>
          ))}
        </div>
        {grid.value && grid.value.more > 0 && (
          <p class="muted">{grid.value.more} barang lagi — ketik untuk mencari.</p>
        )}
      </section>
      <CartPanel
        cart={cart}
        mayManagePromos={mayManagePromos}
        mayAddCustomers={mayAddCustomers}
        allowBackdate={allowBackdate}
        onEditOptions={(line) =>
          setChoice({ itemId: line.itemId, lineKey: line.key, initial: line.modifiers.map((m) => m.optionId) })
        }
        onSaveBill={() => setSaveOpen(true)}
        onOpenBills={() => setBillsOpen(true)}
      />
      {choice && (
        <PilihanSheet
          itemId={choice.itemId}
          initial={choice.initial}
          confirmLabel={choice.lineKey ? "Simpan pilihan" : "Tambah ke keranjang"}
          onClose={() => setChoice(null)}
          onConfirm={async (ids) => {
            if (choice.lineKey) await core.cartSetOptions(choice.lineKey, ids);
            else await core.cartAdd(choice.itemId, null, ids);
            setChoice(null);
            search.current?.focus();
          }}
        />
      )}
      {billsOpen && <OpenBillsSheet cartEmpty={!cart || cart.lines.length === 0} onClose={() => setBillsOpen(false)} />}
      {saveOpen && cart && <SaveBillSheet cart={cart} onClose={() => setSaveOpen(false)} />}
    </div>
  );
}

function CartPanel(props: {
  cart: CartView | null;
  mayManagePromos: boolean;
  mayAddCustomers: boolean;
  onEditOptions: (line: CartLineView) => void;
  onSaveBill: () => void;
  onOpenBills: () => void;
  allowBackdate: boolean;
}) {
  const cart = props.cart;
  const empty = !cart || cart.lines.length === 0;
  const [paying, setPaying] = useState(false);
  // The last sale's number and change stay on screen until the next sale starts.
  const [lastSale, setLastSale] = useState<CheckoutDone | null>(null);
  useEffect(() => {
    if (!empty) setLastSale(null);
  }, [empty]);
  const [defaultMethod, setDefaultMethod] = useState("CASH");
  const [drawerOffered, setDrawerOffered] = useState(false);
  useEffect(() => {
    core.bukaLaciOffered().then(setDrawerOffered, () => setDrawerOffered(false));
  }, []);
  useEffect(() => {
    core.loadTokoSettings().then((s) => setDefaultMethod(s.kasir.defaultPaymentMethod), () => {});
  }, []);
  if (paying && cart && !empty)
    return (
      <aside class="kasir-cart card" aria-label="Pembayaran">
        <header class="kasir-cart-head">
          <h2>Pembayaran</h2>
        </header>
        <PaymentPanelView
          cart={cart}
          defaultMethod={defaultMethod}
          allowBackdate={props.allowBackdate}
          onBack={() => setPaying(false)}
          onSaved={(done) => {
            setLastSale(done);
            setPaying(false);
          }}
        />
      </aside>
    );
  return (
    <aside class="kasir-cart card" aria-label="Keranjang">
      <header class="kasir-cart-head">
        <h2>Keranjang</h2>
        <span class="muted">{cart && !empty ? `${formatQty(cart.unitCount)} barang` : ""}</span>
        {drawerOffered && (
          <Button
            variant="ghost"
            title="Buka laci kas tanpa transaksi"
            onClick={() => core.bukaLaci().then(toast, (e) => toast(errorText(e)))}
          >
            Buka laci
          </Button>
        )}
        <Button variant="ghost" onClick={props.onOpenBills}>
          Bill terbuka
        </Button>
      </header>
      {cart?.billNotice && <p class="notice-line">{cart.billNotice}</p>}
      <PrintNotice />
      {empty && lastSale && (
        <div class="last-sale" role="status">
          <span>{lastSale.message}</span>
          {lastSale.change !== null && (
            <strong class="num">Kembalian {formatRupiah(lastSale.change)}</strong>
          )}
        </div>
      )}
      {empty ? (
        <p class="muted empty">Keranjang kosong. Ketuk barang atau scan barcode.</p>
      ) : (
        <ul class="cart-lines">
          {cart!.lines.map((line) => (
            <CartLineRow line={line} editPrice={cart!.editPrice} onEditOptions={() => props.onEditOptions(line)} />
          ))}
        </ul>
      )}
      {cart && !empty && (
        <>
          <CustomerField cart={cart} mayCreate={props.mayAddCustomers} />
          <ReferralField cart={cart} />
          {cart.discountShown && <DiscountField cart={cart} />}
          {cart.discountNotice && <p class="muted">{cart.discountNotice}</p>}
          <PromoPicker cart={cart} mayManage={props.mayManagePromos} />
          <dl class="cart-summary">
            {cart.summary.map((line) => (
              <div class={`summary-${line.kind}`}>
                <dt>{line.label}</dt>
                <dd class="num">{line.amountText}</dd>
              </div>
            ))}
          </dl>
        </>
      )}
      <footer class="kasir-actions">
        <Button disabled={empty} onClick={props.onSaveBill}>
          {cart?.fromBill ? "Perbarui Bill" : "Simpan Bill"}
        </Button>
        <Button disabled={empty} onClick={() => core.cartClear().catch(report)}>
          Kosongkan
        </Button>
        <Button variant="primary" block disabled={empty} onClick={() => setPaying(true)}>
          Bayar
        </Button>
      </footer>
    </aside>
  );
}

function CartLineRow(props: { line: CartLineView; editPrice: boolean; onEditOptions: () => void }) {
  const { line } = props;
  const [qtyText, setQtyText] = useState(formatQty(line.qty));
  const [priceText, setPriceText] = useState(String(line.price));
  useEffect(() => setQtyText(formatQty(line.qty)), [line.qty]);
  useEffect(() => setPriceText(String(line.price)), [line.price]);

  const commitQty = () => {
    const qty = parseNumber(qtyText);
    if (qty === null) return setQtyText(formatQty(line.qty));
    core.cartSetQty(line.key, qty).catch(report);
  };
  const commitPrice = () => {
    const price = parseNumber(priceText);
    if (price === null || price < 0) return setPriceText(String(line.price));
    if (price !== line.price) core.cartSetPrice(line.key, price).catch(report);
  };
  return (
    <li class="cart-line">
      <div class="cart-line-main">
        <strong>{line.name}</strong>
        {line.optionsText && <span class="muted">{line.optionsText}</span>}
        {line.memo && <span class="muted">“{line.memo}”</span>}
        <span class="muted">
          {props.editPrice ? (
            <input
              class="price-input num"
              aria-label={`Harga ${line.name}`}
              inputMode="numeric"
              value={priceText}
              onInput={(e) => setPriceText((e.target as HTMLInputElement).value)}
              onBlur={commitPrice}
              onKeyDown={(e) => {
                if (e.key === "Enter") commitPrice();
                if (e.key === "Escape") setPriceText(String(line.price));
              }}
            />
          ) : (
            <span class="num">{formatRupiah(line.unitPrice)}</span>
          )}{" "}
          / {line.unit.name}
          {line.priceOverridden && <s class="num"> {formatRupiah(line.listPrice)}</s>} {line.baseQtyText}
        </span>
        {line.units.length > 1 && (
          <div class="unit-buttons" role="group" aria-label={`Satuan ${line.name}`}>
            {line.units.map((u) => (
              <button
                class={u.id === line.unit.id ? "chip-button on" : "chip-button"}
                title={`1 ${u.name} = ${u.packSize} satuan dasar`}
                onClick={() => u.id !== line.unit.id && core.cartSetUnit(line.key, u.id).catch(report)}
              >
                {u.name}
              </button>
            ))}
          </div>
        )}
        {line.stockWarning && <span class="warning-line">{line.stockWarning}</span>}
      </div>
      <div class="cart-line-side">
        <div class="qty" role="group" aria-label={`Jumlah ${line.name}`}>
          <button aria-label="Kurangi" onClick={() => core.cartSetQty(line.key, line.qty - 1).catch(report)}>
            −
          </button>
          <input
            aria-label={`Jumlah ${line.name}`}
            inputMode="decimal"
            value={qtyText}
            onInput={(e) => setQtyText((e.target as HTMLInputElement).value)}
            onBlur={commitQty}
            onKeyDown={(e) => e.key === "Enter" && commitQty()}
          />
          <button aria-label="Tambah" onClick={() => core.cartSetQty(line.key, line.qty + 1).catch(report)}>
            +
          </button>
        </div>
        <span class="num line-total">{formatRupiah(line.total)}</span>
        {line.hasPilihan && (
          <Button variant="ghost" onClick={props.onEditOptions}>
            Pilihan
          </Button>
        )}
      </div>
    </li>
  );
}

// A new customer at the counter needs the right to add customers; without it the cashier picks one.
function CustomerField(props: { cart: CartView; mayCreate: boolean }) {
  const customer = props.cart.customer;
  const [query, setQuery] = useState("");
  const [found, setFound] = useState<CustomerPick[]>([]);
  const [creating, setCreating] = useState(false);
  const [name, setName] = useState("");
  const [phone, setPhone] = useState("");
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!query.trim()) return setFound([]);
    core.findCustomersForCart(query).then(setFound, () => setFound([]));
  }, [query]);

  if (customer)
    return (
      <div class="cart-customer">
        <span>
          Pelanggan: <strong>{customer.name ?? "—"}</strong>
          {customer.mode === "new" && <span class="muted"> (baru)</span>}
        </span>
        <Button variant="ghost" onClick={() => core.cartSetCustomer(null).catch(report)}>
          Hapus
        </Button>
      </div>
    );
  if (creating)
    return (
      <form
        class="cart-customer-new"
        noValidate
        onSubmit={(e) => {
          e.preventDefault();
          core
            .cartSetCustomer({ mode: "new", customerId: null, name, phone: phone || null, categoryId: null })
            .then(() => setCreating(false), (err) => setError(errorText(err)));
        }}
      >
        <input aria-label="Nama pelanggan" placeholder="Nama pelanggan" value={name} onInput={(e) => setName(e.currentTarget.value)} />
        <input aria-label="No. WhatsApp" placeholder="No. WhatsApp (boleh kosong)" inputMode="tel" value={phone} onInput={(e) => setPhone(e.currentTarget.value)} />
        {error && <span class="error-line">{error}</span>}
        <div class="button-row">
          <Button type="submit" variant="primary">
            Pakai
          </Button>
          <Button onClick={() => setCreating(false)}>Batal</Button>
        </div>
      </form>
    );
  return (
    <div class="cart-customer">
      <input
        type="search"
        aria-label="Pelanggan"
        placeholder="Pelanggan (nama atau nomor)"
        value={query}
        onInput={(e) => setQuery(e.currentTarget.value)}
      />
      {props.mayCreate && (
        <Button variant="ghost" onClick={() => setCreating(true)}>
          Pelanggan baru
        </Button>
      )}
      {found.length > 0 && (
        <ul class="picker" role="listbox" aria-label="Pilih pelanggan">
          {found.map((c) => (
            <li>
              <button
                role="option"
                onClick={() => {
                  setQuery("");
                  core
                    .cartSetCustomer({ mode: "existing", customerId: c.id, name: c.name, phone: c.phone, categoryId: c.categoryId })
                    .catch(report);
                }}
              >
                {c.name} <span class="muted">{c.phone ?? ""}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// Shown only when the shop has referral agents; the select's own type-ahead finds one by name.
function ReferralField(props: { cart: CartView }) {
  const agents = useLive(() => core.findReferralAgents(""), [], ["customers", "agentTiers"]);
  if (!agents.value || agents.value.length === 0) return null;
  return (
    <div class="cart-discount">
      <label for="cart-referral">Referral</label>
      <select
        id="cart-referral"
        value={props.cart.agentCustomerId ?? ""}
        onChange={(e) => core.cartSetAgent(e.currentTarget.value || null).catch(report)}
      >
        <option value="">Tanpa referral</option>
        {agents.value.map((agent) => (
          <option value={agent.id}>
            {agent.name}
            {agent.identityNumber ? ` · ${agent.identityNumber}` : ""}
          </option>
        ))}
      </select>
    </div>
  );
}

function DiscountField(props: { cart: CartView }) {
  const { discount } = props.cart;
  // The mode is the screen's own until the core's answer arrives, so typing right after the toggle
  // is read in the mode just chosen.
  const [mode, setMode] = useState(discount.mode);
  const [text, setText] = useState(discount.value ? String(discount.value) : "");
  useEffect(() => setMode(discount.mode), [discount.mode]);
  const input = useRef<HTMLInputElement>(null);
  // What the core holds shows in the field, except while the cashier is typing in it.
  useEffect(() => {
    if (document.activeElement !== input.current) setText(discount.value ? String(discount.value) : "");
  }, [discount.value, discount.mode]);
  const commit = (next: string, raw: string) => {
    setMode(next);
    if (next !== mode) setText("");
    const value = parseNumber(raw) ?? 0;
    core.cartSetDiscount({ mode: next, value }).catch(report);
  };
  return (
    <div class="cart-discount">
      <label for="cart-discount">Diskon</label>
      <div class="segmented" role="group" aria-label="Jenis diskon">
        {(["RUPIAH", "PERSEN"] as const).map((choice) => (
          <button class={mode === choice ? "chip-button on" : "chip-button"} onClick={() => commit(choice, "0")}>
            {choice === "RUPIAH" ? "Rp" : "%"}
          </button>
        ))}
      </div>
      <input
        id="cart-discount"
        ref={input}
        class="num"
        inputMode="decimal"
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
        onBlur={() => commit(mode, text)}
        onKeyDown={(e) => e.key === "Enter" && commit(mode, text)}
      />
    </div>
  );
}

function PromoPicker(props: { cart: CartView; mayManage: boolean }) {
  const cards = useLive(() => core.loadPromoCards(), [], ["promos", "categories", "brands", "customerCategories"]);
  const { applied, offered } = props.cart.promos;
  if (!cards.value) return null;
  const byId = new Map(cards.value.map((c) => [c.promo.id, c]));
  const usable = offered.filter((o) => !o.blocked).length;
  return (
    <section class="promo-picker" aria-label="Promo">
      {applied.length === 0 && offered.length === 0 ? (
        <p class="muted">Belum ada promo yang cocok dengan keranjang ini.</p>
      ) : (
        <>
          {applied.map((a) => (
            <div class="promo-applied">
              <div>
                <strong>{a.name}</strong>
                <span class="muted">{byId.get(a.promoId)?.summary}</span>
              </div>
              <span class="num">−{formatRupiah(a.amount)}</span>
              <Button variant="ghost" aria-label={`Lepas promo ${a.name}`} onClick={() => core.cartRemovePromo(a.promoId).catch(report)}>
                ✕
              </Button>
            </div>
          ))}
          {applied.length > 1 && (
            <p class="muted">
              {applied.length} promo dipakai · −{formatRupiah(applied.reduce((s, a) => s + a.amount, 0))}
            </p>
          )}
          {offered.length > 0 && (
            <>
              <h3 class="promo-heading">{usable > 0 ? `${usable} promo bisa dipakai` : "Belum ada yang bisa dipakai"}</h3>
              {offered.map((o) => (
                <button
                  class={o.blocked ? "promo-offer blocked" : "promo-offer"}
                  disabled={o.blocked}
                  title={o.blocked ? "Pilih pelanggan dulu" : undefined}
                  onClick={() => core.cartChoosePromo(o.promoId).catch(report)}
                >
                  <span>+ {byId.get(o.promoId)?.promo.name ?? "Promo"}</span>
                  <span class="num">−{formatRupiah(o.amount)}</span>
                  {o.blocked && <span class="muted">Pilih pelanggan dulu</span>}
                </button>
              ))}
            </>
          )}
        </>
      )}
      {props.mayManage && (
        <Link href="/promo" class="small">
          Kelola promo
        </Link>
      )}
    </section>
  );
}
