#!/usr/bin/env python3
"""How fast an evolver scores its candidates with the zun module, beside
driving Zuntour.

The workload: 200 candidates, each against 5 champions for 20 rounds under
the settings of the 94 hill, one call a candidate, as an evolver scores a generation.
The champions are the samples paper, stone and lantern and the benchmark's
imp and clear, assembled once. With --candidates samples (the default) each
candidate is a sample (paper, stone, lantern, switcher) with a decoy word of
its own before its code, so that every one is a different program that plays
as the sample does; with --candidates random each is a random program of 2 to
6 instructions as examples/python/evolve.py makes them, as in an evolver's
first generations, most of whose battles are short.

Methods, each timed over all 200 calls (the median of --repeats runs):
  zun              zun.against([zun.assemble(candidate)], champions, 20), the
                   candidate assembled in the call, no per-round results
  zun_per_round    the same with the per-round columns read (NumPy arrays)
  zuntour_process  one Zuntour process per call, as an evolver shells out:
                   Zuntour --hill 94 --threads T CANDIDATE --against CHAMPIONS...
  zuntour_one_run  the same 1000 pairs in one Zuntour run on T threads, per call
With --threads T above 1 the calls are made from a pool of T Python threads
(zun, whose battles release the interpreter lock) or T processes at once
(zuntour_process), and zuntour_one_run plays on T threads.

    taskset -c 12 /usr/bin/python3 bench/library_speed.py --zuntour build/default/bin/Zuntour \
        --module build/default/python

Prints CSV: candidates,method,threads,ms_per_call,instructions_per_call.
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

REPO = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
EXAMPLES = os.path.join(REPO, "examples")
CHAMPIONS = ["94/paper.red", "94/stone.red", "94/lantern.red", "bench/imp.red", "bench/clear.red"]
PARENTS = ["94/paper.red", "94/stone.red", "94/lantern.red", "94/switcher.red"]
ROUNDS = 20
SEED = 2024


def random_candidates(count, settings):
    sys.path.insert(0, os.path.join(EXAMPLES, "python"))
    import evolve
    import random
    rng = random.Random(1)
    return [evolve.source([evolve.random_instruction(rng, settings) for _ in range(rng.randint(2, 6))], "random%d" % i)
            for i in range(count)]


def candidates(count):
    texts = []
    for i in range(count):
        parent = open(os.path.join(EXAMPLES, PARENTS[i % len(PARENTS)])).read()
        lines = parent.splitlines(keepends=True)
        at = next(n for n, line in enumerate(lines) if line.lower().startswith(";redcode")) + 1
        texts.append("".join(lines[:at]) + "decoy%d DAT #%d, #%d\n" % (i, i, i * 7) + "".join(lines[at:]))
    return texts


def timed(run, repeats):
    times = []
    for _ in range(repeats):
        started = time.perf_counter()
        run()
        times.append(time.perf_counter() - started)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--zuntour", required=True)
    parser.add_argument("--module", help="directory of the zun module (default: the installed one)")
    parser.add_argument("--calls", type=int, default=200)
    parser.add_argument("--threads", type=int, default=1)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--candidates", choices=["samples", "random"], default="samples")
    options = parser.parse_args()
    if options.module:
        sys.path.insert(0, options.module)
    import zun

    settings = zun.Settings("94")
    champions = [zun.load(os.path.join(EXAMPLES, name), settings) for name in CHAMPIONS]
    champion_paths = [os.path.join(EXAMPLES, name) for name in CHAMPIONS]
    texts = candidates(options.calls) if options.candidates == "samples" else random_candidates(options.calls, settings)
    threads = options.threads

    with tempfile.TemporaryDirectory() as work:
        paths = []
        for i, text in enumerate(texts):
            paths.append(os.path.join(work, "candidate%03d.red" % i))
            with open(paths[-1], "w") as out:
                out.write(text)

        def score(text, per_round=False):
            warrior = zun.assemble(text, settings)
            results = zun.against([warrior], champions, ROUNDS, seed=SEED, per_round=per_round)
            if per_round:
                results.rounds.winner.sum()
            return results

        pool = ThreadPoolExecutor(threads)
        def zun_calls(per_round):
            return lambda: list(pool.map(lambda text: score(text, per_round), texts))

        def zuntour_call(path):
            return subprocess.run([options.zuntour, "--quiet", "--hill", "94", "--threads", "1", "--seed",
                                   str(SEED), "--rounds", str(ROUNDS), path, "--against", *champion_paths],
                                  check=True, capture_output=True).stdout

        def zuntour_processes():
            list(pool.map(zuntour_call, paths))

        def zuntour_one_run():
            subprocess.run([options.zuntour, "--quiet", "--hill", "94", "--threads", str(threads), "--seed",
                            str(SEED), "--rounds", str(ROUNDS), *paths, "--against", *champion_paths],
                           check=True, capture_output=True)

        # The same results both ways, before anything is timed.
        one_call = score(texts[0])
        instructions = sum(
            sum(pair.instructions for pair in score(text).pairs) for text in texts) / len(texts)
        assert zuntour_call(paths[0]).decode().startswith(one_call.table())

        print("candidates,method,threads,ms_per_call,instructions_per_call")
        for name, run in [("zun", zun_calls(False)), ("zun_per_round", zun_calls(True)),
                          ("zuntour_process", zuntour_processes), ("zuntour_one_run", zuntour_one_run)]:
            seconds = timed(run, options.repeats)
            print("%s,%s,%d,%.3f,%.0f" % (options.candidates, name, threads, seconds * 1000 / len(texts), instructions))
        pool.shutdown()


if __name__ == "__main__":
    main()
