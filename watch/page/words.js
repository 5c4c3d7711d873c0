// The replay page's script, words.js: the text form of a word (see battle.js).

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

