/** The example workspace of step 1: a channel with a shared brief. */
export function SampleWorkspace({ previewOpen, onTogglePreview }: { previewOpen: boolean; onTogglePreview: () => void }) {
  return (
    <div className="welcome-sample" aria-label="Example Kova workspace" role="group">
      <nav className="welcome-sample-sidebar">
        <strong>Acme studio</strong>
        <ul>
          <li aria-current="page"># team</li>
          <li># projects</li>
          <li>Files</li>
          <li>Collections</li>
          <li>Search</li>
        </ul>
      </nav>
      <div className="welcome-sample-channel">
        <header>
          # team <span>Example workspace</span>
        </header>
        <article>
          <p>
            <strong>Jamie </strong>
            <time>10:42</time>
          </p>
          <p>Here’s the latest brief. Everything for the launch is in one place.</p>
          <button type="button" className="welcome-sample-file" onClick={onTogglePreview}>
            Launch brief.pdf <span>{previewOpen ? "Close preview" : "Open preview"}</span>
          </button>
        </article>
        <article>
          <p>
            <strong>Sam </strong>
            <time>10:44</time>
          </p>
          <p>Found it. Let’s keep the feedback here.</p>
        </article>
        <footer>
          Message #team <span>↵</span>
        </footer>
      </div>
    </div>
  );
}
