// The one host of untrusted HTML: the content runs in a frame whose page the
// native side serves once over the kova-widget scheme, sandboxed to scripts
// only (an opaque origin: no storage, no forms, no pop-ups, no navigation of
// this page and no way to the command bridge).

import { useEffect, useRef, useState } from "react";
import { call } from "../../launcher/commands";
import { errorText } from "../../launcher/core";

export interface WidgetPolicy {
  embed?: string;
  resources?: string[];
  connections?: string[];
}

export interface WidgetFrameProps {
  html: string;
  title: string;
  policy?: WidgetPolicy;
  height?: number;
  /** Called with the frame's window before the frame loads; may return a clean-up. */
  onWindow?: (frame: Window) => void | (() => void);
}

export function WidgetFrame({ html, title, policy, height = 260, onWindow }: WidgetFrameProps) {
  const [address, setAddress] = useState<string | null>(null);
  const [error, setError] = useState("");
  const frameRef = useRef<HTMLIFrameElement>(null);
  const policyKey = policy ? JSON.stringify(policy) : "";

  useEffect(() => {
    let current = true;
    setAddress(null);
    setError("");
    const policyOptions = policyKey === "" ? null : (JSON.parse(policyKey) as WidgetPolicy);
    call("utility_widget_page", { html, policyOptions }).then(
      (answer) => {
        if (current && typeof answer === "string") setAddress(answer);
      },
      (failure: unknown) => {
        if (current) setError(errorText(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [html, policyKey]);

  useEffect(() => {
    const frame = frameRef.current;
    if (!address || !frame) return;
    const cleanup = onWindow && frame.contentWindow ? onWindow(frame.contentWindow) : undefined;
    frame.src = address;
    return () => {
      if (typeof cleanup === "function") cleanup();
    };
  }, [address, onWindow]);

  if (error) return <p role="alert" className="chat-widget-error">{error}</p>;
  return <iframe ref={frameRef} className="chat-widget" title={title} sandbox="allow-scripts" referrerPolicy="no-referrer" height={height} />;
}
