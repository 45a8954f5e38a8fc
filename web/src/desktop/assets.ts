// Local files inside the asset scope, as addresses of the shell's asset scheme.

export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
