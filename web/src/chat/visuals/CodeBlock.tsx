// A visual's source as the reply shows any code block: the reply's own
// click handler answers its "Copy code" button.

import { COPY_CODE_CLASS } from "../reply/renderMarkdown";

export function CodeBlock({ source }: { source: string }) {
  return (
    <div className="chat-code-block">
      <button type="button" className={COPY_CODE_CLASS}>
        Copy code
      </button>
      <pre>
        <code>{source}</code>
      </pre>
    </div>
  );
}
