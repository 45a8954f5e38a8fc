/*
 * Builds the JavaScript for the page side of previews as C++ strings. The flag script only sets a
 * property; the signing script listens for clicks on marked links, signs nonce, time and source
 * with HMAC-SHA-256, and starts a download whose address carries the result. The text it signs
 * must match, byte for byte, what `mac` in previews.cpp rebuilds from the link, so the two change
 * together.
 */
#include "mail_pdf_preview/preview_script.hpp"

#include <nlohmann/json.hpp>

namespace kova_desktop::mail_pdf_preview {
namespace {

// Encoding as JSON quotes and escapes the text, so it stands in the script as one string literal.
std::string json_text(std::string_view text) { return nlohmann::json(std::string(text)).dump(); }

}  // namespace

// "com.example.app" gives "com.example.workspace.pdf-preview"; an identifier without a dot is used
// whole.
std::string preview_world(std::string_view identifier) {
    auto last = identifier.rfind('.');
    std::string prefix(last == std::string_view::npos ? identifier : identifier.substr(0, last));
    return prefix + ".workspace.pdf-preview";
}

// Acts only in the top frame on the service's origin. The property is read-only and, by
// defineProperty's default, not configurable, so page code can neither reassign nor redefine it.
std::string preview_flag_script(std::string_view service_origin) {
    return "(() => {\n"
           "  if (window.top !== window || location.origin !== " + json_text(service_origin) + ") return;\n"
           "  Object.defineProperty(window, 'kovaMacMailPdfPreview', { value: true, writable: false });\n"
           "})();\n";
}

// The returned text contains the key and must be kept as secret as the key itself. The script
// ignores synthetic clicks and clicks with a modifier, and listens in the capture phase, ahead of
// handlers on the link. Once it has prevented the default action, a failure while signing raises
// the error event, so the click does not end in silence. The link it then clicks is a new element
// outside the document, so that click does not come back to the listener.
std::string preview_init_script(const Previews::Key& key, std::string_view service_origin) {
    nlohmann::json bytes = nlohmann::json::array();
    // The bytes are unsigned, so 1 and 255 are dumped as [1,255], which is also a valid JavaScript
    // array.
    for (auto byte : key) bytes.push_back(byte);
    // A link that already has the marker or a fragment keeps its default action, because
    // parse_preview_link takes the marker only at the end and refuses "#". For /x?a=1 the signed
    // text ends in ":/x?a=1", and the marker is appended after "&" only then.
    return "(() => {\n"
           "  const serviceOrigin = " + json_text(service_origin) + ";\n"
           "  const keyBytes = new Uint8Array(" + bytes.dump() + ");\n"
           R"JS(  if (window.top !== window || location.origin !== serviceOrigin) return;
  // Everything the click handler calls is taken now, before any page script
  // has run, and kept in this closure.
  const call = Reflect.apply;
  const subtle = crypto.subtle;
  const sign = SubtleCrypto.prototype.sign;
  const importKey = SubtleCrypto.prototype.importKey;
  const randomUUID = Crypto.prototype.randomUUID;
  const now = Date.now;
  const encode = TextEncoder.prototype.encode;
  const encoder = new TextEncoder();
  const closest = Element.prototype.closest;
  const getAttribute = Element.prototype.getAttribute;
  const createElement = Document.prototype.createElement;
  const click = HTMLElement.prototype.click;
  const hrefOf = Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, 'href').get;
  const setHref = Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, 'href').set;
  const setDownload = Object.getOwnPropertyDescriptor(HTMLAnchorElement.prototype, 'download').set;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const fromCharCode = String.fromCharCode;
  const toBase64 = btoa;
  const URLType = URL;
  const ElementType = Element;
  const Bytes = Uint8Array;
  const Detail = CustomEvent;
  const key = call(importKey, subtle, ['raw', keyBytes, { name: 'HMAC', hash: 'SHA-256' }, false, ['sign']]);
  const base64url = (buffer) => {
    const bytes = new Bytes(buffer);
    let text = '';
    for (let i = 0; i < bytes.length; i += 1) text += call(fromCharCode, String, [bytes[i]]);
    return call(toBase64, window, [text]).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  };
  document.addEventListener('click', (event) => {
    if (!event.isTrusted || event.defaultPrevented || event.button !== 0) return;
    if (event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    const target = event.target instanceof ElementType ? event.target : null;
    const anchor = target ? call(closest, target, ['a[data-kova-mail-pdf-preview][href]']) : null;
    if (!anchor) return;
    const href = call(hrefOf, anchor, []);
    let url;
    try { url = new URLType(href, location.href); } catch { return; }
    if (url.origin !== location.origin || url.hash !== '' || href.includes('#') || url.searchParams.has('kovaPdfPreview')) return;
    event.preventDefault();
    const source = url.pathname + url.search;
    const fail = () => call(dispatch, window, [new Detail('kova:mail-pdf-preview-error', {
      detail: { url: source, message: 'Preview could not open this file. Try inline preview.' } })]);
    (async () => {
      const nonce = call(randomUUID, crypto, []);
      const issued = call(now, Date, []);
      const text = call(encode, encoder, [nonce + '.' + issued + ':' + source]);
      const signature = await call(sign, subtle, ['HMAC', await key, text]);
      const signed = new URLType(url.href);
      const marker = 'kovaPdfPreview=' + nonce + '.' + issued + '.' + base64url(signature);
      signed.search = signed.search ? signed.search + '&' + marker : '?' + marker;
      const link = call(createElement, document, ['a']);
      call(setHref, link, [signed.href]);
      call(setDownload, link, [call(getAttribute, anchor, ['download']) ?? '']);
      call(click, link, []);
    })().catch(fail);
  }, true);
})();
)JS";
}

}  // namespace kova_desktop::mail_pdf_preview
