// The replay page's script, drawing.js: the map and the chart (see battle.js).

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

  const logScale = document.getElementById("log-scale");
  const MARKS = 6;  // the height of the death markers under the chart

  // The process counts over the whole round, drawn once: per pixel column
  // the largest count of the steps it covers, on a linear or a logarithmic
  // scale; under them a tick where a process ended, a taller one where a
  // program's last process did.
  function drawChartImage() {
    const context = chartImage.getContext("2d");
    context.clearRect(0, 0, chartImage.width, chartImage.height);
    const width = chart.width;
    const height = chart.height - MARKS;
    const top = 8;
    const scale = logScale.checked ? (v) => Math.log1p(v) : (v) => v;
    let largest = 1;
    for (const counts of processes) {
      for (let s = 0; s <= steps; s++) {
        largest = Math.max(largest, counts[s]);
      }
    }
    context.fillStyle = "#9a9ea8";
    context.font = "10px sans-serif";
    context.fillText(String(largest) + (logScale.checked ? " (log)" : ""), 2, 10);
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
        const y = height - 2 - (height - 2 - top) * scale(value) / scale(largest);
        if (x === 0) {
          context.moveTo(x, y);
        } else {
          context.lineTo(x, y);
        }
      }
      context.stroke();
    }
    for (const death of deaths) {
      const x = steps === 0 ? 0 : Math.round(death.step / steps * (width - 1));
      context.fillStyle = "rgb(" + colours[death.program].join(",") + ")";
      if (death.last) {
        context.fillRect(x - 1, top, 3, chart.height - top);
      } else {
        context.fillRect(x, height + 1, 1, MARKS - 1);
      }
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

