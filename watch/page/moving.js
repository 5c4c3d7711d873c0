// The replay page's script, moving.js: moving through the round (see battle.js).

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

  // The addresses of program p's processes now, in the order they run: the
  // next pcs that it executes in the round, then the ones that still waited
  // when the round ended.
  function queueOf(p) {
    const count = processes[p][now];
    const entries = [];
    for (let s = now; s < steps && entries.length < count; s++) {
      if (stepProgram[s] === p) {
        entries.push(stepPc[s]);
      }
    }
    const left = battle.queuesAtEnd[p];
    for (let i = 0; entries.length < count && i < left.length; i++) {
      entries.push(left[i]);
    }
    return entries;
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

