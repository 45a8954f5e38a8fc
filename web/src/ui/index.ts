export { Button, buttonClass, type ButtonKind } from "./Button";
export { Dialog, DialogButtons } from "./Dialog";
export { Field } from "./Field";
export { Select, menuPlace, type SelectOption } from "./Select";
