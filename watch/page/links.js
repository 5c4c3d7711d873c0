// The replay page's script, links.js: links to a moment, and the start (see battle.js).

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
    queue: queueOf,
    deaths: () => deaths.map((death) => [death.step, death.program + 1, death.last]),
  };
})();
