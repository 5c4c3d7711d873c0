// The replay page's script, hovering.js: the word under the pointer (see battle.js).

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

