// The updates view's one link to the desktop shell's page-side client.
export { closeCurrentWindow, errorText, invoke, isDesktop, listen } from "../../desktop";
export type { Unlisten } from "../../desktop";
