/*
 * Supplies the title bar script and the name of the world it runs in. The script finds the top
 * bar, posts its theme to the native handler and, given two lengths in reply, sets them as CSS
 * variables and marks the bar; the style rules apply only to a marked bar. Page changes, resizing
 * and visibility changes share one zero-delay timer, so a burst of them leads to a single update.
 */
#include "view/title_bar_script.hpp"

namespace kova_desktop::view {

std::string title_bar_world(std::string_view identifier) {
    // Only the last component goes: "org.sample.app" gives "org.sample.workspace.chrome". Without
    // a dot the whole identifier is the prefix.
    auto last = identifier.rfind('.');
    std::string prefix(last == std::string_view::npos ? identifier : identifier.substr(0, last));
    return prefix + ".workspace.chrome";
}

// A bar counts only if it contains the element at point (4, 8), or if a management overlay lies
// there. An unchanged bar and theme end the update early, unless refreshWorkspaceChrome has set
// resized. Replies may come late, so each request takes a new revision, and an answer to an older
// one, or for a bar no longer in the page, is dropped.
std::string title_bar_script() {
    // The installed flag keeps a second run from doubling the observer and listeners. The
    // observer's attribute filter leaves out data-mac-titlebar and style, so marking the bar does
    // not set off another update.
    return R"JS((() => {
  if (globalThis.workspaceChromeInstalled) return;
  globalThis.workspaceChromeInstalled = true;

  // Applied only to a bar that the native side has accepted.
  const style = document.createElement('style');
  style.textContent = `
.kova-shell .work-shell-head .topbar[data-mac-titlebar] { min-height: max(42px, var(--mac-title-height)); padding-inline-start: 0; column-gap: 8px; }
.topbar[data-mac-titlebar]::before { content: ""; flex: 0 0 var(--mac-title-leading); height: var(--mac-title-height); }
.kova-shell .work-shell-head .topbar[data-mac-titlebar] .workspace-home { display: none; }
.topbar[data-mac-titlebar] .mobile-menu { min-width: 28px; min-height: 28px; }
@media (min-width: 761px) {
  .kova-shell .work-shell-head .topbar[data-mac-titlebar] { flex-wrap: nowrap; }
  .work-shell-head .topbar[data-mac-titlebar] .open-work { order: 0; flex: 1 1 0; padding: 0; border: 0; }
  .kova-shell .work-shell-head .topbar[data-mac-titlebar] .searchbox { flex: 0 1 240px; min-width: 100px; }
}`;

  let bar = null;
  let theme = null;
  let revision = 0;
  let timer = 0;
  let resized = false;

  const update = () => {
    clearTimeout(timer);
    timer = 0;
    const candidate = document.querySelector('.work-shell-head > .topbar');
    const hit = document.elementFromPoint(4, 8);
    const backdrop = hit instanceof Element && hit.classList.contains('management-overlay');
    const next = candidate && (candidate.contains(hit) || backdrop) ? candidate : null;
    const appearance = next?.closest('[data-theme]')?.getAttribute('data-theme') ?? null;
    if (next === bar && appearance === theme && !resized) return;
    resized = false;
    if (bar && bar !== next) bar.removeAttribute('data-mac-titlebar');
    bar = next;
    theme = appearance;
    const asked = ++revision;
    const target = next;
    window.webkit.messageHandlers.workspaceChrome.postMessage(appearance).then((reply) => {
      if (asked !== revision || !target || !target.isConnected) return;
      if (reply === null || reply === undefined) {
        target.removeAttribute('data-mac-titlebar');
        return;
      }
      if (!style.isConnected) target.ownerDocument.head.append(style);
      target.style.setProperty('--mac-title-leading', `${reply[0]}px`);
      target.style.setProperty('--mac-title-height', `${reply[1]}px`);
      target.setAttribute('data-mac-titlebar', '');
    }, () => {});
  };

  const schedule = () => {
    if (!timer) timer = setTimeout(update, 0);
  };

  new MutationObserver(schedule).observe(document, {
    subtree: true, childList: true, attributes: true, attributeFilter: ['data-theme', 'open'],
  });

  globalThis.refreshWorkspaceChrome = () => {
    resized = true;
    schedule();
  };
  addEventListener('resize', globalThis.refreshWorkspaceChrome);
  addEventListener('pageshow', globalThis.refreshWorkspaceChrome);
  document.addEventListener('visibilitychange', globalThis.refreshWorkspaceChrome);
  schedule();
})();
)JS";
}

}  // namespace kova_desktop::view
