import { EmptyView } from "./views/empty/EmptyView";

// Picks the window's view. Only the empty view exists so far.
export function App() {
  return <EmptyView />;
}
