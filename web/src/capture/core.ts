// The capture views' link to the shell, in one place so that tests can
// stand in for it.
export { errorText, invoke, isDesktop, listen, readStored, writeStored } from "../desktop";
