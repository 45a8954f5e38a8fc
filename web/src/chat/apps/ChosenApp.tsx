// The chat app chosen for the next message, as the composer shows it.

export function ChosenApp({ name, onRemove }: { name: string; onRemove: () => void }) {
  return (
    <div className="chat-attachment chat-chosen-app">
      <span>
        <strong>{name}</strong>
        {" · next message "}
      </span>
      <button type="button" aria-label="Remove app" onClick={onRemove}>
        ×
      </button>
    </div>
  );
}
