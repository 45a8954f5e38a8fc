// A thumbnail that opens the full image in an overlay.

import { useState } from "react";
import { assetUrl } from "../../desktop";
import { OverlayDialog } from "./OverlayDialog";

const DATA_IMAGE = /^data:image\/(jpeg|png|webp);base64,[A-Za-z0-9+/]*={0,2}$/;

/** The address to show an image path through, or null when it is not one we show. */
export function imageAddress(path: string): string | null {
  if (DATA_IMAGE.test(path)) return path;
  if (path.startsWith("/")) return assetUrl(path);
  return null;
}

export function ExpandableImage({ path, label }: { path: string; label: string }) {
  const [open, setOpen] = useState(false);
  const address = imageAddress(path);
  if (!address) return null;
  return (
    <>
      <button type="button" className="chat-image-thumb" aria-label={`Expand ${label}`} onClick={() => setOpen(true)}>
        <img src={address} alt="" loading="lazy" />
      </button>
      {open && (
        <OverlayDialog name={label} wide close={() => setOpen(false)}>
          <div className="chat-overlay-head">
            <h2>{label}</h2>
            <button type="button" autoFocus onClick={() => setOpen(false)}>
              Close
            </button>
          </div>
          <img className="chat-image-full" src={address} alt={label} />
        </OverlayDialog>
      )}
    </>
  );
}
