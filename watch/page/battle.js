// The replay of one recorded round. The trace holds, per executed
// instruction, the program, its pc, its process count and the words it wrote,
// each as the XOR of the word before and after the write; so the same XOR
// applied again undoes the write, and the page moves backwards as cheaply as
// forwards. The core is rebuilt from the writes alone.
//
// The build joins the script's parts in this order into one function scope,
// opened here and closed at the end of links.js: battle.js (the round's
// data), trace.js, moving.js, words.js, drawing.js, panel.js, hovering.js,
// links.js.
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

