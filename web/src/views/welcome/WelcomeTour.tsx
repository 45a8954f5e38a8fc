import { useCallback, useEffect, useRef, useState } from "react";
import { LauncherPreferences } from "../settings/LauncherPreferences";
import { ConnectPanel } from "./ConnectPanel";
import eggUrl from "../../assets/source-egg.svg";
import { errorText, invoke, isDesktop, listen, type Unlisten } from "./core";
import { SampleWorkspace } from "./SampleWorkspace";
import { SessionCard } from "./SessionCard";
import { SignInArt } from "./SignInArt";
import { SoftwareUpdateButton } from "../updates/SoftwareUpdateButton";
import { LAST_STEP, STEP_LABELS, STEPS, saveStep } from "./steps";
import { useSessionStatus } from "./useSessionStatus";
import { useSignIn } from "./useSignIn";
import "./welcome.css";

interface Props {
  initialStep: number;
  /** A step had been chosen before this window opened. */
  stepChosen?: boolean;
}

/** The main window's four-step welcome tour, ending on the connect step. */
export function WelcomeTour({ initialStep, stepChosen = false }: Props) {
  const [step, setStep] = useState(initialStep);
  const chosen = useRef(stepChosen);
  const [reconnect, setReconnect] = useState(false);
  const [pageError, setPageError] = useState("");
  const [previewOpen, setPreviewOpen] = useState(false);
  const headings = useRef<(HTMLHeadingElement | null)[]>([]);
  const main = useRef<HTMLElement | null>(null);
  const focusPending = useRef(false);
  const { status, retry } = useSessionStatus();
  const signIn = useSignIn(() => setReconnect(false));

  const goTo = useCallback((next: number) => {
    chosen.current = true;
    saveStep(next);
    focusPending.current = true;
    setStep(next);
  }, []);

  useEffect(() => {
    if (!focusPending.current) return;
    focusPending.current = false;
    if (main.current) main.current.scrollTop = 0;
    headings.current[step]?.focus({ preventScroll: true });
  }, [step]);

  // A first run that is already signed in goes straight to the last step.
  useEffect(() => {
    if (status === "connected" && !chosen.current) goTo(LAST_STEP);
  }, [status, goTo]);

  // Outside the desktop shell the tour only shows itself: no command runs
  // and the buttons that would call one stay off.
  const desktop = isDesktop();

  // The application menu's "Connect account…" asks for the connect step.
  useEffect(() => {
    if (!desktop) return;
    let unlisten: Unlisten | null = null;
    let live = true;
    listen("desktop-connect", () => {
      setReconnect(true);
      goTo(LAST_STEP);
    }).then(
      (stop) => {
        if (live) unlisten = stop;
        else void stop().catch(() => {});
      },
      () => {},
    );
    return () => {
      live = false;
      if (unlisten) void unlisten().catch(() => {});
    };
  }, [desktop, goTo]);

  const connect = () => {
    goTo(LAST_STEP);
    signIn.start();
  };

  const openWorkspace = () => {
    if (!desktop) return;
    setReconnect(false);
    setPageError("");
    signIn.setError("");
    invoke("open_workspace").catch((failure) => setPageError(errorText(failure)));
  };

  const run = (command: "open_desktop_settings" | "open_source") => () => {
    if (!desktop) return;
    setPageError("");
    invoke(command).catch((failure) => setPageError(errorText(failure)));
  };

  const codeShown = signIn.code !== "";
  const busy = signIn.busy;
  const heading = (index: number, text: string) => (
    <h2 ref={(node) => void (headings.current[index] = node)} tabIndex={-1}>
      {text}
    </h2>
  );
  const error = !codeShown && (signIn.error || pageError);

  return (
    <div className="desktop-shell strata-tour">
      <header className="welcome-header">
        <span className="welcome-brand">
          <img className="welcome-egg" src={eggUrl} alt="" width="28" height="28" />
          Kova
        </span>
        <span className="welcome-header-side">
          <span className="welcome-platform">Desktop beta</span>
          <button type="button" className="quiet" disabled={!desktop} onClick={run("open_desktop_settings")}>
            Desktop settings
          </button>
          {step !== LAST_STEP ? (
            <button type="button" disabled={!desktop || busy} onClick={openWorkspace}>
              Open workspace ↗
            </button>
          ) : null}
        </span>
      </header>
      <div className="welcome-hills" aria-hidden="true" />
      <main className="welcome-main" aria-label="Welcome setup" ref={main}>
        {step === 0 ? (
          <section className="welcome-step">
            <div>
              <p className="welcome-eyebrow">KOVA FOR MAC</p>
              {heading(0, "A workspace for your team.")}
              <p>Share a brief and discuss it beside the file. From the Mac launcher, open the folder again or ask AI a question.</p>
            </div>
            <SignInArt complete={false} />
          </section>
        ) : null}
        {step === 1 ? (
          <section className="welcome-step">
            <div>
              <SignInArt complete={false} />
              <p className="welcome-eyebrow">{previewOpen ? "EXAMPLE DOCUMENT" : "ONE WORKSPACE"}</p>
              {heading(1, previewOpen ? "Launch brief" : "The file and its conversation.")}
              {previewOpen ? (
                <article aria-label="Launch brief contents">
                  <h3>Friday’s launch</h3>
                  <p>Jamie will publish the announcement. Sam will review the final copy in #team by Thursday.</p>
                </article>
              ) : (
                <p>Open Jamie’s brief to read it alongside the team’s discussion.</p>
              )}
            </div>
            <SampleWorkspace previewOpen={previewOpen} onTogglePreview={() => setPreviewOpen((open) => !open)} />
          </section>
        ) : null}
        {step === 2 ? (
          <section className="welcome-step">
            <div>
              <SignInArt complete={false} />
              {heading(2, "Set up your launcher.")}
              <p>Find apps and recent folders. Turn folder suggestions off in Quicklinks anytime.</p>
            </div>
            <LauncherPreferences onboarding />
          </section>
        ) : null}
        {step === 3 ? (
          <section className="welcome-step">
            <div>
              <SignInArt complete={status === "connected" && !codeShown} />
              {heading(3, "Kova on your Mac")}
              <p>Open your team’s conversations and files in one workspace.</p>
            </div>
            {codeShown ? (
              <ConnectPanel signIn={signIn} />
            ) : (
              <SessionCard
                status={status}
                retry={retry}
                busy={busy}
                reconnect={reconnect}
                onConnect={connect}
                onOpenWorkspace={openWorkspace}
              />
            )}
          </section>
        ) : null}
        {error ? (
          <p className="error" role="alert">
            {error}
          </p>
        ) : null}
      </main>
      <footer className="welcome-footer">
        {step >= 1 ? (
          <button type="button" aria-label="Previous step" disabled={busy} onClick={() => goTo(step - 1)}>
            ←
          </button>
        ) : null}
        <nav aria-label="Welcome progress" className="welcome-progress">
          {STEPS.map((name, index) => (
            <button
              key={name}
              type="button"
              aria-label={STEP_LABELS[index]}
              aria-current={index === step ? "step" : undefined}
              disabled={busy}
              onClick={() => goTo(index)}
            />
          ))}
        </nav>
        <span className="welcome-count">
          {step + 1} / 4
        </span>
        <span className="welcome-footer-gap" />
        {step < LAST_STEP ? (
          <>
            <button type="button" className="quiet" onClick={() => goTo(LAST_STEP)}>
              Skip tour
            </button>
            <button type="button" className="primary" onClick={() => goTo(step + 1)}>
              {step === 0 ? "Get started" : "Continue"} →
            </button>
          </>
        ) : status === "connected" ? (
          <>
            <SoftwareUpdateButton />
            <button type="button" disabled={!desktop} onClick={run("open_source")}>
              Open source
            </button>
          </>
        ) : null}
      </footer>
    </div>
  );
}
