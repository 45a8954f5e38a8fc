// Textbox: a large scratchpad saved on this machine, with copy and Ask AI.

import { useEffect, useRef, useState } from "react";
import { Select } from "../../ui";
import { errorText } from "../core";
import { usePackage, usePackageDocument, type DocumentStatus } from "./PackageHost";

interface TextboxDocument {
  text: string;
  size: number;
}

const SIZES = [20, 24, 32, 40, 56, 72, 96];
const SIZE_OPTIONS = SIZES.map((choice) => ({ value: String(choice), label: String(choice) }));
const DEFAULT_DOCUMENT: TextboxDocument = { text: "", size: 32 };

function saveState(status: DocumentStatus, ready: boolean): string {
  if (status === "saving") return "Saving…";
  if (status === "saved") return "Saved on this Mac";
  if (status === "loading" && !ready) return "Opening saved text…";
  return "Not saved";
}

export function wordCount(text: string): number {
  return text.split(/\s+/).filter(Boolean).length;
}

export function TextboxPackage() {
  const host = usePackage();
  const document = usePackageDocument<TextboxDocument>("document", DEFAULT_DOCUMENT);
  const { ready } = document;
  const { text, size } = document.value;
  const [message, setMessage] = useState("");
  const [failure, setFailure] = useState("");
  const area = useRef<HTMLTextAreaElement>(null);

  useEffect(() => {
    if (ready) area.current?.focus();
  }, [ready]);

  const words = wordCount(text);
  const error = failure || document.error;
  return (
    <section className="package-page textbox-package" aria-label="Textbox">
      <div className="package-toolbar">
        <span className="package-save-state" role="status">
          {saveState(document.status, ready)}
        </span>
        <span className="package-toolbar-space" />
        <span className="textbox-size">
          Text size{" "}
          <Select
            label="Text size"
            value={String(size)}
            options={SIZE_OPTIONS}
            disabled={!ready}
            onChange={(next) => document.update((current) => ({ ...current, size: Number(next) }))}
          />
        </span>
        <button
          type="button"
          disabled={!ready || text === ""}
          onClick={() => {
            setFailure("");
            host.copyText(text).then(
              () => setMessage("Copied"),
              (reason: unknown) => setFailure(errorText(reason)),
            );
          }}
        >
          Copy
        </button>
        <button
          type="button"
          disabled={!ready || text.trim() === ""}
          onClick={() => {
            setFailure("");
            host.askAI({ text }).catch((reason: unknown) => setFailure(errorText(reason)));
          }}
        >
          Ask AI ↗
        </button>
      </div>
      <textarea
        ref={area}
        className="textbox-area"
        aria-label="Write anything"
        aria-description="Press Backspace in an empty textbox to return to Apps."
        placeholder="Write anything…"
        spellCheck
        value={text}
        readOnly={!ready}
        style={{ fontSize: `${size}px` }}
        data-package-autofocus=""
        data-backspace-to-apps=""
        onChange={(event) => document.update((current) => ({ ...current, text: event.target.value }))}
      />
      <footer className="package-footer">
        <span>
          {words.toLocaleString()} {words === 1 ? "word" : "words"} · {text.length.toLocaleString()} characters
        </span>
        {error ? (
          <span className="package-error" role="alert">
            {error}
          </span>
        ) : (
          <span>{message || "Private scratchpad · no account needed"}</span>
        )}
      </footer>
    </section>
  );
}
