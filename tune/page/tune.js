// The page of flimmers tune: one frame of the video in the chosen view, its neighbours, the six
// settings and two toggles, and the repair timeline. Every picture comes from /frame.png; a new
// picture replaces the old one only once it has arrived, and a setting moved is asked for after a
// pause of settleMs, so that the picture never blanks while a slider moves.
"use strict";

const settleMs = 150;
const timelinePollMs = 400;
const settingsPostMs = 400;
const keptPictures = 32;

const $ = (id) => document.getElementById(id);

const state = {
  info: null,
  n: 0,
  view: "output",
  zoom: 0, // 0: fit the stage
  pan: { x: 0, y: 0 },
  wipe: 0.5,
  slots: [null, null], // two sets of settings, each [T, B, W, C, M, S, D]
  slot: 0,
  ioFlipped: false,
  shown: null, // { n, view, config, pictures: [{ view, bitmap, data }], preroll, changed }
  timeline: null,
};

// --- Pictures -------------------------------------------------------------------------------

const pictures = new Map(); // "n|view|config" ("n|input": the same for every config) -> Promise of { bitmap, preroll, changed }

function configText(config) {
  return config.join(",");
}

function picture(n, view, config) {
  // The input does not depend on the settings: kept once a frame, whatever the settings asked with.
  const key = view === "input" ? `${n}|input` : `${n}|${view}|${configText(config)}`;
  if (pictures.has(key)) {
    const kept = pictures.get(key);
    pictures.delete(key);
    pictures.set(key, kept);
    return kept;
  }
  const url = `frame.png?n=${n}&view=${view}&config=${configText(config)}`;
  const loaded = fetch(url, { credentials: "same-origin" }).then(async (response) => {
    if (!response.ok) throw new Error(`${url}: ${response.status} ${await response.text()}`);
    const bitmap = await createImageBitmap(await response.blob());
    return {
      bitmap,
      preroll: Number(response.headers.get("X-Flimmers-Preroll")),
      changed: Number(response.headers.get("X-Flimmers-Changed")),
    };
  });
  loaded.catch(() => pictures.delete(key));
  pictures.set(key, loaded);
  while (pictures.size > keptPictures) pictures.delete(pictures.keys().next().value);
  return loaded;
}

// The pixels of a bitmap, read once when the pointer first asks for them.
function pixelsOf(entry) {
  if (!entry.data) {
    const canvas = document.createElement("canvas");
    canvas.width = entry.bitmap.width;
    canvas.height = entry.bitmap.height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    context.drawImage(entry.bitmap, 0, 0);
    entry.data = context.getImageData(0, 0, canvas.width, canvas.height);
  }
  return entry.data;
}

// --- What is shown --------------------------------------------------------------------------

function activeConfig() {
  return state.slots[state.slot].slice();
}

// The views the frame needs, after the A/B flip of input and output.
function viewsWanted() {
  if (state.view === "side" || state.view === "wipe") return ["input", "output"];
  let view = $("debug").checked && state.view === "output" ? "debug" : state.view;
  if ($("ab-mode").value === "io" && state.ioFlipped) {
    if (view === "input") view = "output";
    else if (view === "output" || view === "debug") view = "input";
  }
  return [view];
}

let wanted = 0; // the number of the latest update asked for
let inFlight = false;
let again = false;

async function update() {
  if (inFlight) {
    again = true;
    return;
  }
  inFlight = true;
  const ticket = ++wanted;
  const n = state.n;
  const config = activeConfig();
  const views = viewsWanted();
  $("busy").hidden = false;
  $("view").dataset.state = "loading";
  try {
    const loaded = await Promise.all(views.map((view) => picture(n, view, config)));
    if (ticket === wanted) {
      const output = views.length > 1 ? await picture(n, "output", config) : loaded[0];
      state.shown = {
        n,
        view: state.view,
        config,
        pictures: loaded.map((entry, i) => ({ view: views[i], entry })),
        preroll: output.preroll,
        changed: output.changed,
      };
      draw();
      showFacts();
      loadStrip(n);
    }
  } catch (error) {
    $("timeline-state").textContent = String(error.message);
  } finally {
    inFlight = false;
    $("busy").hidden = true;
    if (again) {
      again = false;
      update();
    } else {
      $("view").dataset.state = "idle";
    }
  }
}

let settleTimer = 0;
function updateSoon() {
  clearTimeout(settleTimer);
  settleTimer = setTimeout(update, settleMs);
}

