#include "gtk_host.hpp"

namespace fennorbeck::host {

// Main world. Commands travel to the relay as DOM events carrying JSON text (plain strings
// cross script worlds unchanged); host events arrive through window.__fennorbeckHost.event.
const char* const kPageBridgeScript = R"js((() => {
  if (location.protocol !== "fennorbeck-app:" || window.__fennorbeckHost) return;
  let next = 1;
  const pending = new Map();
  const listeners = new Map();
  document.addEventListener("fennorbeck:reply", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch { return; }
    const p = pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) p.resolve(m.value); else p.reject(m.error);
  });
  const host = Object.freeze({
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = next++;
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent("fennorbeck:invoke", {
          detail: JSON.stringify({ id, cmd: String(cmd), args: args === undefined ? {} : args }),
        }));
      });
    },
    listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(cb);
      return () => listeners.get(event)?.delete(cb);
    },
    event(name, payload) {
      for (const cb of [...(listeners.get(name) ?? [])]) {
        try { cb(payload); } catch (err) { console.error("[host] listener of " + name + " failed:", err); }
      }
    },
  });
  Object.defineProperty(window, "__fennorbeckHost", { value: host });
})();)js";

// Isolated world, top frame only: the one place that can post to the host.
const char* const kRelayScript = R"js((() => {
  if (location.protocol !== "fennorbeck-app:") return;
  const handler = window.webkit.messageHandlers.fennorbeck;
  const reply = (r) => document.dispatchEvent(new CustomEvent("fennorbeck:reply", { detail: JSON.stringify(r) }));
  document.addEventListener("fennorbeck:invoke", (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch { return; }
    handler.postMessage(JSON.stringify({ cmd: m.cmd, args: m.args })).then(
      (text) => reply({ id: m.id, ok: true, value: JSON.parse(text) }),
      (err) => reply({ id: m.id, ok: false, error: String(err && err.message !== undefined ? err.message : err) }));
  });
})();)js";

// Start-up test only: checks from inside the page that failures arrive as the host's texts and
// that the page's own script world has no direct line to the host.
const char* const kSmokeProbeScript = R"js((async () => {
  const host = window.__fennorbeckHost;
  host.listen("menu://command", (id) => console.log("[probe] menu event: " + id));
  const out = [];
  try { await host.invoke("Nope"); out.push("not-found: answered"); } catch (e) { out.push("not-found: " + e); }
  try { await host.invoke("plugin:fs|remove", { path: "/x" }); out.push("refused: answered"); }
  catch (e) { out.push("refused: " + e); }
  const direct = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fennorbeck;
  out.push("page world handler: " + (direct ? "present" : "absent"));
  console.log("[probe] " + out.join(" | "));
})();)js";

}  // namespace fennorbeck::host
