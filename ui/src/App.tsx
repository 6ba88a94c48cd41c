// The route table. Routes are added as their screens exist; a path that matches none shows the
// page-not-found notice, and an id that cannot name a record the record-not-found notice.
import { Component, type ComponentChildren } from "preact";
import { Button, Notice, Spinner, ToastHost } from "./components/ui";
import { Redirect, matchPath, useLocation } from "./lib/router";
import { POLICY, type SessionState } from "./lib/core";
import { useSessionState } from "./lib/session";
import { AppShell } from "./screens/shell/AppShell";
import { AuthShell } from "./screens/shell/AuthShell";
import { type Gate, PolicyGate } from "./screens/shell/PolicyGate";
import { PrintHost } from "./screens/printing/PrintHost";
import { ReadOnlyViewPage, ReadOnlyViewWatcher } from "./screens/shell/ReadOnlyView";
import { UpdateGate } from "./screens/shell/UpdateGate";
import { BarangPage } from "./screens/catalog/BarangPage";
import { DashboardPage } from "./screens/dashboard/DashboardPage";
import { ItemFormPage } from "./screens/catalog/ItemFormPage";
import { KasirPage } from "./screens/selling/KasirPage";
import { PenjualanPage } from "./screens/selling/PenjualanPage";
import { CustomerPage, PelangganPage } from "./screens/customers/PelangganPage";
import { PromoPage } from "./screens/promo/PromoPage";
import { SalePage } from "./screens/selling/SalePage";
import { LoginPage } from "./screens/session/LoginPage";
import { OtorisasiPage } from "./screens/session/OtorisasiPage";
import { PageNotFound, RecordNotFound } from "./screens/shell/NotFound";
import { ForgotPasswordPage, SetPasswordPage, VerifyEmailPage } from "./screens/session/PasswordPages";
import { RegisterPage } from "./screens/session/RegisterPage";
import { SettingsPage } from "./screens/shop/SettingsPage";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

type Back = { href: string; label: string };
type MemberView = (props: { session: SessionState; search: string; id: string }) => ComponentChildren;

// One row per page. `guest` pages are for signing in and lead a signed-in user on; `open` pages stand
// on their own; `member` pages sit in the app shell and draw once the session is known. A route with
// `$id` takes a record id: an id that cannot name a record shows the record-not-found notice leading to
// `notFound` (and a route without a view yet answers page-not-found for a real id).
type Route =
  | { path: string; guest: () => ComponentChildren }
  | { path: string; open: (props: { search: string; session: SessionState | null }) => ComponentChildren }
  | { path: string; member?: MemberView; gate?: Gate; fullWidth?: boolean; back?: Back; notFound?: Back };

// The permission each area's pages need (a prefix passes with any permission of that module).
const CASHIER: Gate = { equal: POLICY.SALE_LIST_CREATE };
const SALES: Gate = { startsWith: "sale:" };
const ITEMS: Gate = { startsWith: "item:" };
const CUSTOMERS: Gate = { startsWith: "member:" };
const PROMOTIONS: Gate = { startsWith: "promo:" };