function showFacts() {
  const shown = state.shown;
  const canvas = $("view");
  canvas.dataset.frame = shown.n;
  canvas.dataset.view = shown.pictures.map((p) => p.view).join("+");
  canvas.dataset.config = configText(shown.config);
  $("preroll").textContent = shown.preroll > 0 || shown.view !== "input"
    ? `preroll ${shown.preroll} frames fed before frame ${shown.n}` : "";
  $("changed").textContent = `${shown.changed} pixels changed by the filter in this frame`;
}

function loadStrip(n) {
  const last = state.info.frames - 1;
  for (const [id, m] of [["strip-prev", n - 1], ["strip-this", n], ["strip-next", n + 1]]) {
    const canvas = $(id);
    const caption = $(`${id}-n`);
    if (m < 0 || m > last) {
      canvas.getContext("2d").clearRect(0, 0, canvas.width, canvas.height);
      caption.textContent = "";
      continue;
    }
    picture(m, "input", activeConfig()).then((entry) => {
      if (state.n !== n) return;
      canvas.width = entry.bitmap.width;
      canvas.height = entry.bitmap.height;
      canvas.getContext("2d").drawImage(entry.bitmap, 0, 0);
      caption.textContent = String(m);
    }, () => {});
  }
}

// --- Drawing, zoom, pan, pixel values -------------------------------------------------------

function layout() {
  const shown = state.shown;
  const stage = $("stage");
  const w = state.info.width * (shown && shown.view === "side" ? 2 : 1);
  const h = state.info.height;
  const scale = state.zoom === 0 ? Math.min(stage.clientWidth / w, stage.clientHeight / h) : state.zoom;
  const x = state.zoom === 0 ? (stage.clientWidth - w * scale) / 2 : state.pan.x;
  const y = state.zoom === 0 ? (stage.clientHeight - h * scale) / 2 : state.pan.y;
  return { scale, x, y };
}

function draw() {
  const shown = state.shown;
  if (!shown) return;
  const canvas = $("view");
  const stage = $("stage");
  canvas.width = stage.clientWidth;
  canvas.height = stage.clientHeight;
  const context = canvas.getContext("2d");
  context.imageSmoothingEnabled = false;
  context.fillStyle = "#111";
  context.fillRect(0, 0, canvas.width, canvas.height);
  const { scale, x, y } = layout();
  const w = state.info.width;
  const h = state.info.height;
  const [first, second] = shown.pictures.map((p) => p.entry.bitmap);
  context.setTransform(scale, 0, 0, scale, x, y);
  if (shown.view === "side") {
    context.drawImage(first, 0, 0);
    context.drawImage(second, w, 0);
  } else if (shown.view === "wipe") {
    context.drawImage(second, 0, 0);
    const cut = Math.round(w * state.wipe);
    context.drawImage(first, 0, 0, cut, h, 0, 0, cut, h);
    context.setTransform(1, 0, 0, 1, 0, 0);
    context.fillStyle = "#ff0";
    context.fillRect(Math.round(x + cut * scale), Math.round(y), 1, Math.round(h * scale));
  } else {
    context.drawImage(first, 0, 0);
  }
  context.setTransform(1, 0, 0, 1, 0, 0);
}

function showPixel(event) {
  const shown = state.shown;
  if (!shown) return;
  const rect = $("stage").getBoundingClientRect();
  const { scale, x, y } = layout();
  let px = Math.floor((event.clientX - rect.left - x) / scale);
  const py = Math.floor((event.clientY - rect.top - y) / scale);
  if (shown.view === "wipe") {
    state.wipe = Math.min(1, Math.max(0, px / state.info.width));
    draw();
  }
  if (shown.view === "side" && px >= state.info.width) px -= state.info.width;
  if (px < 0 || py < 0 || px >= state.info.width || py >= state.info.height) {
    $("pixel").textContent = "";
    return;
  }
  const lines = [`x ${px}  y ${py}`];
  for (const { view, entry } of shown.pictures) {
    const data = pixelsOf(entry).data;
    const at = (py * state.info.width + px) * 4;
    lines.push(`${view.padEnd(6)} R ${data[at]}  G ${data[at + 1]}  B ${data[at + 2]}`);
  }
  $("pixel").textContent = lines.join("\n");
}

function setZoom(zoom) {
  const stage = $("stage");
  const before = layout();
  // Keep the picture's point at the stage's centre where it is.
  const cx = (stage.clientWidth / 2 - before.x) / before.scale;
  const cy = (stage.clientHeight / 2 - before.y) / before.scale;
  state.zoom = zoom;
  if (zoom > 0) state.pan = { x: stage.clientWidth / 2 - cx * zoom, y: stage.clientHeight / 2 - cy * zoom };
  draw();
}

