#pragma once
// A page-side guard of the command bridge, injected into the application's
// own pages before their scripts run. WebKit cannot hand a Blob-backed
// request body (a Blob, a File, a FormData with one) to a scheme handler in
// this process: asking for such a body ends the process. So every body a
// page gives fetch() for the bridge is read into bytes in the page first,
// keeping its content type; XMLHttpRequest and sendBeacon, which cannot wait
// for that, refuse such bodies with a sentence.

namespace kova_desktop::shell {

inline constexpr const char* kBridgeBodyFormsScript = R"JS((() => {
  const fetchFirst = window.fetch.bind(window);
  const bridged = (target) => {
    try {
      const address = target instanceof Request ? target.url : String(target);
      return new URL(address, location.href).protocol === "ipc:";
    } catch {
      return false;
    }
  };
  const plain = (body) =>
    body === undefined || body === null || typeof body === "string" || body instanceof ArrayBuffer || ArrayBuffer.isView(body);
  const refusal = "The desktop bridge takes text or bytes; read this body with fetch() instead.";
  // The engine cannot read a form with a Blob in it either: the form is
  // written out here, as multipart/form-data.
  const quoted = (text) => String(text).replace(/"/g, "%22").replace(/\r/g, "%0D").replace(/\n/g, "%0A");
  async function multipart(form) {
    const boundary = "----KovaBridgeForm" + Array.from(crypto.getRandomValues(new Uint8Array(12)), (b) => b.toString(16)).join("");
    const text = new TextEncoder();
    const parts = [];
    for (const [name, value] of form) {
      const head = "--" + boundary + '\r\nContent-Disposition: form-data; name="' + quoted(name) + '"';
      if (typeof value === "string") {
        parts.push(text.encode(head + "\r\n\r\n" + value + "\r\n"));
      } else {
        parts.push(text.encode(head + '; filename="' + quoted(value.name ?? "blob") + '"\r\nContent-Type: ' +
                               (value.type || "application/octet-stream") + "\r\n\r\n"));
        parts.push(new Uint8Array(await value.arrayBuffer()), text.encode("\r\n"));
      }
    }
    parts.push(text.encode("--" + boundary + "--\r\n"));
    return { body: new Blob(parts).arrayBuffer(), type: "multipart/form-data; boundary=" + boundary };
  }
  window.fetch = async function fetch(input, init) {
    if (!bridged(input)) return fetchFirst(input, init);
    if (!(input instanceof Request) && (!init || plain(init.body))) return fetchFirst(input, init);
    if (!(input instanceof Request) && init.body instanceof FormData) {
      const form = await multipart(init.body);
      const headers = new Headers(init.headers);
      headers.set("content-type", form.type);
      const { duplex, ...rest } = init;
      return fetchFirst(input, { ...rest, headers, body: new Uint8Array(await form.body) });
    }
    // The request as the page made it; its body read here, its type kept.
    const request = new Request(input, init);
    const body = request.body ? new Uint8Array(await request.arrayBuffer()) : undefined;
    return fetchFirst(request.url, { method: request.method, headers: request.headers, body, signal: request.signal });
  };
  const open = XMLHttpRequest.prototype.open;
  const send = XMLHttpRequest.prototype.send;
  const toBridge = new WeakSet();
  XMLHttpRequest.prototype.open = function (method, address, ...rest) {
    if (bridged(address)) toBridge.add(this);
    else toBridge.delete(this);
    return open.call(this, method, address, ...rest);
  };
  XMLHttpRequest.prototype.send = function (body) {
    if (toBridge.has(this) && !plain(body)) throw new TypeError(refusal);
    return send.call(this, body);
  };
  if (navigator.sendBeacon) {
    const beacon = navigator.sendBeacon.bind(navigator);
    navigator.sendBeacon = (address, body) => (bridged(address) && !plain(body) ? false : beacon(address, body));
  }
})();)JS";

}  // namespace kova_desktop::shell
