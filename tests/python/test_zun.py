"""The zun module: Zuntour's results from Python, its errors, its columns."""

import json
import os
import subprocess
import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import pytest

import zun

SAMPLES = os.environ["ZUN_SAMPLES"]
ZUNTOUR = os.environ["ZUNTOUR"]


def sample(name):
    return os.path.join(SAMPLES, name)


def zuntour(tmp_path, options, warriors, against=()):
    command = [ZUNTOUR, "--quiet", *options, "--json", str(tmp_path / "out.json"),
               "--rounds-log", str(tmp_path / "rounds.jsonl"), *warriors]
    if against:
        command += ["--against", *against]
    subprocess.run(command, check=True, capture_output=True)
    document = (tmp_path / "out.json").read_text()
    rounds = [json.loads(line) for line in (tmp_path / "rounds.jsonl").read_text().splitlines()]
    return document, rounds


CASES = [
    # settings, Zuntour's options, play's keywords, warriors, opponents
    (None, [], dict(rounds=30, seed=42),
     ["bomber.red", "runner.red", "scanner.red", "sitter.red"], []),
    (zun.Settings("94"), ["--hill", "94"], dict(rounds=20, seed=2024, threads=3),
     ["94/lantern.red", "94/paper.red", "94/switcher.red"], []),
    (zun.Settings("tiny", values={"STEP": 4}), ["--hill", "tiny", "-D", "STEP=4"],
     dict(rounds=12, seed=8, placement_seed=99),
     ["94/stone.red"], ["bench/imp.red", "bench/clear.red"]),
]


@pytest.mark.parametrize("settings,options,keywords,warriors,opponents", CASES)
def test_results_are_zuntours(tmp_path, settings, options, keywords, warriors, opponents):
    flags = list(options) + ["--seed", str(keywords["seed"]), "--rounds", str(keywords["rounds"])]
    if "placement_seed" in keywords:
        flags += ["--placement-seed", str(keywords["placement_seed"])]
    document, log = zuntour(tmp_path, flags, [sample(w) for w in warriors], [sample(w) for w in opponents])

    loaded = [zun.load(sample(w), settings) for w in warriors]
    if opponents:
        results = zun.against(loaded, [zun.load(sample(w), settings) for w in opponents], **keywords)
    else:
        results = zun.round_robin(loaded, **keywords)
    assert results.json() == document

    expected = json.loads(document)
    assert [vars(p) for p in results.pairs] == [
        dict(p,
             name_a=expected["warriors"][p["a"]]["name"], name_b=expected["warriors"][p["b"]]["name"])
        for p in expected["pairs"]]
    assert [(s.warrior, s.score, s.wins, s.losses, s.ties) for s in results.standings] == [
        (s["warrior"], s["score"], s["wins"], s["losses"], s["ties"]) for s in expected["standings"]]

    r = results.rounds
    winners = {"a": 0, "b": 1, "tie": -1}
    assert [
        dict(pair=int(r.pair[i]), round=int(r.round[i]), load_a=int(r.load[i][0]), load_b=int(r.load[i][1]),
             first="ab"[r.first[i]], outcome={0: "a", 1: "b", -1: "tie"}[int(r.winner[i])],
             instructions=int(r.instructions[i]))
        for i in range(len(r.round))
    ] == [{k: v for k, v in line.items() if k not in ("a", "b")} for line in log]
    for i, line in enumerate(log):
        assert int(r.survivors[i]) == (1 if line["outcome"] != "tie" else 2)
        assert list(r.place[i]) == {"a": [1, 2], "b": [2, 1], "tie": [1, 1]}[line["outcome"]]
        assert [bool(x) for x in r.alive[i]] == [winners[line["outcome"]] in (0, -1), winners[line["outcome"]] in (1, -1)]


def test_columns_are_numpy_arrays():
    numpy = pytest.importorskip("numpy")
    imp = zun.assemble("MOV 0, 1\n")
    r = zun.play(imp, imp, 5, seed=1).rounds
    assert isinstance(r.winner, numpy.ndarray) and r.winner.dtype == numpy.int8 and r.winner.shape == (5,)
    assert r.load.shape == (5, 2) and r.load.dtype == numpy.uint32
    assert r.instructions.tolist() == [80001] * 5
    assert r.death_step.tolist() == [[-1, -1]] * 5 and r.processes_at_end.tolist() == [[1, 1]] * 5
    assert not hasattr(r, "most_processes")