function installPan() {
  const stage = $("stage");
  let drag = null;
  stage.addEventListener("pointerdown", (event) => {
    if (state.zoom === 0) return;
    drag = { x: event.clientX - state.pan.x, y: event.clientY - state.pan.y };
    stage.setPointerCapture(event.pointerId);
  });
  stage.addEventListener("pointermove", (event) => {
    if (drag) {
      state.pan = { x: event.clientX - drag.x, y: event.clientY - drag.y };
      draw();
    }
    showPixel(event);
  });
  stage.addEventListener("pointerup", () => { drag = null; });
  window.addEventListener("resize", draw);
}

// --- Frames ---------------------------------------------------------------------------------

function goTo(n) {
  const last = state.info.frames - 1;
  state.n = Math.max(0, Math.min(last, Math.round(n)));
  $("frame-number").value = state.n;
  $("frame-slider").value = state.n;
  drawTimeline();
  update();
}

function repairFrom(step) {
  const counts = state.timeline ? state.timeline.counts : [];
  for (let m = state.n + step; m >= 0 && m < counts.length; m += step) {
    if (counts[m] > 0) return goTo(m);
    if (counts[m] === null) break;
  }
  $("timeline-state").textContent = step > 0
    ? "no later frame with changes known yet" : "no earlier frame with changes known yet";
}

function installFrameControls() {
  const last = state.info.frames - 1;
  $("frame-slider").max = last;
  $("frame-number").max = last;
  $("frame-count").textContent = `of ${last}`;
  $("frame-slider").addEventListener("input", (e) => goTo(Number(e.target.value)));
  $("frame-number").addEventListener("change", (e) => goTo(Number(e.target.value)));
  const steps = { back10: -10, back1: -1, fwd1: 1, fwd10: 10 };
  for (const [id, step] of Object.entries(steps)) $(id).addEventListener("click", () => goTo(state.n + step));
  $("home").addEventListener("click", () => goTo(0));
  $("end").addEventListener("click", () => goTo(last));
  $("fwd-repair").addEventListener("click", () => repairFrom(1));
  $("back-repair").addEventListener("click", () => repairFrom(-1));
  document.addEventListener("keydown", (event) => {
    const typing = event.target instanceof HTMLInputElement && event.target.type !== "radio" &&
      event.target.type !== "checkbox";
    if (typing || event.target instanceof HTMLSelectElement) return;
    const step = event.shiftKey ? 10 : 1;
    const keys = {
      ArrowLeft: () => goTo(state.n - step),
      ArrowRight: () => goTo(state.n + step),
      Home: () => goTo(0),
      End: () => goTo(last),
      x: flip,
      X: flip,
    };
    if (keys[event.key]) {
      event.preventDefault();
      keys[event.key]();
    }
  });
}

// --- Settings and A/B -----------------------------------------------------------------------

let postTimer = 0;
function settingsChanged() {
  const config = activeConfig();
  $("config-line").textContent = `Config(${configText(config)})`;
  clearTimeout(postTimer);
  postTimer = setTimeout(() => {
    fetch(`settings?config=${configText(config)}`, { method: "POST", credentials: "same-origin" })
      .then(() => pollTimeline());
  }, settingsPostMs);
  updateSoon();
}

function showSlot() {
  const config = state.slots[state.slot];
  state.info.settings.forEach((setting, i) => {
    $(`range-${setting.name}`).value = config[i];
    $(`number-${setting.name}`).value = config[i];
  });
  $("denoise").checked = config[6] === 1;
  $("slot").textContent = state.slot === 0 ? "A" : "B";
  $("ab-state").textContent = $("ab-mode").value === "io"
    ? (state.ioFlipped ? "showing input for output" : "") : `set ${state.slot === 0 ? "A" : "B"}`;
}

function flip() {
  if ($("ab-mode").value === "io") {
    state.ioFlipped = !state.ioFlipped;
    showSlot();
    update();
    return;
  }
  state.slot = 1 - state.slot;
  showSlot();
  settingsChanged();
  clearTimeout(settleTimer);
  update();
}

