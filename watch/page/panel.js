// The replay page's script, panel.js: the panel and the controls (see battle.js).

  // ---- The panel and the controls ----------------------------------------

  const cycleText = document.getElementById("cycle");
  const scrub = document.getElementById("scrub");
  const playButton = document.getElementById("play");
  const speed = document.getElementById("speed");
  const outcomeBox = document.getElementById("outcome-box");
  const countCells = [];
  const nextCells = [];
  const queueText = document.getElementById("queues");
  // The queue shows this many addresses, then how many more wait.
  const QUEUE_SHOWN = 8;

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
      const next = row.insertCell();
      next.className = "next";
      nextCells.push(next);
    });
  }
  logScale.addEventListener("change", () => {
    drawChartImage();
    render();
  });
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
    const queueLines = [];
    for (let p = 0; p < programCount; p++) {
      countCells[p].textContent = String(processes[p][now]);
      const queue = queueOf(p);
      nextCells[p].textContent = queue.length > 0 ? String(queue[0]) : "\u2013";
      const more = queue.length - QUEUE_SHOWN;
      queueLines.push("#" + (p + 1) + ": " + (queue.length === 0 ? "no process"
        : queue.slice(0, QUEUE_SHOWN).join(" ") + (more > 0 ? " \u2026 " + more + " more" : "")));
    }
    queueText.textContent = queueLines.join("\n");
    // The moment stays in the address, so that a link or a reload opens it.
    if (location.hash !== "#" + now && !(now === steps && location.hash === "#end")) {
      history.replaceState(null, "", "#" + now);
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

