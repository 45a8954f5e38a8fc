// The updates views' one link to the desktop shell's page-side client.
export { invoke, isDesktop, listen } from "../../desktop";
export type { Unlisten } from "../../desktop";