function installSettings() {
  const numbers = $("numbers");
  state.info.settings.forEach((setting, i) => {
    const row = document.createElement("div");
    row.className = "setting";
    const label = document.createElement("label");
    label.textContent = `${setting.label} (${setting.minimum} to ${setting.maximum}, default ${setting.default})`;
    const range = document.createElement("input");
    range.type = "range";
    const number = document.createElement("input");
    number.type = "number";
    for (const input of [range, number]) {
      input.min = setting.minimum;
      input.max = setting.maximum;
      input.step = 1;
    }
    range.id = `range-${setting.name}`;
    number.id = `number-${setting.name}`;
    const set = (value) => {
      const v = Math.max(setting.minimum, Math.min(setting.maximum, Math.round(Number(value))));
      if (Number.isNaN(v)) return;
      state.slots[state.slot][i] = v;
      range.value = v;
      number.value = v;
      settingsChanged();
    };
    range.addEventListener("input", () => set(range.value));
    number.addEventListener("change", () => set(number.value));
    row.append(label, range, number);
    numbers.append(row);
  });
  $("denoise").addEventListener("change", (e) => {
    state.slots[state.slot][6] = e.target.checked ? 1 : 0;
    settingsChanged();
  });
  $("debug").addEventListener("change", update);
  $("copy-slot").addEventListener("click", () => {
    state.slots[1 - state.slot] = state.slots[state.slot].slice();
  });
  $("ab-mode").addEventListener("change", () => {
    state.ioFlipped = false;
    showSlot();
    update();
  });
  $("flip").addEventListener("click", flip);
  for (const radio of document.querySelectorAll("input[name=view]")) {
    radio.addEventListener("change", () => {
      state.view = radio.value;
      update();
    });
  }
  for (const radio of document.querySelectorAll("input[name=zoom]")) {
    radio.addEventListener("change", () => setZoom(Number(radio.value)));
  }
  showSlot();
  $("config-line").textContent = `Config(${configText(activeConfig())})`;
}

// --- Timeline -------------------------------------------------------------------------------

let pollTimer = 0;
async function pollTimeline() {
  clearTimeout(pollTimer);
  const response = await fetch("timeline", { credentials: "same-origin" });
  if (!response.ok) return;
  state.timeline = await response.json();
  drawTimeline();
  const t = state.timeline;
  const complete = t.known === state.info.frames;
  const repaired = t.counts.filter((c) => c > 0).length;
  $("timeline-state").textContent = t.failure
    ? `timeline stopped: ${t.failure}`
    : `timeline for Config(${t.config}): ${t.known} of ${state.info.frames} frames` +
      (complete ? `, ${repaired} changed` : "");
  if (!complete && !t.failure) pollTimer = setTimeout(pollTimeline, timelinePollMs);
}

function drawTimeline() {
  const canvas = $("timeline");
  canvas.width = canvas.clientWidth;
  const context = canvas.getContext("2d");
  context.fillStyle = "#111";
  context.fillRect(0, 0, canvas.width, canvas.height);
  const frames = state.info.frames;
  const barWidth = canvas.width / frames;
  if (state.timeline) {
    const counts = state.timeline.counts;
    const most = Math.max(1, ...counts.filter((c) => c !== null));
    context.fillStyle = "#4caf50";
    counts.forEach((count, m) => {
      if (count === null || count === 0) return;
      const height = Math.max(1, Math.sqrt(count / most) * canvas.height);
      context.fillRect(m * barWidth, canvas.height - height, Math.max(1, barWidth), height);
    });
  }
  context.fillStyle = "#f44";
  context.fillRect(Math.floor((state.n + 0.5) * barWidth), 0, 1, canvas.height);
}

function installTimeline() {
  $("timeline").addEventListener("click", (event) => {
    const rect = event.target.getBoundingClientRect();
    goTo(Math.floor((event.clientX - rect.left) / rect.width * state.info.frames));
  });
  window.addEventListener("resize", drawTimeline);
}

// --- For scripts: what is shown, as the test and the screenshot read it ---------------------

window.flimmersTune = {
  goTo,
  // The RGB bytes of the picture of `view` shown now, in base64, or null.
  shownPixels(view) {
    const shown = state.shown;
    const found = shown && shown.pictures.find((p) => p.view === view);
    if (!found) return null;
    const data = pixelsOf(found.entry).data;
    let text = "";
    for (let i = 0; i < data.length; i += 4) {
      text += String.fromCharCode(data[i], data[i + 1], data[i + 2]);
    }
    return btoa(text);
  },
};

// --- Start ----------------------------------------------------------------------------------

async function start() {
  const response = await fetch("info", { credentials: "same-origin" });
  state.info = await response.json();
  // The token now lives in the cookie: keep it out of the address bar and the history.
  history.replaceState(null, "", "/");
  const config = state.info.config.split(",").map(Number);
  state.slots = [config, config.slice()];
  $("input-name").textContent = state.info.input;
  $("size").textContent = `${state.info.width}x${state.info.height}, ${state.info.frames} frames, ` +
    `${(state.info.rate[0] / state.info.rate[1]).toFixed(3)} fps`;
  installSettings();
  installFrameControls();
  installPan();
  installTimeline();
  $("done").addEventListener("click", async () => {
    await fetch("done", { method: "POST", credentials: "same-origin" });
    document.body.textContent = "Done: the command line for these settings is in the terminal.";
  });
  goTo(0);
  pollTimeline();
}

start();
