// Loads a view module on demand together with its style sheets: each sheet
// not yet on the page gets a link, and the module is imported once every
// sheet has loaded.

function sheetLoaded(href: string): Promise<void> {
  const existing = Array.from(document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')).find(
    (link) => link.getAttribute("href") === href,
  );
  if (existing) return Promise.resolve();
  return new Promise((resolve, reject) => {
    const link = document.createElement("link");
    link.rel = "stylesheet";
    link.href = href;
    link.addEventListener("load", () => resolve());
    link.addEventListener("error", () => reject(new Error(`Unable to preload CSS for ${href}`)));
    document.head.appendChild(link);
  });
}

export async function loadModule<T>(importer: () => Promise<T>, sheets: readonly string[] = []): Promise<T> {
  await Promise.all(sheets.map(sheetLoaded));
  return importer();
}
