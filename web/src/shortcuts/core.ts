// The shortcut components' one link to the desktop shell's page-side client.
export { errorText, invoke, isDesktop } from "../desktop";
