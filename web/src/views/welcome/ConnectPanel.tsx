import type { SignIn } from "./useSignIn";

/** The code and the buttons while a sign-in attempt shows its code. */
export function ConnectPanel({ signIn }: { signIn: SignIn }) {
  const { code, codeMode, opening, openedOnce, error } = signIn;
  const grouped = `${code.slice(0, 3)} ${code.slice(3)}`;
  return (
    <section className="welcome-connect" aria-label="Connect desktop">
      {codeMode ? (
        <>
          <p className="welcome-status" role="status">
            Paste this code in Chrome.
          </p>
          <p className="welcome-code">{grouped}</p>
          <p className="welcome-note">Valid for five minutes</p>
        </>
      ) : (
        <>
          <h3>Continue in Chrome</h3>
          <p className="welcome-status" role="status">
            Choose your account in Chrome. Your workspace will open here.
          </p>
        </>
      )}
      {error ? (
        <p className="error" role="alert">
          {error}
        </p>
      ) : null}
      <div className="welcome-actions">
        {codeMode ? (
          <>
            <button type="button" className="primary" disabled={opening} onClick={() => signIn.open(true, true)}>
              Copy code &amp; open Chrome
            </button>
            {error ? (
              <button type="button" disabled={opening} onClick={() => signIn.open(false, true)}>
                Open without copying
              </button>
            ) : null}
          </>
        ) : (
          <>
            <button type="button" className="primary" disabled={opening} onClick={() => signIn.open(false, false)}>
              {openedOnce ? "Reopen Chrome" : "Open Chrome"}
            </button>
            <button type="button" disabled={opening} onClick={signIn.useCodeInstead}>
              Use a code instead
            </button>
          </>
        )}
        <button type="button" disabled={opening} onClick={signIn.cancel}>
          Cancel
        </button>
      </div>
    </section>
  );
}
