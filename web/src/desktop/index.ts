// The shared front-end module: every view takes these from here, so one copy
// of each is loaded per window.
export { Channel, closeCurrentWindow, invoke, isDesktop, listen, startWindowDrag } from "./bridge";
export type { EventCallback, InvokeArgs, InvokeOptions, InvokeRest, ListenOptions, Unlisten } from "./bridge";
export type { CommandArgs, CommandName } from "./commands.generated";
export { readStored, writeStored } from "./storage";
export { assetUrl } from "./assets";
export { errorText } from "./errorText";
export { loadModule } from "./loadModule";
export { Skeleton } from "./Skeleton";
export type { SkeletonProps } from "./Skeleton";
