#pragma once
// A page-side guard of the command bridge, injected into the application's
// own pages before their scripts run. WebKit cannot hand a Blob-backed
// request body (a Blob, a File, a FormData with one) to a scheme handler in
// this process: asking for such a body ends the process. So every body a
// page gives fetch() for the bridge is read into bytes in the page first,
// keeping its content type; XMLHttpRequest and sendBeacon, which cannot wait
// for that, refuse such bodies with a sentence.
//
// Frames the guard does not reach (a blank or srcdoc frame, a worker) could
// still send such a body, so the guard marks every bridge request it lets
// through with this run's secret mark, and the bridge reads no body that
// does not carry it. The mark lives only in the guard's closure; the natives
// the guard uses are taken before any page script runs.

#include <string>
#include <string_view>
#include <utility>

namespace kova_desktop::shell {

inline constexpr std::string_view kBridgeBodyMarkHeader = "x-kova-body-read";

inline constexpr const char* kBridgeBodyFormsScript = R"JS((() => {
  const mark = "@MARK@";
  const markHeader = "@HEADER@";
  const fetchFirst = window.fetch.bind(window);
  const NativeHeaders = Headers;
  const NativeRequest = Request;
  const setHeader = Headers.prototype.set;
  // Taken now: a page that replaces Function.prototype.call later must not
  // see the mark go by.
  const apply = Reflect.apply;
  const marked = (headers) => {
    const out = new NativeHeaders(headers);
    apply(setHeader, out, [markHeader, mark]);
    return out;
  };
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
    if (!(input instanceof NativeRequest) && (!init || plain(init.body)))
      return fetchFirst(input, { ...init, headers: marked(init?.headers) });
    if (!(input instanceof NativeRequest) && init.body instanceof FormData) {
      const form = await multipart(init.body);
      const headers = marked(init.headers);
      apply(setHeader, headers, ["content-type", form.type]);
      const { duplex, ...rest } = init;
      return fetchFirst(input, { ...rest, headers, body: new Uint8Array(await form.body) });
    }
    // The request as the page made it; its body read here, its type kept.
    const request = new NativeRequest(input, init);
    const body = request.body ? new Uint8Array(await request.arrayBuffer()) : undefined;
    return fetchFirst(request.url, { method: request.method, headers: marked(request.headers), body, signal: request.signal });
  };
  const open = XMLHttpRequest.prototype.open;
  const send = XMLHttpRequest.prototype.send;
  const setRequestHeader = XMLHttpRequest.prototype.setRequestHeader;
  const toBridge = new WeakSet();
  XMLHttpRequest.prototype.open = function (method, address, ...rest) {
    if (bridged(address)) toBridge.add(this);
    else toBridge.delete(this);
    return open.call(this, method, address, ...rest);
  };
  XMLHttpRequest.prototype.send = function (body) {
    if (toBridge.has(this)) {
      if (!plain(body)) throw new TypeError(refusal);
      apply(setRequestHeader, this, [markHeader, mark]);
    }
    return send.call(this, body);
  };
  // A beacon carries no headers, so none reaches the bridge.
  if (navigator.sendBeacon) {
    const beacon = navigator.sendBeacon.bind(navigator);
    navigator.sendBeacon = (address, body) => (bridged(address) ? false : beacon(address, body));
  }
})();)JS";

// The guard's script, holding `mark` (hexadecimal characters only, so it
// stands in the script's string as it is).
inline std::string bridge_body_forms_script(std::string_view mark) {
    std::string script = kBridgeBodyFormsScript;
    for (auto [slot, value] : {std::pair{std::string_view("@MARK@"), mark},
                               std::pair{std::string_view("@HEADER@"), kBridgeBodyMarkHeader}})
        script.replace(script.find(slot), slot.size(), value);
    return script;
}

}  // namespace kova_desktop::shell
