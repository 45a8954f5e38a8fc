// The width and height of a PNG from its header.

export function pngSize(bytes: ArrayBuffer): { width: number; height: number } {
  const view = new DataView(bytes);
  if (bytes.byteLength < 24 || view.getUint32(0) !== 2303741511) throw "The capture is not a PNG image.";
  return { width: view.getUint32(16), height: view.getUint32(20) };
}
