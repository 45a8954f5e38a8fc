// The settings page's screenshot section: the save folder and where a
// finished capture goes (the clipboard, the workspace or an S3 bucket).

import { useState, type FormEvent } from "react";
import { useCaptureStatus } from "../../capture/useCaptureStatus";
import { call } from "../commands";
import { destinationLabel, type CaptureDestination } from "./settingsValues";

export interface ScreenshotSectionProps {
  desktop: boolean;
  /** The selected workspace account while it is unlocked, else null. */
  account: { id: string; email: string } | null;
}

type Kind = CaptureDestination["kind"];

const KINDS: readonly { kind: Kind; label: string }[] = [
  { kind: "local", label: "Copy to clipboard" },
  { kind: "workspace", label: "Kova workspace" },
  { kind: "s3", label: "BYO S3" },
];

function readDestination(value: unknown): CaptureDestination {
  const record = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const text = (key: string) => (typeof record[key] === "string" ? (record[key] as string) : undefined);
  if (record.kind === "workspace") return { kind: "workspace", id: text("id"), name: text("name") };
  if (record.kind === "s3") return { kind: "s3", bucket: text("bucket"), region: text("region"), endpoint: text("endpoint") };
  return { kind: "local" };
}

function DestinationForm({ current, account, busy, onSave, onCancel }: {
  current: CaptureDestination;
  account: ScreenshotSectionProps["account"];
  busy: boolean;
  onSave: (destination: Parameters<typeof call<"capture_destination">>[1]) => Promise<boolean>;
  onCancel: () => void;
}) {
  const s3 = current.kind === "s3" ? current : null;
  const [kind, setKind] = useState<Kind>(current.kind);
  const [bucket, setBucket] = useState(s3?.bucket ?? "");
  const [region, setRegion] = useState(s3?.region ?? "us-east-1");
  const [endpoint, setEndpoint] = useState(s3?.endpoint ?? "");
  // The keys are never shown back: the form always starts without them.
  const [accessKey, setAccessKey] = useState("");
  const [secretKey, setSecretKey] = useState("");

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (kind === "local") void onSave({ destination: { kind: "local" }, keys: null });
    else if (kind === "workspace" && account) void onSave({ destination: { kind: "workspace", id: account.id, name: account.email }, keys: null });
    else if (kind === "s3")
      void onSave({
        destination: { kind: "s3", bucket: bucket.trim(), region: region.trim(), endpoint: endpoint.trim() },
        keys: { accessKey: accessKey.trim(), secretKey: secretKey.trim() },
      });
  };

  return (
    <form className="launcher-settings-form" onSubmit={submit}>
      <fieldset disabled={busy}>
        <legend>After finishing a capture</legend>
        <div className="launcher-settings-choices">
          {KINDS.map((choice) => (
            <label key={choice.kind}>
              <input type="radio" name="capture-destination" value={choice.kind} checked={kind === choice.kind} onChange={() => setKind(choice.kind)} />
              {choice.label}
            </label>
          ))}
        </div>
        {kind === "workspace" && (
          <p className="launcher-settings-note">
            {account
              ? `Finished captures upload to ${account.email} / Home. Workspace access rules apply.`
              : "Unlock your workspace in the launcher header to upload to Kova."}
          </p>
        )}
        {kind === "s3" && (
          <div className="launcher-settings-fields">
            <label>
              Bucket
              <input required value={bucket} placeholder="my-captures" onChange={(event) => setBucket(event.target.value)} />
            </label>
            <label>
              Region
              <input required value={region} onChange={(event) => setRegion(event.target.value)} />
            </label>
            <label>
              Custom endpoint (optional)
              <input type="url" value={endpoint} placeholder="https://…" onChange={(event) => setEndpoint(event.target.value)} />
            </label>
            <label>
              Access key ID
              <input required autoComplete="off" value={accessKey} onChange={(event) => setAccessKey(event.target.value)} />
            </label>
            <label>
              Secret access key
              <input required type="password" autoComplete="off" value={secretKey} onChange={(event) => setSecretKey(event.target.value)} />
            </label>
            <p className="launcher-settings-note">Credentials are saved in macOS Keychain. Finished captures upload to the bucket’s kova-captures folder.</p>
          </div>
        )}
        {kind === "local" && <p className="launcher-settings-note">Copy the finished image to the clipboard.</p>}
        <div className="launcher-settings-buttons">
          <button type="submit" className="ui-button ui-button-small ui-button-primary" disabled={busy || (kind === "workspace" && !account)}>
            Save preference
          </button>
          <button type="button" className="ui-button ui-button-small" onClick={onCancel}>
            Cancel
          </button>
        </div>
      </fieldset>
    </form>
  );
}

export function ScreenshotSection({ desktop, account }: ScreenshotSectionProps) {
  const capture = useCaptureStatus();
  const [formOpen, setFormOpen] = useState(false);
  const status = capture.status;
  const destination = readDestination(status?.destination);
  const locked = !desktop || capture.busy;

  return (
    <div className="launcher-settings-section-body">
      <h3>Save folder</h3>
      <p className="launcher-settings-note">Every screenshot and screen recording is saved here automatically. Edited images are saved alongside the original.</p>
      {status ? (
        <>
          <p className="launcher-settings-path">{status.folder}</p>
          <div className="launcher-settings-buttons">
            <button type="button" className="ui-button ui-button-small" disabled={locked} onClick={() => void capture.action(() => call("capture_folder"))}>
              Choose folder…
            </button>
            <button type="button" className="ui-button ui-button-small" disabled={locked} onClick={() => void capture.action(() => call("capture_open_folder"))}>
              Open in Finder
            </button>
          </div>
          <h3>After finishing</h3>
          <div className="launcher-settings-destination">
            <span>{destinationLabel(destination)}</span>
            <button type="button" className="ui-button ui-button-small" onClick={() => setFormOpen((open) => !open)}>
              {formOpen ? "Close" : "Change…"}
            </button>
          </div>
          {formOpen && (
            <DestinationForm
              current={destination}
              account={account}
              busy={capture.busy}
              onCancel={() => setFormOpen(false)}
              onSave={async (args) => {
                const saved = await capture.action(() => call("capture_destination", args));
                if (saved) setFormOpen(false);
                return saved;
              }}
            />
          )}
        </>
      ) : (
        !capture.error && <p className="launcher-settings-note">Loading capture preferences…</p>
      )}
      {capture.error && (
        <p className="launcher-settings-error" role="alert">
          {capture.error}
        </p>
      )}
    </div>
  );
}
