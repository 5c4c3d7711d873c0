#!/usr/bin/env python3
"""A small mutation-based evolver of RedCode warriors on the zun module.

Starts from random programs, and in every generation mutates the best ones
(an instruction's opcode, modifier, modes or fields changed, an instruction
added or removed) and keeps the best of parents and children. A warrior's
fitness is its score per round against a benchmark (the warriors of
examples/bench/ by default), played as Zuntour plays WARRIOR --against
BENCH...; the benchmark is assembled once and every candidate is assembled
once. The candidates of a generation are played on a pool of threads, which
the module lets play at once. The same --seed gives the same run.

    python3 examples/python/evolve.py --generations 30 --seed 1
"""

import argparse
import glob
import os
import random
from concurrent.futures import ThreadPoolExecutor

import zun

OPCODES = ["DAT", "MOV", "ADD", "SUB", "MUL", "DIV", "MOD", "JMP", "JMZ", "JMN", "DJN", "SPL",
           "SEQ", "SNE", "SLT", "NOP"]
MODIFIERS = ["A", "B", "AB", "BA", "F", "X", "I"]
MODES = ["#", "$", "@", "<", ">", "*", "{", "}"]


def random_field(rng, settings):
    if rng.random() < 0.8:
        return rng.randint(-settings.max_length, settings.max_length)
    return rng.randrange(settings.core_size)


def random_instruction(rng, settings):
    return [rng.choice(OPCODES), rng.choice(MODIFIERS), rng.choice(MODES), random_field(rng, settings),
            rng.choice(MODES), random_field(rng, settings)]


def source(program, name):
    lines = [";redcode-94", ";name " + name, ";author evolve.py"]
    lines += ["%s.%s %s%d, %s%d" % tuple(instruction) for instruction in program]
    return "\n".join(lines) + "\n"


def mutated(program, rng, settings):
    child = [list(instruction) for instruction in program]
    for _ in range(rng.randint(1, 3)):
        choice = rng.random()
        if choice < 0.15 and len(child) < min(settings.max_length, 12):
            child.insert(rng.randint(0, len(child)), random_instruction(rng, settings))
        elif choice < 0.25 and len(child) > 1:
            del child[rng.randrange(len(child))]
        else:
            instruction = child[rng.randrange(len(child))]
            part = rng.randrange(6)
            if part == 0:
                instruction[0] = rng.choice(OPCODES)
            elif part == 1:
                instruction[1] = rng.choice(MODIFIERS)
            elif part in (2, 4):
                instruction[part] = rng.choice(MODES)
            elif rng.random() < 0.5:
                instruction[part] += rng.choice([-2, -1, 1, 2])
            else:
                instruction[part] = random_field(rng, settings)
    return child


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bench", default=os.path.join(here, "..", "bench"), help="directory of benchmark warriors")
    parser.add_argument("--hill", default="94nop", help="the settings to play by")
    parser.add_argument("--generations", type=int, default=30)
    parser.add_argument("--population", type=int, default=16, help="warriors kept from one generation to the next")
    parser.add_argument("--children", type=int, default=32, help="mutants made in each generation")
    parser.add_argument("--rounds", type=int, default=20, help="rounds against each benchmark warrior")
    parser.add_argument("--seed", type=int, default=1, help="seed of the mutations and of the battles")
    parser.add_argument("--threads", type=int, default=os.cpu_count(), help="candidates played at once")
    parser.add_argument("--output", help="write the best warrior's source to this file")
    options = parser.parse_args()

    settings = zun.Settings(options.hill)
    bench = [zun.load(path, settings) for path in sorted(glob.glob(os.path.join(options.bench, "*.red")))]
    if not bench:
        parser.error("no benchmark warriors (*.red) in " + options.bench)
    rng = random.Random(options.seed)
    print("Evolving against %s: %d rounds each, settings %s" % (
        ", ".join(warrior.name for warrior in bench), options.rounds, options.hill))

    def fitness(program):
        warrior = zun.assemble(source(program, "candidate"), settings)
        results = zun.against([warrior], bench, options.rounds, seed=options.seed, per_round=False)
        return sum(pair.score_a for pair in results.pairs) / (options.rounds * len(bench))

    population = [[random_instruction(rng, settings) for _ in range(rng.randint(1, 4))]
                  for _ in range(options.population)]
    with ThreadPoolExecutor(options.threads) as pool:
        scored = list(zip(pool.map(fitness, population), population))
        for generation in range(1, options.generations + 1):
            parents = [program for _, program in scored]
            children = [mutated(rng.choice(parents), rng, settings) for _ in range(options.children)]
            scored += list(zip(pool.map(fitness, children), children))
            # The best first; of equal scores the older (kept by a stable sort).
            scored.sort(key=lambda entry: -entry[0])
            scored = scored[:options.population]
            if generation == 1 or generation % 5 == 0 or generation == options.generations:
                print("generation %3d: best %.3f points a round, median %.3f" % (
                    generation, scored[0][0], scored[len(scored) // 2][0]))

    best_score, best = scored[0]
    text = source(best, "Evolved")
    print("Best, %.3f points a round:" % best_score)
    print(text, end="")
    if options.output:
        with open(options.output, "w") as out:
            out.write(text)


if __name__ == "__main__":
    main()
