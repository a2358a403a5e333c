// The front-panel page, kept in the program so the server needs no files.
#include "host/web_panel.h"

namespace host {

namespace {

// Holds the whole front panel (markup, styles and script) as one constant text and gives it out
// through a single function. In the browser, the script builds the keys and knobs, and each click,
// wheel turn or shortcut becomes a form sent by post(), which also writes the reply to the status
// line. Two loops run beside that: nextFrame() fetches pictures and pollBoard() asks for the
// board's state, each starting its next round only after the last one has ended. They meet in
// showBoard(), which hides the picture while the board is down.
constexpr std::string_view kPage = R"PAGE(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Oscilloscope front panel</title>
<style>
body{background:#2b2d30;color:#ddd;font:13px sans-serif;margin:12px}
#panel{display:flex;gap:14px;align-items:flex-start}
#screenbox{background:#111;padding:8px;border-radius:6px}
#screen{width:800px;height:480px;image-rendering:pixelated;display:block;background:#000}
#menu{position:relative;width:60px;height:548px}
#controls{display:grid;grid-template-columns:repeat(2,auto);gap:10px}
fieldset{border:1px solid #555;border-radius:6px;padding:6px 8px;display:flex;flex-wrap:wrap;gap:6px;align-items:center;max-width:250px}
legend{color:#aaa}
button.key{min-width:56px;height:30px;border-radius:5px;border:1px solid #777;background:#44474c;color:#eee;cursor:pointer;font-size:11px}
button.key.held{background:#c96;color:#000}
button.menu{width:60px;height:40px;position:absolute;left:0}
#RUN_STOP{background:#7a2d2d}#SINGLE{background:#6a5a20}#AUTOSET{background:#2d5a7a}
.knobwrap{display:flex;flex-direction:column;align-items:center;gap:3px}
.knob{width:54px;height:54px;border-radius:50%;background:radial-gradient(#888,#333);border:2px solid #999;position:relative;cursor:pointer;user-select:none}
.knob::before{content:"\2212";position:absolute;left:8px;top:16px;color:#ccc}
.knob::after{content:"+";position:absolute;right:8px;top:16px;color:#ccc}
.knob.turned{border-color:#fc6}
.knobname{font-size:10px;color:#bbb}
#signals{margin-top:12px;display:flex;gap:14px}
#signals input{width:80px}
#status{margin-top:8px;font-family:monospace;color:#9c9;white-space:pre}
#status.bad{color:#f88}
#tools{margin-top:10px;display:flex;gap:10px;align-items:center}
#board{font-family:monospace;color:#9c9}#board.bad{color:#f88}#board.locked{color:#fc6}
#screen.down{visibility:hidden}
#help{margin-top:8px;color:#aaa}
kbd{background:#444;border-radius:3px;padding:0 3px}
</style></head><body>
<div id="panel">
 <div id="screenbox"><img id="screen" alt="the instrument's screen" width="800" height="480"></div>
 <div id="menu"></div>
 <div id="controls">
  <fieldset id="g-common"><legend>Menus</legend></fieldset>
  <fieldset id="g-run"><legend>Run</legend></fieldset>
  <fieldset id="g-vertical"><legend>Vertical</legend></fieldset>
  <fieldset id="g-horizontal"><legend>Horizontal</legend></fieldset>
  <fieldset id="g-trigger"><legend>Trigger</legend></fieldset>
  <fieldset id="g-multi"><legend>Multipurpose</legend></fieldset>
 </div>
</div>
<div id="signals"></div>
<div id="tools"><span id="board" class="bad">looking for the simulated board&hellip;</span>
 <a id="shot" href="/screen.png?download=1" download="screen.png"><button type="button">Screenshot (PNG)</button></a>
 <select id="wavech"><option>CH1</option><option>CH2</option><option>MATH</option></select>
 <button type="button" id="wavecsv">Download CSV</button></div>
<div id="status"></div>
<div id="help">Keys: click = press and release; hold the mouse button for a long press. Knobs: click the left half
(&minus;) or right half (+), or turn the mouse wheel over them.<br>
Shortcuts: <kbd>F1</kbd>&ndash;<kbd>F8</kbd> menu keys F0&ndash;F7, <kbd>r</kbd> RUN/STOP, <kbd>s</kbd> SINGLE,
<kbd>a</kbd> AUTOSET, <kbd>1</kbd> CH1, <kbd>2</kbd> CH2, <kbd>m</kbd> MATH, <kbd>t</kbd> TRIG, <kbd>h</kbd> HORIZ,
<kbd>c</kbd> CURSOR, <kbd>e</kbd> MEASURE, <kbd>d</kbd> DISPLAY, <kbd>u</kbd> UTILITY, <kbd>f</kbd> FORCE_TRIG,
<kbd>5</kbd> TRIG 50%, <kbd>&uarr;</kbd>/<kbd>&darr;</kbd> multipurpose knob, <kbd>Enter</kbd> multipurpose push,
<kbd>[</kbd>/<kbd>]</kbd> time base, <kbd>-</kbd>/<kbd>=</kbd> CH1 volts/div, <kbd>,</kbd>/<kbd>.</kbd> trigger level.</div>
<script>
"use strict";
window.panelLog = [];
const statusBox = document.getElementById("status");
function post(path, fields) {
  const body = new URLSearchParams(fields).toString();
  return fetch(path, {method: "POST", headers: {"Content-Type": "application/x-www-form-urlencoded"}, body})
    .then(r => r.text().then(t => ({status: r.status, text: t.trim()})))
    .catch(e => ({status: 0, text: "error: " + e}))
    .then(r => { window.panelLog.push({path, fields, status: r.status, text: r.text});
                 statusBox.textContent = path + " " + body + " -> " + r.text;
                 statusBox.className = r.status === 200 ? "" : "bad"; return r; });
}
const LONG_PRESS_MS = 400;
function makeKey(name, label, cls) {
  const b = document.createElement("button");
  b.className = "key" + (cls ? " " + cls : ""); b.id = name; b.dataset.key = name; b.textContent = label || name;
  let timer = null, held = false;
  b.addEventListener("pointerdown", e => {
    if (e.button !== 0) return;
    timer = setTimeout(() => { timer = null; held = true; b.classList.add("held"); post("/key", {name, action: "press"}); },
                       LONG_PRESS_MS);
  });
  const up = () => {
    if (timer !== null) { clearTimeout(timer); timer = null; post("/key", {name, action: "click"}); }
    else if (held) { held = false; b.classList.remove("held"); post("/key", {name, action: "release"}); }
  };
  b.addEventListener("pointerup", up);
  b.addEventListener("pointerleave", () => { if (held || timer !== null) up(); });
  // Keyboard activation of a focused key (no pointer involved).
  b.addEventListener("click", e => { if (e.detail === 0) post("/key", {name, action: "click"}); });
  return b;
}
function turn(name, detents) {
  const k = document.getElementById(name);
  if (k) { k.classList.add("turned"); setTimeout(() => k.classList.remove("turned"), 150); }
  return post("/knob", {name, detents: (detents > 0 ? "+" : "") + detents});
}
function makeKnob(name, label, push) {
  const w = document.createElement("div"); w.className = "knobwrap";
  const k = document.createElement("div"); k.className = "knob"; k.id = name; k.dataset.knob = name;
  k.title = label + ": left half turns left, right half right; or the mouse wheel";
  k.addEventListener("click", e => { const r = k.getBoundingClientRect(); turn(name, e.clientX < r.left + r.width / 2 ? -1 : 1); });
  k.addEventListener("wheel", e => { e.preventDefault(); if (e.deltaY !== 0) turn(name, e.deltaY < 0 ? 1 : -1); }, {passive: false});
  const n = document.createElement("div"); n.className = "knobname"; n.textContent = label;
  w.append(k, n);
  if (push) w.append(makeKey(push, "push"));
  return w;
}
const menu = document.getElementById("menu");
// Each menu key at the screen row of its place beside the menu strip: F0
// (menu on/off) beside the title, F1 to F6 beside the six item places the
// pages are laid out for, F7 (the window switch, no menu item) under them.
// The rows are centres in screen pixels; the screen box has 8 pixels above it.
for (const [n, row] of [["F0",14],["F1",74],["F2",158],["F3",237],["F4",319],["F5",398],["F6",460],["F7",520]]) {
  const b = makeKey(n, n, "menu"); b.style.top = (8 + row - 20) + "px"; menu.append(b);
}
const group = id => document.getElementById(id);
for (const [n, l] of [["SAVE_RECALL","SAVE/RECALL"],["MEASURE"],["ACQ"],["UTILITY"],["CURSOR"],["DISPLAY"],
                      ["HELP"],["DEFAULT"],["PRINT"],["SPARE35","SPARE 35"],["SPARE36","SPARE 36"]])
  group("g-common").append(makeKey(n, l));
for (const [n, l] of [["AUTOSET"],["RUN_STOP","RUN/STOP"],["SINGLE"]]) group("g-run").append(makeKey(n, l));
group("g-multi").append(makeKnob("MULTI", "MULTI", "MULTI_PUSH"));
const v = group("g-vertical");
v.append(makeKnob("CH1_POS", "CH1 position", "CH1_POS_PUSH"), makeKnob("CH2_POS", "CH2 position", "CH2_POS_PUSH"),
         makeKey("CH1"), makeKey("MATH"), makeKey("CH2"),
         makeKnob("CH1_VOLT", "CH1 volts/div"), makeKnob("CH2_VOLT", "CH2 volts/div"));
group("g-horizontal").append(makeKnob("HORIZ_POS", "position", "HORIZ_POS_PUSH"), makeKey("HORIZ"),
                             makeKnob("TIMEBASE", "time/div", "TIMEBASE_PUSH"));
group("g-trigger").append(makeKnob("TRIG_LEVEL", "level", "TRIG_LEVEL_PUSH"), makeKey("TRIG", "TRIG MENU"),
                          makeKey("TRIG_50P", "SET 50%"), makeKey("FORCE_TRIG", "FORCE"),
                          makeKey("PROBE_CHECK", "PROBE CHECK"));

// Signal sources of the simulated board.
const signals = document.getElementById("signals");
function parseReport(text) {
  const out = {};
  for (const w of text.replace(/^ok\s*/, "").split(/\s+/)) { const i = w.indexOf("="); if (i > 0) out[w.slice(0, i)] = w.slice(i + 1); }
  return out;
}
for (const ch of ["1", "2"]) {
  const f = document.createElement("fieldset"); f.id = "signal" + ch;
  f.innerHTML = `<legend>CH${ch} input signal</legend>
   <select name="shape">${["sine","square","triangle","pulse","dc","noise","ntsc","pal"].map(s => `<option>${s}</option>`).join("")}</select>
   <label>freq Hz <input name="freq"></label><label>amp V <input name="amp"></label>
   <label>offset V <input name="offset"></label><button type="button">set</button>`;
  const fill = text => { const r = parseReport(text); for (const el of f.querySelectorAll("[name]")) if (r[el.name] !== undefined) el.value = r[el.name]; };
  f.querySelector("button").addEventListener("click", () => {
    const fields = {ch};
    for (const el of f.querySelectorAll("[name]")) if (el.value !== "") fields[el.name] = el.value;
    post("/signal", fields).then(r => { if (r.status === 200) fill(r.text); });
  });
  fetch("/signal?ch=" + ch).then(r => r.ok ? r.text() : "").then(fill).catch(() => {});
  signals.append(f);
}

// Removable media of the simulated board.
const media = document.createElement("fieldset"); media.id = "media";
media.innerHTML = `<legend>Media</legend><label><input type="checkbox" name="usb"> USB disk</label>
 <label><input type="checkbox" name="sd"> SD card</label>`;
const fillMedia = text => { const r = parseReport(text);
  for (const el of media.querySelectorAll("input")) if (r[el.name] !== undefined) el.checked = r[el.name] === "in"; };
for (const el of media.querySelectorAll("input"))
  el.addEventListener("change", () => post("/media", {medium: el.name, state: el.checked ? "in" : "out"})
    .then(r => { if (r.status === 200) fillMedia(r.text); }));
fetch("/media").then(r => r.ok ? r.text() : "").then(fillMedia).catch(() => {});
signals.append(media);

// Keyboard shortcuts.
const shortcuts = {r:"RUN_STOP", s:"SINGLE", a:"AUTOSET", "1":"CH1", "2":"CH2", m:"MATH", t:"TRIG", h:"HORIZ",
                   c:"CURSOR", e:"MEASURE", d:"DISPLAY", u:"UTILITY", f:"FORCE_TRIG", "5":"TRIG_50P", Enter:"MULTI_PUSH"};
const knobKeys = {ArrowUp:["MULTI",1], ArrowDown:["MULTI",-1], "[":["TIMEBASE",-1], "]":["TIMEBASE",1],
                  "-":["CH1_VOLT",-1], "=":["CH1_VOLT",1], ",":["TRIG_LEVEL",-1], ".":["TRIG_LEVEL",1]};
document.addEventListener("keydown", e => {
  if (e.target.tagName === "INPUT" || e.target.tagName === "SELECT" || e.ctrlKey || e.altKey || e.metaKey) return;
  const fk = /^F([1-8])$/.exec(e.key);
  let handled = true;
  if (fk) post("/key", {name: "F" + (fk[1] - 1), action: "click"});
  else if (e.key === "Enter" && e.target.tagName === "BUTTON") handled = false;
  else if (shortcuts[e.key]) post("/key", {name: shortcuts[e.key], action: "click"});
  else if (knobKeys[e.key]) turn(...knobKeys[e.key]);
  else handled = false;
  if (handled) e.preventDefault();
});

// The live screen: each request waits at the server for a picture newer than
// the one shown, so every change of the screen is shown and none twice.
const screen = document.getElementById("screen");
window.screenFrames = 0;
let screenSeq = -1, shownUrl = null;
screen.addEventListener("load", () => { ++window.screenFrames; nextFrame(0); });
screen.addEventListener("error", () => nextFrame(500));
function nextFrame(delay) {
  setTimeout(() => {
    fetch("/screen.png?after=" + Math.max(screenSeq, 0), {cache: "no-store"})
      .then(r => {
        if (!r.ok) throw new Error("no picture");
        const seq = Number(r.headers.get("X-Screen-Seq"));
        return r.blob().then(b => ({seq, b}));
      })
      .then(({seq, b}) => {
        // The same picture after the server's wait: nothing new to show.
        if (seq === screenSeq) return nextFrame(0);
        screenSeq = seq;
        const url = URL.createObjectURL(b);
        if (shownUrl) URL.revokeObjectURL(shownUrl);
        shownUrl = url;
        screen.src = url;
      })
      .catch(() => nextFrame(500));
  }, delay);
}
nextFrame(0);

// Whether the board answers and whether the PC holds the panel, once a second:
// while the board is down the page says so instead of showing a stale picture.
const boardBox = document.getElementById("board");
window.boardState = "unknown";
function showBoard(state, text) {
  window.boardState = state;
  boardBox.textContent = text;
  boardBox.className = state === "down" ? "bad" : state === "locked" ? "locked" : "";
  screen.classList.toggle("down", state === "down");
}
function pollBoard() {
  fetch("/status", {cache: "no-store"}).then(r => r.text().then(t => ({ok: r.ok, t: t.trim()})))
    .then(({ok, t}) => {
      if (!ok) showBoard("down", "the simulated board is not reachable (is the firmware running?)");
      else if (/lock=1/.test(t)) showBoard("locked", "board up; the panel is locked by the PC");
      else showBoard("up", "board up; panel free");
    })
    .catch(() => showBoard("down", "the page's server is not reachable"))
    .then(() => setTimeout(pollBoard, 1000));
}
pollBoard();

// A channel as CSV over the instrument's PC link.
document.getElementById("wavecsv").addEventListener("click", () => {
  const ch = document.getElementById("wavech").value;
  fetch("/wave.csv?ch=" + ch, {cache: "no-store"}).then(r => r.text().then(t => ({ok: r.ok, t})))
    .then(({ok, t}) => {
      statusBox.className = ok ? "" : "bad";
      if (!ok) { statusBox.textContent = "CSV of " + ch + ": " + t.trim(); return; }
      const a = document.createElement("a");
      a.href = URL.createObjectURL(new Blob([t], {type: "text/csv"}));
      a.download = ch + ".csv"; document.body.append(a); a.click(); a.remove();
      statusBox.textContent = "CSV of " + ch + ": " + (t.split("\n").length - 2) + " samples";
    });
});
</script></body></html>
)PAGE";

}  // namespace

// The view points at the constant itself, which lasts as long as the program, so callers may keep
// it without copying and must not free it. Nothing ever writes to the text, so several server
// threads can read it at once without a lock.
std::string_view web_panel_page() { return kPage; }

}  // namespace host
