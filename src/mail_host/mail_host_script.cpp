/*
 * Names the script world of the mail page and builds the script that relays between page events
 * and the native handler. Details cross the event boundary as JSON text. Wakes are ignored until
 * the page has sent "ready", whose reply delivers what was queued before.
 */
#include "mail_host/mail_host_script.hpp"

#include <nlohmann/json.hpp>

namespace kova_desktop::mail_host {

std::string mail_host_world(std::string_view identifier) {
    auto first = identifier.find('.');
    // With fewer than two dots this is npos and the whole identifier is kept; "a.b.c" and "a.b"
    // both give "a.b.workspace.mail".
    auto second = first == std::string_view::npos ? first : identifier.find('.', first + 1);
    return std::string(identifier.substr(0, second)) + ".workspace.mail";
}

std::string mail_host_script(std::string_view service_origin) {
    // Dumping as JSON adds the quotes and escapes, making the origin a valid script literal.
    const std::string origin = nlohmann::json(std::string(service_origin)).dump();
    // The first check makes a second run, a subframe or another origin a no-op. The ready flag is
    // set before the request is posted, so a wake during that exchange is not missed. A request
    // with a text id gets a reply event even on failure, with a null result. The mark is set again
    // at DOMContentLoaded because the root element may not exist at first.
    return "(() => {\n"
           "  const serviceOrigin = " + origin + ";\n"
           R"JS(  if (globalThis.mailHostInstalled || window.top !== window || location.origin !== serviceOrigin) return;
  globalThis.mailHostInstalled = true;
  const handler = window.webkit?.messageHandlers?.mailHost;
  if (!handler) return;
  let ready = false;
  const dispatch = (name, detail) => window.dispatchEvent(new CustomEvent(name, { detail: JSON.stringify(detail) }));
  const deliver = (reply) => {
    const commands = reply && Array.isArray(reply.commands) ? reply.commands : [];
    for (const command of commands) dispatch('kova:mail-command', command);
  };
  globalThis.mailHostWake = () => {
    if (!ready) return;
    Promise.resolve(handler.postMessage({ type: 'take' })).then(deliver, () => {});
  };
  window.addEventListener('kova:mail-host', (event) => {
    let request;
    try { request = JSON.parse(event.detail); } catch { return; }
    if (request === null || typeof request !== 'object' || typeof request.type !== 'string') return;
    if (request.type === 'ready') ready = true;
    const id = typeof request.id === 'string' ? request.id : null;
    Promise.resolve(handler.postMessage(request)).then((reply) => {
      if (request.type === 'ready') deliver(reply);
      if (id !== null) dispatch('kova:mail-host-reply', { id, result: reply === undefined ? null : reply });
    }, () => {
      if (id !== null) dispatch('kova:mail-host-reply', { id, result: null });
    });
  });
  const mark = () => document.documentElement?.setAttribute('data-kova-mail-host', '1');
  mark();
  document.addEventListener('DOMContentLoaded', mark);
})();
)JS";
}

}  // namespace kova_desktop::mail_host
