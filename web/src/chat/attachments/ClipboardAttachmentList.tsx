// The clipboard attachments above the composer field: one button each,
// pressing it removes the attachment.

import { assetUrl } from "../../desktop/assets";
import { previewAddress, type ClipboardAttachment } from "./clipboardAttachments";

export interface ClipboardAttachmentListProps {
  attachments: readonly ClipboardAttachment[];
  onRemove: (id: string) => void;
}

export function ClipboardAttachmentList({ attachments, onRemove }: ClipboardAttachmentListProps) {
  if (attachments.length === 0) return null;
  return (
    <div className="chat-attachments">
      {attachments.map((item) => (
        <button key={item.id} type="button" className="chat-attachment" title="Remove attachment" onClick={() => onRemove(item.id)}>
          {item.kind === "image" && item.imagePath ? (
            <img className="chat-attachment-thumb" src={previewAddress(item.imagePath, assetUrl)} alt="Attached image preview" />
          ) : null}
          <span>{item.kind === "image" ? "Image" : "Clipboard text"}</span>
          {" ×"}
        </button>
      ))}
    </div>
  );
}
