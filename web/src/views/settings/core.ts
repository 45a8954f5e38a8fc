// The settings views' one link to the desktop shell's page-side client.
export { closeCurrentWindow, errorText, invoke, isDesktop, listen, readStored, writeStored } from "../../desktop";
export type { Unlisten } from "../../desktop";
