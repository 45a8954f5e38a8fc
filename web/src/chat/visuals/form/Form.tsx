// A reply form: the accepted surface drawn by the agent-to-UI web renderer;
// its submit button sends the form's data as the next message.

import { useEffect, useMemo, useRef, useState } from "react";
import { MessageProcessor } from "@a2ui/web_core/v0_9";
import { basicCatalog } from "@a2ui/lit/v0_9";
import { VisualFallback } from "../../reply/VisualFallback";
import { FORM_REFUSED, formResponse, readForm, surfaceIdOf } from "./formMessages";

export interface FormProps {
  source: string;
  disabled: boolean;
  onReply: (text: string) => void;
}

interface SurfaceElement extends HTMLElement {
  surface?: unknown;
}

export function Form({ source, disabled, onReply }: FormProps) {
  const messages = useMemo(() => readForm(source), [source]);
  const container = useRef<HTMLDivElement>(null);
  const latest = useRef({ disabled, onReply });
  latest.current = { disabled, onReply };
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    const element = container.current;
    if (!messages || !element) return;
    setFailed(false);
    let processor: MessageProcessor | null = null;
    let view: SurfaceElement | null = null;
    try {
      const created = new MessageProcessor([basicCatalog], (action) => {
        if (action.name !== "submit" || latest.current.disabled) return;
        const surface = created.getSurface(surfaceIdOf(messages));
        latest.current.onReply(formResponse(surface?.dataModel.get("/")));
      });
      processor = created;
      created.processMessages(messages as never);
      const surface = created.getSurface(surfaceIdOf(messages));
      if (!surface) throw new Error("no surface");
      view = document.createElement("a2ui-surface") as SurfaceElement;
      view.surface = surface;
      element.replaceChildren(view);
    } catch {
      processor?.dispose();
      processor = null;
      setFailed(true);
    }
    return () => {
      view?.remove();
      processor?.dispose();
    };
  }, [messages]);

  if (!messages || failed) return <VisualFallback label="Form" reason={FORM_REFUSED} source={source} />;
  return (
    <fieldset className="chat-form chat-visual" disabled={disabled}>
      <legend>Reply form</legend>
      <div ref={container} className="chat-form-surface" />
    </fieldset>
  );
}
