// The replay of one recorded round. The trace holds, per executed
// instruction, the program, its pc, its process count and the words it wrote,
// each as the XOR of the word before and after the write; so the same XOR
// applied again undoes the write, and the page moves backwards as cheaply as
// forwards. The core is rebuilt from the writes alone.
"use strict";

(function () {
  const battle = JSON.parse(document.getElementById("battle").textContent);
  const coreSize = battle.coreSize;
  const columns = battle.columns;
  const rows = Math.ceil(coreSize / columns);
  const programCount = battle.programs.length;
  // The instruction word's bit layout and the high half of the word of a
  // cleared core (DAT.F $0, $0), which the build writes in from
  // common/instruction.h.
  const LAYOUT = @WORD_LAYOUT@;
  const EMPTY_HIGH = LAYOUT.emptyHigh;
  const FIELD_MASK = 2 ** LAYOUT.fieldBits - 1;
  const A_LOW_BITS = 32 - LAYOUT.aLowShift;  // the A-field's bits in the low half
  const A_HIGH_MASK = 2 ** (LAYOUT.fieldBits - A_LOW_BITS) - 1;

  // ---- The trace -------------------------------------------------------

  function decodeBase64(text) {
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  const bytes = decodeBase64(document.getElementById("trace").textContent);
  let position = 0;
  // Unsigned LEB128; values up to 2^53 are exact.
  function varint() {
    let value = 0;
    let scale = 1;
    for (;;) {
      const b = bytes[position++];
      value += (b & 0x7f) * scale;
      if ((b & 0x80) === 0) {
        return value;
      }
      scale *= 128;
    }
  }
  function signed() {
    const raw = varint();
    return raw % 2 === 1 ? -(raw + 1) / 2 : raw / 2;
  }

  // The core after loading: words, the program that last wrote each (0 for
  // nobody, else queue index + 1) and the step after which it did.
  const low = new Uint32Array(coreSize);
  const high = new Uint32Array(coreSize).fill(EMPTY_HIGH);
  const writer = new Uint8Array(coreSize);
  const writtenAt = new Int32Array(coreSize);

  const loadCount = varint();
  for (let i = 0; i < loadCount; i++) {
    const address = varint();
    low[address] = varint();
    high[address] = varint();
    writer[address] = varint() + 1;
  }

  const steps = varint();
  const stepProgram = new Uint8Array(steps);
  const stepPc = new Uint32Array(steps);
  const firstWrite = new Uint32Array(steps + 1);
  // Process counts after s steps, per program.
  const processes = [];
  for (let p = 0; p < programCount; p++) {
    processes.push(new Uint32Array(steps + 1).fill(1));
  }
  // Every write takes at least three bytes.
  const writeCapacity = Math.floor(bytes.length / 3) + 1;
  const writeAddress = new Uint32Array(writeCapacity);
  const writeLow = new Uint32Array(writeCapacity);
  const writeHigh = new Uint32Array(writeCapacity);
  const previousWriter = new Uint8Array(writeCapacity);
  const previousTime = new Int32Array(writeCapacity);

  {
    const lastPc = battle.programs.map((program) => program.start - 1);
    const counts = new Array(programCount).fill(1);
    const owner = writer.slice();
    const time = writtenAt.slice();
    let writes = 0;
    for (let s = 0; s < steps; s++) {
      const flags = bytes[position++];
      const program = flags & 1;
      let pc = lastPc[program] + 1;
      if ((flags & 0x40) === 0) {
        pc += signed();
      }
      const change = (flags >> 4) & 3;
      if (change === 1) {
        counts[program]++;
      } else if (change === 2) {
        counts[program]--;
      } else if (change === 3) {
        counts[program] = varint();
      }
      for (let p = 0; p < programCount; p++) {
        processes[p][s + 1] = counts[p];
      }
      stepProgram[s] = program;
      stepPc[s] = pc;
      firstWrite[s] = writes;
      const writeCount = (flags >> 1) & 7;
      for (let w = 0; w < writeCount; w++) {
        const address = pc + signed();
        writeAddress[writes] = address;
        writeLow[writes] = varint();
        writeHigh[writes] = varint();
        previousWriter[writes] = owner[address];
        previousTime[writes] = time[address];
        owner[address] = program + 1;
        time[address] = s + 1;
        writes++;
      }
      lastPc[program] = pc;
    }
    firstWrite[steps] = writes;
  }

  // ---- Moving through the round ----------------------------------------

  let now = 0;  // steps applied to the core

  function applyStep(s) {
    const program = stepProgram[s] + 1;
    for (let w = firstWrite[s]; w < firstWrite[s + 1]; w++) {
      const address = writeAddress[w];
      low[address] ^= writeLow[w];
      high[address] ^= writeHigh[w];
      writer[address] = program;
      writtenAt[address] = s + 1;
    }
  }

  function undoStep(s) {
    for (let w = firstWrite[s + 1] - 1; w >= firstWrite[s]; w--) {
      const address = writeAddress[w];
      low[address] ^= writeLow[w];
      high[address] ^= writeHigh[w];
      writer[address] = previousWriter[w];
      writtenAt[address] = previousTime[w];
    }
  }

  function seek(target) {
    target = Math.max(0, Math.min(steps, Math.floor(target)));
    while (now < target) {
      applyStep(now++);
    }
    while (now > target) {
      undoStep(--now);
    }
  }

  // ---- The text form of a word, as the viewer prints it ---------------

  // A round by the '94 rules may hold their four further opcodes and three
  // further modes; under the '88-style rules those are no instructions.
  const RULES_94 = battle.rules === "94";
  const MNEMONICS = @OPCODE_NAMES@;
  const MODIFIERS = [".??", ".A ", ".B ", ".AB", ".BA", ".F ", ".X ", ".I "];
  const MODES = @MODE_SYMBOLS@;

  function displayValue(field) {
    return field > Math.floor(coreSize / 2) ? field - coreSize : field;
  }

  function instructionText(lowHalf, highHalf) {
    const opcode = highHalf >>> LAYOUT.opcodeShift;
    const modifier = (highHalf >>> LAYOUT.modifierShift) & LAYOUT.threeBitMask;
    const aMode = (highHalf >>> LAYOUT.aModeShift) & LAYOUT.threeBitMask;
    const bMode = (highHalf >>> LAYOUT.bModeShift) & LAYOUT.threeBitMask;
    const aField = (lowHalf >>> LAYOUT.aLowShift) + (highHalf & A_HIGH_MASK) * 2 ** A_LOW_BITS;
    const bField = lowHalf & FIELD_MASK;
    const width = battle.fieldWidth;
    return "   " + (opcode < MNEMONICS.length ? MNEMONICS[opcode] : "???") + MODIFIERS[modifier] + "  " +
      (aMode < MODES.length ? MODES[aMode] : "?") + " " + String(displayValue(aField)).padStart(width) + ", " +
      (bMode < MODES.length ? MODES[bMode] : "?") + " " + String(displayValue(bField)).padStart(width);
  }

  // FNV-1a over the low and high halves of every word, in address order.
  function checksum() {
    let hash = 2166136261;
    for (let a = 0; a < coreSize; a++) {
      hash = Math.imul(hash ^ low[a], 16777619) >>> 0;
      hash = Math.imul(hash ^ high[a], 16777619) >>> 0;
    }
    return hash;
  }

  // ---- Drawing ----------------------------------------------------------

  const map = document.getElementById("map");
  const cellSize = Math.max(1, Math.min(8, Math.floor(800 / columns)));
  map.width = columns * cellSize;
  map.height = rows * cellSize;
  const mapContext = map.getContext("2d");
  const cells = document.createElement("canvas");
  cells.width = columns;
  cells.height = rows;
  const cellsContext = cells.getContext("2d");
  const image = cellsContext.createImageData(columns, rows);
  const background = battle.background;
  const mark = battle.mark;
  const colours = battle.programs.map((program) => program.colour);

  function mix(from, to, share) {
    return Math.round(from + (to - from) * share);
  }

  // Shows the executing cells of the last few steps, brightest the latest.
  const TRAIL = 48;

  function drawMap(trail) {
    const pixels = image.data;
    for (let a = 0; a < coreSize; a++) {
      const i = a * 4;
      const who = writer[a];
      if (who === 0) {
        pixels[i] = background[0];
        pixels[i + 1] = background[1];
        pixels[i + 2] = background[2];
      } else {
        const age = Math.max(0, now - writtenAt[a]);
        const share = 1 - (1 - battle.fadeFloor) * Math.min(1, age / battle.fadeSteps);
        const colour = colours[who - 1];
        pixels[i] = mix(background[0], colour[0], share);
        pixels[i + 1] = mix(background[1], colour[1], share);
        pixels[i + 2] = mix(background[2], colour[2], share);
      }
      pixels[i + 3] = 255;
    }
    for (let s = Math.max(0, now - trail); s < now; s++) {
      const i = stepPc[s] * 4;
      const share = 0.45 + 0.55 * (s - (now - trail) + 1) / trail;
      for (let c = 0; c < 3; c++) {
        pixels[i + c] = mix(pixels[i + c], mark[c], share);
      }
    }
    cellsContext.putImageData(image, 0, 0);
    mapContext.imageSmoothingEnabled = false;
    mapContext.drawImage(cells, 0, 0, map.width, map.height);
    if (cellSize >= 4) {
      mapContext.strokeStyle = "rgb(" + mark.join(",") + ")";
      mapContext.lineWidth = 1;
      for (const program of battle.programs) {
        const x = (program.start % columns) * cellSize;
        const y = Math.floor(program.start / columns) * cellSize;
        mapContext.strokeRect(x + 0.5, y + 0.5, cellSize - 1, cellSize - 1);
      }
    }
  }

  const chart = document.getElementById("chart");
  const chartContext = chart.getContext("2d");
  const chartImage = document.createElement("canvas");
  chartImage.width = chart.width;
  chartImage.height = chart.height;

  // The process counts over the whole round, drawn once: per pixel column
  // the largest count of the steps it covers.
  function drawChartImage() {
    const context = chartImage.getContext("2d");
    const width = chart.width;
    const height = chart.height;
    const top = 8;
    let largest = 1;
    for (const counts of processes) {
      for (let s = 0; s <= steps; s++) {
        largest = Math.max(largest, counts[s]);
      }
    }
    context.fillStyle = "#9a9ea8";
    context.font = "10px sans-serif";
    context.fillText(String(largest), 2, 10);
    for (let p = 0; p < programCount; p++) {
      context.strokeStyle = "rgb(" + colours[p].join(",") + ")";
      context.lineWidth = 1.5;
      context.beginPath();
      for (let x = 0; x < width; x++) {
        const from = Math.floor(x * (steps + 1) / width);
        const to = Math.max(from + 1, Math.floor((x + 1) * (steps + 1) / width));
        let value = 0;
        for (let s = from; s < to && s <= steps; s++) {
          value = Math.max(value, processes[p][s]);
        }
        const y = height - 2 - (height - 2 - top) * value / largest;
        if (x === 0) {
          context.moveTo(x, y);
        } else {
          context.lineTo(x, y);
        }
      }
      context.stroke();
    }
  }

  function drawChart() {
    chartContext.clearRect(0, 0, chart.width, chart.height);
    chartContext.drawImage(chartImage, 0, 0);
    const x = steps === 0 ? 0 : Math.round(now / steps * (chart.width - 1)) + 0.5;
    chartContext.strokeStyle = "rgba(255,255,255,0.6)";
    chartContext.beginPath();
    chartContext.moveTo(x, 0);
    chartContext.lineTo(x, chart.height);
    chartContext.stroke();
  }

  // ---- The panel and the controls ----------------------------------------

  const cycleText = document.getElementById("cycle");
  const scrub = document.getElementById("scrub");
  const playButton = document.getElementById("play");
  const speed = document.getElementById("speed");
  const outcomeBox = document.getElementById("outcome-box");
  const countCells = [];

  document.title = battle.title + " - Zunwatch";
  document.getElementById("title").textContent = battle.title;
  document.getElementById("subtitle").textContent =
    "Core of " + coreSize + " words, " + steps + " instructions executed";
  document.getElementById("steps").textContent = String(steps);
  scrub.max = String(steps);
  {
    const body = document.querySelector("#programs tbody");
    battle.programs.forEach((program, p) => {
      const row = body.insertRow();
      const swatch = document.createElement("span");
      swatch.className = "swatch";
      swatch.style.background = "rgb(" + program.colour.join(",") + ")";
      row.insertCell().appendChild(swatch);
      const name = row.insertCell();
      name.textContent = "#" + (p + 1) + " " + program.name;
      name.title = "Loaded at " + program.load + ", starts at " + program.start + ", " + program.length + " words";
      const count = row.insertCell();
      count.className = "count";
      countCells.push(count);
    });
  }
  if (battle.pspace) {
    // Each warrior's P-space: cell 0 when the round began and when it
    // ended, and the cells that its STPs changed, with their last values.
    document.getElementById("pspace-box").hidden = false;
    const body = document.querySelector("#pspace tbody");
    battle.pspace.forEach((cells, p) => {
      const row = body.insertRow();
      row.insertCell().textContent = "#" + (p + 1);
      row.insertCell().textContent = cells.resultBefore + " \u2192 " + cells.result;
      row.insertCell().textContent = cells.written.length === 0 ? "none"
        : cells.written.map(([index, value]) => index + ": " + value).join(", ");
    });
  }
  document.getElementById("outcome").textContent = battle.outcome.length > 0
    ? battle.outcome.join("\n")
    : "(No outcome line: Program #1 has no process left.)";

  let playing = false;

  function render() {
    const trail = playing ? Math.min(TRAIL * Number(speed.value), 4096) : TRAIL;
    drawMap(Math.min(trail, now));
    drawChart();
    cycleText.textContent = String(now);
    scrub.value = String(now);
    for (let p = 0; p < programCount; p++) {
      countCells[p].textContent = String(processes[p][now]);
    }
    outcomeBox.hidden = now !== steps;
    playButton.textContent = playing ? "Pause" : "Play";
    if (!playing) {
      map.dataset.checksum = String(checksum());
    }
    updateTip();
  }

  // A move made by hand is drawn at once; playing draws once per frame.
  function moveTo(target) {
    seek(target);
    render();
  }

  // Playing advances by the chosen number of steps every FRAME_MS
  // milliseconds. A timer rather than animation frames, so that the replay
  // also runs where nothing asks for frames to be drawn.
  const FRAME_MS = 16;

  function tick() {
    if (!playing) {
      return;
    }
    seek(now + Number(speed.value));
    if (now >= steps) {
      playing = false;
    }
    render();
    if (playing) {
      setTimeout(tick, FRAME_MS);
    }
  }

  function setPlaying(on) {
    if (on && now >= steps) {
      seek(0);
    }
    if (on === playing) {
      return;
    }
    playing = on;
    if (playing) {
      setTimeout(tick, FRAME_MS);
    } else {
      render();
    }
  }

  // A button gives the focus back after a click, so that the space bar
  // goes on playing and pausing rather than pressing the button again.
  function onClick(id, action) {
    document.getElementById(id).addEventListener("click", (event) => {
      event.currentTarget.blur();
      action();
    });
  }
  onClick("play", () => setPlaying(!playing));
  onClick("back", () => { setPlaying(false); moveTo(now - 1); });
  onClick("forward", () => { setPlaying(false); moveTo(now + 1); });
  scrub.addEventListener("input", () => { setPlaying(false); moveTo(Number(scrub.value)); });

  document.addEventListener("keydown", (event) => {
    if (event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) {
      if (event.key !== " ") {
        return;
      }
    }
    const by = event.shiftKey ? 100 : 1;
    switch (event.key) {
      case " ":
        setPlaying(!playing);
        break;
      case "ArrowRight":
        setPlaying(false);
        moveTo(now + by);
        break;
      case "ArrowLeft":
        setPlaying(false);
        moveTo(now - by);
        break;
      case "Home":
        setPlaying(false);
        moveTo(0);
        break;
      case "End":
        setPlaying(false);
        moveTo(steps);
        break;
      default:
        return;
    }
    event.preventDefault();
  });

  // ---- Hovering --------------------------------------------------------------

  const tip = document.getElementById("tip");
  let hovered = -1;
  let tipX = 0;
  let tipY = 0;

  function updateTip() {
    if (hovered < 0) {
      tip.hidden = true;
      return;
    }
    const who = writer[hovered];
    const byLine = who === 0
      ? "not written since the core was cleared"
      : (writtenAt[hovered] === 0 ? "loaded by " : "written by ") + "#" + who + " " + battle.programs[who - 1].name +
        (writtenAt[hovered] === 0 ? "" : " after instruction " + writtenAt[hovered]);
    tip.textContent = String(hovered).padStart(battle.fieldWidth) + instructionText(low[hovered], high[hovered]) +
      "\n" + byLine;
    tip.hidden = false;
    tip.style.left = tipX + 14 + "px";
    tip.style.top = tipY + 14 + "px";
  }

  map.addEventListener("mousemove", (event) => {
    const bounds = map.getBoundingClientRect();
    const x = Math.floor((event.clientX - bounds.left) * map.width / bounds.width / cellSize);
    const y = Math.floor((event.clientY - bounds.top) * map.height / bounds.height / cellSize);
    const address = y * columns + x;
    hovered = x >= 0 && x < columns && y >= 0 && address < coreSize ? address : -1;
    tipX = event.clientX - bounds.left;
    tipY = event.clientY - bounds.top;
    updateTip();
  });
  map.addEventListener("mouseleave", () => {
    hovered = -1;
    updateTip();
  });

  // ---- Links to a moment: #end, #N ---------------------------------------

  function followFragment() {
    const fragment = decodeURIComponent(location.hash.slice(1));
    if (fragment === "end") {
      setPlaying(false);
      moveTo(steps);
    } else if (/^\d+$/.test(fragment)) {
      setPlaying(false);
      moveTo(Number(fragment));
    }
  }
  window.addEventListener("hashchange", followFragment);

  drawChartImage();
  followFragment();
  render();

  // For scripts that drive the page, such as its tests.
  window.zunwatch = {
    steps,
    now: () => now,
    seek: (n) => { setPlaying(false); seek(n); render(); },
    checksum,
    textAt: (address) => instructionText(low[address], high[address]),
  };
})();