def test_columns_are_lists_without_numpy():
    script = ("import sys; sys.modules['numpy'] = None\n"
              "import zun\n"
              "imp = zun.assemble('MOV 0, 1\\n')\n"
              "r = zun.play(imp, imp, 3, seed=1).rounds\n"
              "assert r.winner == [-1, -1, -1], r.winner\n"
              "assert isinstance(r.load, list) and len(r.load[0]) == 2\n"
              "print('lists')\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "lists\n"


def test_statistics_of_a_hand_made_battle():
    settings = zun.Settings("94nop", max_processes=4, max_cycles=10)
    splitter = zun.assemble("SPL 0\nJMP -1\n", settings)
    imp = zun.assemble("MOV 0, 1\n", settings)
    r = zun.play(splitter, imp, 2, seed=1, statistics=True).rounds
    assert [list(x) for x in r.processes_at_end] == [[4, 1]] * 2
    assert [list(x) for x in r.most_processes] == [[4, 1]] * 2
    assert [list(x) for x in r.processes_created] == [[3, 0]] * 2
    assert [list(x) for x in r.words_written] == [[0, 10]] * 2
    assert [list(x) for x in r.words_executed] == [[2, 10]] * 2
    assert [list(x) for x in r.death_step] == [[-1, -1]] * 2
    assert [list(x) for x in r.survival_share] == [[10.0, 10.0]] * 2


def test_assembly_errors_carry_the_diagnostics():
    with pytest.raises(zun.AssemblyError) as raised:
        zun.assemble("MOV 0, 1\n        FOO 3\n", "94nop", file="bad.red")
    error = raised.value
    assert isinstance(error, zun.Error) and isinstance(error, ValueError)
    first = error.diagnostics[0]
    assert (first.severity, first.file, first.line, first.column) == ("error", "bad.red", 2, 9)
    assert str(first) == "bad.red:2:9: error: " + first.message
    assert str(error).startswith(str(first))

    warned = zun.assemble("lonely\nMOV 0, 1\n", zun.Settings("94nop"))
    assert [(w.severity, w.line) for w in warned.warnings] == [("warning", 1)]
    with pytest.raises(zun.AssemblyError) as missing:
        zun.load(os.path.join(SAMPLES, "no-such-warrior.red"))
    assert missing.value.diagnostics[0].line == 0


def test_bad_input_raises_clear_exceptions():
    imp = zun.assemble("MOV 0, 1\n")
    tiny_imp = zun.assemble("MOV 0, 1\n", "tiny")
    cases = [
        (lambda: zun.Settings("95"), zun.Error, "'95' is not one of"),
        (lambda: zun.Settings("94", max_cycles=0), zun.Error, "make no match"),
        (lambda: zun.Settings(core_size=2 ** 26), zun.Error, "is not a core size"),
        (lambda: zun.Settings(values={"X": 1}), zun.Error, "need a hill"),
        (lambda: zun.Settings("94", values=[("X", "one")]), TypeError, ""),
        (lambda: zun.Settings("94", max_length="long"), TypeError, ""),
        (lambda: zun.play(imp, tiny_imp), zun.Error, "not assembled for the same settings"),
        (lambda: zun.play(imp, imp, 0), zun.Error, "is not a number of rounds"),
        (lambda: zun.play(imp, imp, 2 ** 80), TypeError, ""),
        (lambda: zun.play(imp, imp, seed=-1), TypeError, ""),
        (lambda: zun.play(imp, "MOV 0, 1"), TypeError, ""),
        (lambda: zun.play(imp, imp, placement_seed=3), zun.Error, "needs a hill"),
        (lambda: zun.round_robin([imp]), zun.Error, "at least two warriors"),
        (lambda: zun.round_robin([imp, None]), TypeError, ""),
        (lambda: zun.against([imp], []), zun.Error, "at least one warrior"),
        (lambda: zun.assemble(None), TypeError, ""),
        (lambda: zun.assemble("MOV 0, 1", settings=5), TypeError, ""),
    ]
    for number, (call, kind, message) in enumerate(cases):
        with pytest.raises(kind) as raised:
            call()
        assert message in str(raised.value), number


def test_warriors_are_reused_across_threads_with_the_lock_released():
    settings = zun.Settings("94nop")
    champions = [zun.load(sample(w), settings) for w in ("94/paper.red", "94/stone.red", "bench/imp.red")]
    candidate = zun.load(sample("94/lantern.red"), settings)
    alone = zun.against([candidate], champions, 20, seed=3).json()
    winners = zun.against([candidate], champions, 20, seed=3).rounds.winner
    with ThreadPoolExecutor(4) as pool:
        played = list(pool.map(lambda _: zun.against([candidate], champions, 20, seed=3), range(8)))
        # The columns are made on the threads at once too.
        columns = list(pool.map(lambda results: list(results.rounds.winner), played))
    assert [results.json() for results in played] == [alone] * 8
    assert columns == [list(winners)] * 8

    # While a long match plays on another thread, this one runs on.
    imp = zun.load(sample("bench/imp.red"), settings)
    worker = threading.Thread(target=zun.play, args=(imp, imp, 400), kwargs=dict(seed=1, per_round=False))
    worker.start()
    turns = 0
    while worker.is_alive():
        turns += 1
    worker.join()
    assert turns > 1000


def test_settings_and_warriors_tell_their_values():
    settings = zun.Settings("tiny", core_size=1600)
    assert (settings.hill, settings.core_size, settings.pspace_size, settings.max_cycles) == ("tiny", 1600, 100, 8000)
    assert settings == zun.Settings("tiny", core_size=1600)
    assert zun.Settings().core_size == 8000 and zun.Settings().hill is None
    assert "tiny" in zun.hill_names()
    stone = zun.load(sample("94/stone.red"), settings)
    assert (stone.name, stone.author, stone.length) == ("Pebble", "The Zun developers", 4)
    assert stone.settings == settings
    assert len(stone.hash) == 16


def test_help_tells_the_arguments():
    for name in ("placement_seed", "threads", "statistics", "Zuntour"):
        assert name in zun.play.__doc__
    assert "AssemblyError" in zun.assemble.__doc__
    assert "winner" in zun.Results.__doc__


def test_evolve_example_runs_and_reports_its_best(tmp_path):
    best = tmp_path / "best.red"
    done = subprocess.run([sys.executable, os.environ["ZUN_EVOLVE"], "--generations", "3", "--population", "4",
                           "--children", "6", "--seed", "5", "--threads", "2", "--output", str(best)],
                          capture_output=True, text=True, env=dict(os.environ))
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "Evolving against Broom, Sprite: 20 rounds each, settings 94nop"
    assert lines[1].startswith("generation   1: best ")
    claimed = float(lines[-len(best.read_text().splitlines()) - 1].split(",")[1].split()[0])
    # The best warrior written plays to the score reported.
    settings = zun.Settings("94nop")
    bench = [zun.load(sample("bench/" + name), settings) for name in ("clear.red", "imp.red")]
    results = zun.against([zun.load(str(best), settings)], bench, 20, seed=5)
    assert round(sum(p.score_a for p in results.pairs) / 40, 3) == claimed
    # The same seed gives the same run, whatever the threads.
    again = subprocess.run([sys.executable, os.environ["ZUN_EVOLVE"], "--generations", "3", "--population", "4",
                            "--children", "6", "--seed", "5", "--threads", "1"], capture_output=True, text=True)
    assert again.stdout == done.stdout


def test_statistics_are_zuntours(tmp_path):
    warriors = [sample(w) for w in ("94/paper.red", "94/stone.red", "bench/imp.red")]
    _, log = zuntour(tmp_path, ["--hill", "94nop", "--seed", "4", "--rounds", "6", "--threads", "2", "--stats"],
                     warriors)
    settings = zun.Settings("94nop")
    r = zun.round_robin([zun.load(w, settings) for w in warriors], 6, seed=4, statistics=True).rounds
    names = ["processes_at_end", "most_processes", "processes_created", "words_written", "words_executed",
             "death_step", "survival_share"]
    for i, line in enumerate(log):
        for k in range(2):
            assert {name: getattr(r, name)[i][k].item() for name in names} == dict(
                line["stats"][k], death_step=line["stats"][k]["death_step"] if line["stats"][k]["death_step"] is not None else -1)
    assert any(line["stats"][0]["most_processes"] > 1 for line in log)
    assert any(line["stats"][1]["death_step"] is not None for line in log)


def test_sums_are_read_as_the_row_reads_them_unless_asked():
    source = "        DAT #10-2*3+1, #0\n"
    hills = zun.assemble(source, "94nop")
    assert hills.warnings == [] and hills.hash == zun.assemble("        DAT #3, #0\n", "94nop").hash
    c_reading = zun.assemble(source, zun.Settings("94nop", c_arithmetic=True))
    assert [w.message.startswith("the hills' reading gives 3, not 5") for w in c_reading.warnings] == [True]
    assert c_reading.hash != hills.hash
    assert [zun.Settings(*given).hill_arithmetic for given in (("94nop",), ("zunak",))] == [True, False]
    assert zun.Settings("zunak", hill_arithmetic=True).hill_arithmetic
    assert not zun.Settings("94nop", c_arithmetic=True).hill_arithmetic
    assert zun.Settings("94nop", hill_arithmetic=True) == zun.Settings("94nop") != zun.Settings("94nop", c_arithmetic=True)
    assert repr(zun.Settings("94nop", c_arithmetic=True)).endswith(", c_arithmetic=True)")
    with pytest.raises(zun.Error, match="give one of them"):
        zun.Settings("94", hill_arithmetic=True, c_arithmetic=True)
    with pytest.raises(zun.Error, match="needs --hill"):
        zun.Settings(c_arithmetic=True)


def champions_score(candidate, champions):
    return zun.against([candidate], champions, 10, seed=2).json()


def test_warriors_and_settings_pickle_for_pools_of_processes():
    import pickle
    from concurrent.futures import ProcessPoolExecutor
    settings = zun.Settings("tiny", max_cycles=5000, values={"STEP": 3}, c_arithmetic=True)
    stone = zun.load(sample("94/stone.red"), settings)
    warned = zun.assemble("lonely\nMOV 0, 1\n", settings, file="warned.red")
    for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
        assert pickle.loads(pickle.dumps(settings, protocol)) == settings
        copies = [pickle.loads(pickle.dumps(w, protocol)) for w in (stone, warned)]
        assert [(c.name, c.file, c.hash, c.length, c.start, c.pin, c.settings) for c in copies] == [
            (w.name, w.file, w.hash, w.length, w.start, w.pin, w.settings) for w in (stone, warned)]
        assert [str(d) for d in copies[1].warnings] == [str(d) for d in warned.warnings]
    expected = champions_score(stone, [warned])
    assert champions_score(copies[0], [copies[1]]) == expected
    with ProcessPoolExecutor(2) as pool:
        assert list(pool.map(champions_score, [stone] * 3, [[warned]] * 3)) == [expected] * 3
    remake, (state,) = stone.__reduce__()
    assert remake is zun.Warrior and zun.Warrior(state).hash == stone.hash
    for bad in (b"", b"{}", b'{"zun": "0.1"}', state.replace(b'"hash":', b'"hash":1'), state[:-9]):
        with pytest.raises(zun.Error, match="not a warrior of libzun"):
            zun.Warrior(bad)


def test_objects_are_made_whole_or_refused():
    # In a process of its own: a use of an object that pybind11 made without
    # its value, or of a method given None for itself, ends the interpreter.
    cases = [
        ("zun.Warrior.__new__(zun.Warrior).name", "TypeError"),
        ("zun.play(zun.Warrior.__new__(zun.Warrior), imp)", "TypeError"),
        ("zun.Results.__new__(zun.Results).json()", "TypeError"),
        ("zun.Diagnostic.__new__(zun.Diagnostic).message", "TypeError"),
        ("zun.Settings.__new__(zun.Settings).core_size", "8000"),
        ("zun.Settings.__new__(zun.Settings, '94', max_cycles=9).max_cycles", "9"),
        ("zun.Settings.__new__(zun.Settings, '95')", "Error"),
        ("zun.Settings.__new__(zun.Warrior)", "TypeError"),
        ("copy.copy(zun.Settings('tiny')).core_size", "800"),
        ("copy.deepcopy(imp).length", "1"),
        ("copy.copy(zun.play(imp, imp, 2))", "TypeError"),
        ("pickle.dumps(zun.play(imp, imp, 2), 0)", "TypeError"),
        ("pickle.dumps(zun.assemble('x\\nMOV 0, 1').warnings[0], 1)", "TypeError"),
        ("zun.Warrior.name.fget(None)", "TypeError"),
        ("zun.Results.json(None)", "TypeError"),
        ("zun.Diagnostic.__str__(None)", "TypeError"),
        ("zun.play(None, imp)", "TypeError"),
        ("zun.play(imp, imp, threads=-1)", "TypeError"),
    ]
    script = ("import copy, pickle, zun\n"
              "imp = zun.assemble('MOV 0, 1')\n"
              "for case in %r:\n"
              "    try:\n"
              "        print(eval(case), flush=True)\n"
              "    except Exception as error:\n"
              "        print(type(error).__name__, flush=True)\n") % [code for code, _ in cases]
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=60)
    assert (done.returncode, list(zip([code for code, _ in cases], done.stdout.splitlines()))) == (0, cases), \
        done.stderr


def test_ctrl_c_stops_a_long_call():
    script = ("import os, signal, threading, zun\n"
              "imp = zun.assemble('MOV.I 0, 1\\n', '94nop')\n"
              "threading.Timer(0.2, lambda: os.kill(os.getpid(), signal.SIGINT)).start()\n"
              "try:\n"
              "    zun.play(imp, imp, 1000000, seed=1, per_round=False)\n"
              "except KeyboardInterrupt:\n"
              "    print('interrupted')\n"
              "print(zun.play(imp, imp, 2, seed=1).pairs[0].ties)\n")
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert (done.returncode, done.stdout) == (0, "interrupted\n2\n"), done.stderr
