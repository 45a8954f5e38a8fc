// Shown by a window whose view is not part of the front end yet.
export function EmptyView() {
  return <main className="kova-empty-view" aria-label="Kova" />;
}