const ROUTES: Route[] = [
  { path: "/login", guest: () => <LoginPage /> },
  { path: "/daftar", guest: () => <RegisterPage /> },
  { path: "/lupa-password", guest: () => <ForgotPasswordPage /> },
  { path: "/impersonasi", open: ({ search }) => <ReadOnlyViewPage search={search} /> },
  { path: "/otorisasi", open: ({ search, session }) => <OtorisasiPage search={search} session={session} /> },
  { path: "/atur-password", open: ({ search }) => <SetPasswordPage search={search} /> },
  { path: "/verifikasi", open: ({ search, session }) => <VerifyEmailPage search={search} session={session} /> },
  { path: "/dashboard", fullWidth: true, member: ({ session }) => <DashboardPage session={session} /> },
  { path: "/pengaturan", member: ({ session, search }) => <SettingsPage session={session} search={search} /> },
  { path: "/kasir", gate: CASHIER, fullWidth: true, member: ({ session, search }) => <KasirPage session={session} search={search} /> },
  { path: "/penjualan", gate: SALES, member: ({ session }) => <PenjualanPage session={session} /> },
  {
    path: "/penjualan/$id",
    gate: SALES,
    back: { href: "/penjualan", label: "Penjualan" },
    member: ({ session, id }) => <SalePage key={id} session={session} saleId={id} />,
  },
  { path: "/pelanggan", gate: CUSTOMERS, member: ({ session }) => <PelangganPage session={session} /> },
  {
    path: "/pelanggan/$id",
    gate: CUSTOMERS,
    back: { href: "/pelanggan", label: "Pelanggan" },
    notFound: { href: "/pelanggan", label: "Kembali ke Pelanggan" },
    member: ({ session, id }) => <CustomerPage key={id} session={session} customerId={id} />,
  },
  { path: "/promo", gate: PROMOTIONS, back: { href: "/kasir", label: "Kasir" }, member: ({ session }) => <PromoPage session={session} /> },
  { path: "/barang", gate: ITEMS, member: ({ session }) => <BarangPage session={session} /> },
  { path: "/barang/baru", gate: ITEMS, member: ({ session }) => <ItemFormPage session={session} itemId={null} /> },
  {
    path: "/barang/$id",
    gate: ITEMS,
    notFound: { href: "/barang", label: "Kembali ke Barang" },
    member: ({ session, id }) => <ItemFormPage key={id} session={session} itemId={id} />,
  },
  { path: "/pembelian/$id", notFound: { href: "/pembelian", label: "Kembali ke Pembelian" } },
  { path: "/stok-opname/$id", notFound: { href: "/stok-opname", label: "Kembali ke Stok Opname" } },
  { path: "/stok-opname/$id/tinjau", notFound: { href: "/stok-opname", label: "Kembali ke Stok Opname" } },
];

class CrashBoundary extends Component<{ children: ComponentChildren }, { failed: boolean }> {
  state = { failed: false };
  componentDidCatch(error: unknown) {
    console.error("[render]", error);
    this.setState({ failed: true });
  }
  render() {
    if (!this.state.failed) return this.props.children;
    return (
      <Notice
        title="Terjadi kesalahan di layar ini"
        body="Penjualan yang sudah dicatat tetap tersimpan di perangkat ini dan akan tersinkron seperti biasa. Coba tampilkan ulang layarnya; kalau masih gagal, muat ulang aplikasi."
      >
        <Button variant="primary" onClick={() => this.setState({ failed: false })}>
          Coba Lagi
        </Button>
        <Button onClick={() => window.location.reload()}>Muat Ulang</Button>
      </Notice>
    );
  }
}

function Routes() {
  const { path, search } = useLocation();
  const session = useSessionState();
  const signedIn = session !== null && session.status !== "anonymous" && session.status !== "loading";

  if (path === "/") return <Redirect to="/dashboard" />;
  for (const route of ROUTES) {
    const params = matchPath(route.path, path);
    if (!params) continue;
    if ("guest" in route) {
      if (session === null || session.status === "loading") return <Spinner />;
      if (signedIn) return <Redirect to="/dashboard" />;
      return <AuthShell>{route.guest()}</AuthShell>;
    }
    if ("open" in route) return <AuthShell>{route.open({ search, session })}</AuthShell>;
    const id = params.id ?? "";
    if ("id" in params && !UUID.test(id)) {
      if (!route.notFound) break;
      return (
        <AppShell session={session} path={path}>
          <RecordNotFound back={route.notFound} />
        </AppShell>
      );
    }
    if (!route.member) break;
    return (
      <AppShell session={session} path={path} fullWidth={route.fullWidth} back={route.back}>
        {session?.status === "authenticated" &&
          (route.gate ? (
            <PolicyGate key={route.path} session={session} gate={route.gate}>
              {route.member({ session, search, id })}
            </PolicyGate>
          ) : (
            route.member({ session, search, id })
          ))}
      </AppShell>
    );
  }
  return (
    <AppShell session={session} path={path}>
      <PageNotFound />
    </AppShell>
  );
}

export function App() {
  return (
    <CrashBoundary>
      <Routes />
      <PrintHost />
      <UpdateGate />
      <ReadOnlyViewWatcher />
      <ToastHost />
    </CrashBoundary>
  );
}
