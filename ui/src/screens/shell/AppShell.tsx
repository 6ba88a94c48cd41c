// The signed-in frame. What it shows comes from the core's shell decision: a spinner while the
// session resolves, the sign-in page, the notice that the service cannot be reached, the lock after
// seven days without contact, else the page with its back link and the dock.
import type { ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import { Button, Notice, Spinner } from "../../components/ui";
import { core, type SessionState } from "../../lib/core";
import { Link, Redirect } from "../../lib/router";
import { useShellView } from "../../lib/session";
import { Dock } from "./Dock";
import { ProductTour } from "./ProductTour";
import { ReadOnlyBanner } from "./ReadOnlyView";

export function AppShell(props: {
  session: SessionState | null;
  path: string;
  fullWidth?: boolean;
  back?: { href: string; label: string } | null;
  children: ComponentChildren;
}) {
  const view = useShellView(props.session);
  // The store's logo is copied to the device while there is a connection, for receipts printed
  // without one.
  const tenantId = props.session?.session?.tenantId;
  useEffect(() => {
    if (tenantId) core.useTokoLogo().catch(() => undefined);
  }, [tenantId]);
  if (!props.session || !view || view.view === "loading") return <Spinner />;
  if (view.view === "login") return <Redirect to="/login" />;
  if (view.view === "offline" || view.view === "locked")
    return (
      <Notice title={view.notice!.title} body={view.notice!.body}>
        <Button variant="primary" onClick={() => core.refresh()}>
          {view.view === "locked" ? "Coba Hubungkan" : "Coba Lagi"}
        </Button>
        {view.view === "locked" && <Button onClick={() => core.signOut()}>Keluar</Button>}
      </Notice>
    );
  return (
    <>
      <ReadOnlyBanner session={props.session} />
      <main class={props.fullWidth ? "app-page full" : "app-page"}>
        {props.back && (
          <Link href={props.back.href} class="back-link">
            ← {props.back.label}
          </Link>
        )}
        {props.children}
      </main>
      <Dock session={props.session} path={props.path} />
      <ProductTour session={props.session} path={props.path} />
    </>
  );
}
