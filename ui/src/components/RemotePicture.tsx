// A picture kept by the service (item photo, logo), shown through the core so it appears whatever
// address the service has; a placeholder while it comes or when it cannot.
import { useEffect, useState } from "preact/hooks";
import { core } from "../lib/core";

export function RemotePicture(props: { url: string; alt: string; class?: string }) {
  const [src, setSrc] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    setSrc(null);
    setFailed(false);
    core
      .pictureDataUrl(props.url)
      .then((data) => live && setSrc(data))
      .catch(() => live && setFailed(true));
    return () => {
      live = false;
    };
  }, [props.url]);
  if (!src) {
    // A picture that only decorates (empty alt) stays out of the accessibility tree while it comes.
    if (!props.alt) return <span class={`picture-placeholder ${props.class ?? ""}`} aria-hidden="true" />;
    return <span class={`picture-placeholder ${props.class ?? ""}`} role="img" aria-label={failed ? `${props.alt} (tidak dapat dimuat)` : props.alt} />;
  }
  return <img class={props.class} src={src} alt={props.alt} />;
}
