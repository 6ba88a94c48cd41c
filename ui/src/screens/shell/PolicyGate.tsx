// A page behind a permission: drawn when the role may open it; otherwise the member is taken to the
// dashboard (which says itself when it is closed to them too).
import type { ComponentChildren } from "preact";
import { useEffect, useState } from "preact/hooks";
import { core, type SessionState } from "../../lib/core";
import { Redirect } from "../../lib/router";

export type Gate = { startsWith?: string; equal?: string };

export function PolicyGate(props: { session: SessionState; gate: Gate; children: ComponentChildren }) {
  const [allowed, setAllowed] = useState<boolean | null>(null);
  const { startsWith = null, equal = null } = props.gate;
  useEffect(() => {
    let live = true;
    setAllowed(null);
    core.can(props.session, { startsWith, equal }).then((answer) => live && setAllowed(answer));
    return () => void (live = false);
  }, [props.session, startsWith, equal]);
  if (allowed === null) return null;
  if (!allowed) return <Redirect to="/dashboard" />;
  return <>{props.children}</>;
}
