// The welcome view's one link to the desktop shell's page-side client.
export { errorText, invoke, isDesktop, listen, readStored, writeStored } from "../../desktop";
export type { Unlisten } from "../../desktop";
