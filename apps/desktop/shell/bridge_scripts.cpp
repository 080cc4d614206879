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

// Start-up test only, called with {load, mcpPorts} after each page load. The first load checks
// that the start panel shows, that failures arrive as the host's texts, that the page's own script world has no direct line
// to the host, switches the menu bar, pushes shortcut labels, answers one agent request through
// the endpoint on the first port when two are given, opens the editor with "New Design" and
// reloads. The reloaded page's first push
// must apply; it opens the endpoint again on the second port and leaves for a blank page when an
// agent asks it to, so that the endpoint can be seen answering for a window whose page is gone.
const char* const kSmokeProbeScript = R"js(async (smoke) => {
  const host = window.__fennorbeckHost;
  if (!host) return;  // not the application's page
  const say = (text) => console.log("[probe] " + text);
  const call = async (cmd, args) => {
    try { return "ok " + JSON.stringify(await host.invoke(cmd, args)); } catch (e) { return "error " + e; }
  };
  const pushShortcut = (seq, accelerator) =>
    call("sync_menu_shortcuts", { seq, shortcuts: { "file.new": { label: accelerator, accelerator } } });
  if (smoke.load > 1) {
    say("reloaded: shortcuts seq 1 " + await pushShortcut(1, "CmdOrCtrl+Shift+N"));
    if (smoke.mcpPorts.length < 2) return;
    host.listen("mcp://request", async (req) => {
      await call("mcp_respond", { id: req.id, body: null });
      let method = null;
      try { method = JSON.parse(req.body).method; } catch {}
      if (method === "leave") location.href = "about:blank";
    });
    say("mcp pipe restart " + await call("mcp_pipe_start", { port: smoke.mcpPorts[1] }));
    return;
  }
  host.listen("menu://command", (id) => say("menu event: " + id));
  // The application's start panel, and the editor it opens (checked at the end of this load).
  const until = async (find) => {
    for (const end = Date.now() + 15000; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) {
      const found = find();
      if (found) return found;
    }
    return null;
  };
  const newDesign = await until(() =>
    [...document.querySelectorAll(".start-panel button")].find((b) => b.textContent.trim() === "New Design"));
  say("start panel " + (newDesign ? "shown" : "missing"));
  await call("self_update_supported");
  await call("plugin:app|version");
  const out = [];
  try { await host.invoke("Nope"); out.push("not-found: answered"); } catch (e) { out.push("not-found: " + e); }
  try { await host.invoke("plugin:fs|remove", { path: "/x" }); out.push("refused: answered"); }
  catch (e) { out.push("refused: " + e); }
  const direct = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.fennorbeck;
  out.push("page world handler: " + (direct ? "present" : "absent"));
  say(out.join(" | "));

  const modes = [];
  for (const mode of ["editor", "nowhere", "home"]) {
    modes.push(mode + " " + await call("set_menu_mode", { mode }));
    // Marks of the editor's Window menu; an id the menu lacks is ignored.
    if (mode === "editor")
      say("checks seq 1 " + await call("sync_menu_check_state", {
        seq: 1, checked: { "window.toggle_scene": true, "window.toggle_layers": false, "window.toggle_assistant": true },
      }));
  }
  say("menu modes: " + modes.join(" | "));
  say("shortcuts seq 5 " + await pushShortcut(5, "CmdOrCtrl+N"));

  if (smoke.mcpPorts.length >= 2) {
    const answered = new Promise((resolve) => {
      host.listen("mcp://request", async (req) => {
        let request = {};
        try { request = JSON.parse(req.body); } catch {}
        const body = JSON.stringify({
          jsonrpc: "2.0", id: request.id ?? null, result: { answeredBy: "page", method: request.method ?? null },
        });
        resolve(await call("mcp_respond", { id: req.id, body }));
      });
    });
    say("mcp pipe start " + await call("mcp_pipe_start", { port: smoke.mcpPorts[0] }));
    say("mcp pipe port " + await call("mcp_pipe_port"));
    say("mcp respond " + await answered);
    const stopped = await call("mcp_pipe_stop");
    say("mcp pipe stop " + stopped + ", port " + await call("mcp_pipe_port"));
  }
  if (newDesign) {
    newDesign.click();
    const canvas = await until(() => document.querySelector("[data-testid=design-canvas]"));
    const header = document.querySelector("header .header-bar__brand");
    say("editor after New design " + (canvas && header ? "shown" : "missing"));
    // Reload at the start page, so that the reloaded page starts where the first one did.
    history.replaceState(null, "", "/index.html");
  }
  location.reload();
})js";

}  // namespace fennorbeck::host
