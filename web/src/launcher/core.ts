// The launcher's one link to the desktop shell's page-side client.
export { errorText, invoke, isDesktop, listen, readStored, startWindowDrag, writeStored } from "../desktop";
export type { CommandArgs, CommandName, InvokeRest, Unlisten } from "../desktop";
