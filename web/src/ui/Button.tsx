// The app's button: one look in every window, with a primary (the default
// action), a danger and a quiet kind.

import type { ButtonHTMLAttributes, Ref } from "react";
import "./ui.css";

export type ButtonKind = "normal" | "primary" | "danger" | "quiet";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  kind?: ButtonKind;
  small?: boolean;
  ref?: Ref<HTMLButtonElement>;
}

export function buttonClass(kind: ButtonKind = "normal", small = false, extra?: string): string {
  return ["ui-button", kind !== "normal" && `ui-button-${kind}`, small && "ui-button-small", extra].filter(Boolean).join(" ");
}

export function Button({ kind = "normal", small = false, className, type = "button", ...rest }: ButtonProps) {
  return <button type={type} className={buttonClass(kind, small, className)} {...rest} />;
}
