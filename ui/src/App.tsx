// The route tree. Routes are added as their screens exist; a path that matches none shows the
// page-not-found notice, and an id that cannot name a record the record-not-found notice.
import { Component, type ComponentChildren } from "preact";
import { Button, Notice, Spinner, ToastHost } from "./components/ui";
import { Redirect, matchPath, useLocation } from "./lib/router";
import { useSessionState } from "./lib/session";
import { AppShell } from "./screens/AppShell";
import { AuthShell } from "./screens/AuthShell";
import { PrintHost } from "./screens/PrintHost";
import { ReadOnlyViewPage, ReadOnlyViewWatcher } from "./screens/ReadOnlyView";
import { UpdateGate } from "./screens/UpdateGate";
import { BarangPage } from "./screens/BarangPage";
import { DashboardPage } from "./screens/DashboardPage";
import { ItemFormPage } from "./screens/ItemFormPage";
import { KasirPage } from "./screens/KasirPage";
import { PenjualanPage } from "./screens/PenjualanPage";
import { CustomerPage, PelangganPage } from "./screens/PelangganPage";
import { PromoPage } from "./screens/PromoPage";
import { SalePage } from "./screens/SalePage";
import { LoginPage } from "./screens/LoginPage";
import { OtorisasiPage } from "./screens/OtorisasiPage";
import { PageNotFound, RecordNotFound } from "./screens/NotFound";
import { ForgotPasswordPage, SetPasswordPage, VerifyEmailPage } from "./screens/PasswordPages";
import { RegisterPage } from "./screens/RegisterPage";
import { SettingsPage } from "./screens/SettingsPage";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// Record pages and where their back link and not-found notice lead.
const RECORD_ROUTES = [
  { pattern: "/barang/$id", back: { href: "/barang", label: "Kembali ke Barang" } },
  { pattern: "/pelanggan/$id", back: { href: "/pelanggan", label: "Kembali ke Pelanggan" } },
  { pattern: "/pembelian/$id", back: { href: "/pembelian", label: "Kembali ke Pembelian" } },
  { pattern: "/stok-opname/$id", back: { href: "/stok-opname", label: "Kembali ke Stok Opname" } },
  { pattern: "/stok-opname/$id/tinjau", back: { href: "/stok-opname", label: "Kembali ke Stok Opname" } },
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
  if (path === "/login" || path === "/daftar" || path === "/lupa-password") {
    if (session === null || session.status === "loading") return <Spinner />;
    if (signedIn) return <Redirect to="/dashboard" />;
    return (
      <AuthShell>
        {path === "/login" ? <LoginPage /> : path === "/daftar" ? <RegisterPage /> : <ForgotPasswordPage />}
      </AuthShell>
    );
  }
  if (path === "/impersonasi")
    return (
      <AuthShell>
        <ReadOnlyViewPage search={search} />
      </AuthShell>
    );
  if (path === "/otorisasi")
    return (
      <AuthShell>
        <OtorisasiPage search={search} session={session} />
      </AuthShell>
    );
  if (path === "/atur-password")
    return (
      <AuthShell>
        <SetPasswordPage search={search} />
      </AuthShell>
    );
  if (path === "/verifikasi")
    return (
      <AuthShell>
        <VerifyEmailPage search={search} session={session} />
      </AuthShell>
    );
  if (path === "/dashboard")
    return (
      <AppShell session={session} path={path} fullWidth>
        {session?.status === "authenticated" && <DashboardPage session={session} />}
      </AppShell>
    );
  if (path === "/pengaturan")
    return (
      <AppShell session={session} path={path}>
        {session?.status === "authenticated" && <SettingsPage session={session} search={search} />}
      </AppShell>
    );
  if (path === "/kasir")
    return (
      <AppShell session={session} path={path} fullWidth>
        {session?.status === "authenticated" && <KasirPage session={session} search={search} />}
      </AppShell>
    );
  if (path === "/penjualan")
    return (
      <AppShell session={session} path={path}>
        {session?.status === "authenticated" && <PenjualanPage session={session} />}
      </AppShell>
    );
  if (path === "/pelanggan")
    return (
      <AppShell session={session} path={path}>
        {session?.status === "authenticated" && <PelangganPage session={session} />}
      </AppShell>
    );
  if (path === "/promo")
    return (
      <AppShell session={session} path={path} back={{ href: "/kasir", label: "Kasir" }}>
        {session?.status === "authenticated" && <PromoPage session={session} />}
      </AppShell>
    );
  if (path === "/barang" || path === "/barang/baru")
    return (
      <AppShell session={session} path={path}>
        {session?.status === "authenticated" &&
          (path === "/barang" ? <BarangPage session={session} /> : <ItemFormPage session={session} itemId={null} />)}
      </AppShell>
    );
  const saleRoute = matchPath("/penjualan/$id", path);
  if (saleRoute && UUID.test(saleRoute.id))
    return (
      <AppShell session={session} path={path} back={{ href: "/penjualan", label: "Penjualan" }}>
        {session?.status === "authenticated" && <SalePage key={saleRoute.id} session={session} saleId={saleRoute.id} />}
      </AppShell>
    );
  const customerRoute = matchPath("/pelanggan/$id", path);
  if (customerRoute && UUID.test(customerRoute.id))
    return (
      <AppShell session={session} path={path} back={{ href: "/pelanggan", label: "Pelanggan" }}>
        {session?.status === "authenticated" && (
          <CustomerPage key={customerRoute.id} session={session} customerId={customerRoute.id} />
        )}
      </AppShell>
    );
  const item = matchPath("/barang/$id", path);
  if (item && UUID.test(item.id))
    return (
      <AppShell session={session} path={path}>
        {session?.status === "authenticated" && <ItemFormPage key={item.id} session={session} itemId={item.id} />}
      </AppShell>
    );
  for (const route of RECORD_ROUTES) {
    const params = matchPath(route.pattern, path);
    if (params && !UUID.test(params.id))
      return (
        <AppShell session={session} path={path}>
          <RecordNotFound back={route.back} />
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
