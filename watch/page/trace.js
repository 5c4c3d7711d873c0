// The replay page's script, trace.js: the trace, decoded (see battle.js).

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
  // The steps that ended a process, in order: the step (from 1), the
  // program, and whether it was the program's last process.
  const deaths = [];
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
      const program = programCount > 2 ? varint() : flags & 1;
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
      if (counts[program] < processes[program][s]) {
        deaths.push({ step: s + 1, program, last: counts[program] === 0 });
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

