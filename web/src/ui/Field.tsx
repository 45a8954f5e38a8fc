// A labelled text field: the label above (or beside) the input.

import type { InputHTMLAttributes, Ref } from "react";
import "./ui.css";

export interface FieldProps extends InputHTMLAttributes<HTMLInputElement> {
  label: string;
  inline?: boolean;
  ref?: Ref<HTMLInputElement>;
}

export function Field({ label, inline = false, className, ...input }: FieldProps) {
  return (
    <label className={["ui-field", inline && "ui-field-inline", className].filter(Boolean).join(" ")}>
      <span>{label}</span>
      <input {...input} />
    </label>
  );
}
