// The zun module: libzun for Python. Warriors are assembled once and played
// any number of times; while battles run the interpreter lock is released,
// so Python threads play at once.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "zun/zun.h"

namespace py = pybind11;

namespace {

// Settings with what they come to, checked once when made.
struct PySettings {
  // What the caller asked for, with unset options left empty. Assembling, loading and pickling
  // start from this field, so that the row's defaults are worked out afresh there and do not turn
  // into explicit values.
  zun::Settings settings;
  // What zun::resolve made of the settings. The Python attributes, comparison and repr read this
  // field; only `values` comes from the settings.
  zun::Rules rules;
};

// The __init__ of zun.Settings. It copies the Python arguments into a zun::Settings and resolves
// that as its last step, so an exception on the way leaves no half-made object and a finished one
// holds rules that belong to its settings. An argument left as None arrives as an empty optional
// and is passed on as such.
PySettings makeSettings(std::optional<std::string> hill, std::optional<std::int64_t> coreSize,
                        std::optional<std::int64_t> maxProcesses, std::optional<std::int64_t> maxCycles,
                        std::optional<std::int64_t> maxLength, std::optional<std::int64_t> minDistance,
                        std::optional<std::int64_t> pSpaceSize, bool hillArithmetic, bool cArithmetic,
                        const py::object& values) {
  PySettings made;
  zun::Settings& settings = made.settings;
  // No hill is kept as the empty name, so None and "" mean the same from here on; the `hill`
  // attribute and __reduce__ turn the empty name back into None.
  settings.hill = hill.value_or("");
  settings.coreSize = coreSize;
  settings.maxProcesses = maxProcesses;
  settings.maxCycles = maxCycles;
  settings.maxLength = maxLength;
  settings.minDistance = minDistance;
  settings.pSpaceSize = pSpaceSize;
  settings.hillArithmetic = hillArithmetic;
  settings.cArithmetic = cArithmetic;
  if (!values.is_none()) {
    // A dict iterated directly would give its keys alone, so its items are taken: {"A": 1} yields
    // ("A", 1), the same shape as an entry of a list of pairs. The order of the input is kept, and
    // a name given twice in a list is pushed twice.
    const py::object items = py::isinstance<py::dict>(values) ? values.attr("items")() : values;
    for (const py::handle item : items) {
      try {
        // The cast takes a sequence of exactly two, a string and a whole number that fits 64 bits.
        // ("A", 1.5) or a bare 7 fails it, and the handler below turns that into a TypeError that
        // shows the offending item.
        settings.values.push_back(item.cast<std::pair<std::string, std::int64_t>>());
      } catch (const py::cast_error&) {
        throw py::type_error("values: " + py::repr(item).cast<std::string>() +
                             " is not a pair of a name and a whole number");
      }
    }
  }
  made.rules = zun::resolve(settings);
  return made;
}

// The settings argument of assemble and load: Settings, a hill's name, or None.
zun::Settings settingsOf(const py::object& settings) {
  // Returns by value in every branch: the callers release the interpreter lock right afterwards
  // and then work on their own copy, without touching the Python object. Must itself run with the
  // lock held.
  if (settings.is_none()) {
    return {};
  }
  if (py::isinstance<py::str>(settings)) {
    zun::Settings named;
    // Only the name is stored. It is not resolved here, so an unknown hill is left for the zun
    // call that receives these settings.
    named.hill = settings.cast<std::string>();
    return named;
  }
  // Tested before the cast so that a wrong argument gets a message naming the three accepted
  // forms, not pybind11's general cast failure.
  if (!py::isinstance<PySettings>(settings)) {
    throw py::type_error("settings: " + py::repr(settings).cast<std::string>() +
                         " is not a zun.Settings, a hill's name or None");
  }
  return settings.cast<const PySettings&>().settings;
}

// Returns the class itself, not an instance. Callers call it with keywords, and each keyword
// becomes an attribute of the record.
py::object simpleNamespace() { return py::module_::import("types").attr("SimpleNamespace"); }

// Asked again on every call, under the interpreter lock: a function-local
// static would hold its guard while the import lets other threads run, and
// a thread that waits for that guard holding the lock would never let the
// import finish.
bool haveNumpy() {
  try {
    py::module_::import("numpy");
    return true;
  } catch (const py::error_already_set&) {
    // Whatever Python exception the import raises counts as no NumPy, so a NumPy that is installed
    // but fails to load also leads to lists and does not make Results.rounds fail.
    return false;
  }
}

// A column of the per-round results: a NumPy array when NumPy is installed,
// else a list; `width` 2 gives one row of two per round.
template <class T, class Get>
py::object column(const std::vector<zun::RoundResult>& rounds, int width, Get get) {
  // `get(round, k)` gives one value, where k is the side: 0 for warrior a, 1 for warrior b. With
  // width 1 it is called with k = 0 and the getter ignores it. Both branches give the same
  // indexing, so column[i][1] is b's value in round i with or without NumPy. No rounds give an
  // empty column.
  const std::size_t count = rounds.size();
  if (haveNumpy()) {
    // The shape is (count) for one value per round and (count, 2) for two: three rounds of load
    // addresses make a 3 x 2 array.
    std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(count)};
    if (width == 2) {
      shape.push_back(2);
    }
    py::array_t<T> array(shape);
    T* data = array.mutable_data();
    for (std::size_t i = 0; i < count; ++i) {
      for (int k = 0; k < width; ++k) {
        // The array is in C order, row after row, so round i starts at i * width. For round 2,
        // side 1 and width 2 the index is 2 * 2 + 1 = 5, the last of the six values of three
        // rounds.
        data[i * static_cast<std::size_t>(width) + static_cast<std::size_t>(k)] = get(rounds[i], k);
      }
    }
    return py::object(std::move(array));
  }
  py::list list;
  for (const zun::RoundResult& round : rounds) {
    if (width == 2) {
      // Without NumPy the template's element type T plays no part: each value becomes the Python
      // object that the getter's own return type converts to.
      list.append(py::make_tuple(get(round, 0), get(round, 1)));
    } else {
      list.append(get(round, 0));
    }
  }
  return py::object(std::move(list));
}

// Turns the rounds from records into columns, each filled in the order of results.rounds, so entry
// i of every column speaks of the same round. The keys of the dict become the attribute names that
// Python code sees, so renaming one changes the module's interface. Results.rounds calls this once
// for each object and keeps what it returns.
py::object roundColumns(const zun::Results& results) {
  const std::vector<zun::RoundResult>& r = results.rounds;
  py::dict columns;
  using Round = zun::RoundResult;
  columns["pair"] = column<std::uint32_t>(r, 1, [](const Round& x, int) { return x.pair; });
  columns["round"] = column<std::int32_t>(r, 1, [](const Round& x, int) { return x.round; });
  columns["load"] =
      column<std::uint32_t>(r, 2, [](const Round& x, int k) { return x.load[static_cast<std::size_t>(k)]; });
  columns["first"] = column<std::int8_t>(r, 1, [](const Round& x, int) { return static_cast<std::int8_t>(x.first); });
  columns["winner"] = column<std::int8_t>(r, 1, [](const Round& x, int) {
    // The winner is given as a side index that fits the two-wide columns: with winner[i] = 1,
    // load[i][1] is the winner's load address. Every other outcome is -1, which must be sorted out
    // before indexing, since Python reads index -1 as the last side, b.
    return static_cast<std::int8_t>(x.outcome == zun::Outcome::FirstWins    ? 0
                                    : x.outcome == zun::Outcome::SecondWins ? 1
                                                                            : -1);
  });
  columns["instructions"] = column<std::uint32_t>(r, 1, [](const Round& x, int) { return x.instructions; });
  columns["alive"] = column<bool>(r, 2, [](const Round& x, int k) { return x.alive[static_cast<std::size_t>(k)]; });
  columns["survivors"] =
      column<std::int8_t>(r, 1, [](const Round& x, int) { return static_cast<std::int8_t>(x.survivors()); });
  columns["place"] = column<std::int8_t>(
      r, 2, [](const Round& x, int k) { return static_cast<std::int8_t>(x.place[static_cast<std::size_t>(k)]); });
  columns["processes_at_end"] =
      column<std::uint32_t>(r, 2, [](const Round& x, int k) { return x.processesAtEnd[static_cast<std::size_t>(k)]; });
  columns["death_step"] =
      column<std::int64_t>(r, 2, [](const Round& x, int k) { return x.deathStep[static_cast<std::size_t>(k)]; });
  columns["survival_share"] =
      column<double>(r, 2, [](const Round& x, int k) { return x.survivalShare[static_cast<std::size_t>(k)]; });
  // The first round decides for all of them, and emptiness is tested before front() is read. With
  // no rounds kept, the statistics columns are therefore absent even if statistics were asked for.
  const bool statistics = !r.empty() && r.front().statistics.has_value();
  // Dereferences the optional without a test, so it may be called only where `statistics` is true,
  // and it relies on every round having statistics when the first has. The spelled-out reference
  // return type avoids copying a whole WarriorStatistics for each value read.
  const auto stat = [](const Round& x, int k) -> const zun::WarriorStatistics& {
    return (*x.statistics)[static_cast<std::size_t>(k)];
  };
  if (statistics) {
    columns["most_processes"] =
        column<std::uint32_t>(r, 2, [&](const Round& x, int k) { return stat(x, k).mostProcesses; });
    columns["processes_created"] =
        column<std::uint64_t>(r, 2, [&](const Round& x, int k) { return stat(x, k).processesCreated; });
    columns["words_written"] =
        column<std::uint32_t>(r, 2, [&](const Round& x, int k) { return stat(x, k).wordsWritten; });
    columns["words_executed"] =
        column<std::uint32_t>(r, 2, [&](const Round& x, int k) { return stat(x, k).wordsExecuted; });
  }
  // The ** spreads the dict into keyword arguments, so columns["load"] is read as rounds.load.
  return simpleNamespace()(**columns);
}

// Builds new records at every access to Results.pairs, so a change that Python code makes to the
// list or its records does not reach the Results. A loop should hold the list in a variable and
// not ask for it again each time.
py::list pairList(const zun::Results& results) {
  py::list pairs;
  const py::object make = simpleNamespace();
  for (const zun::PairResult& pair : results.pairs) {
    // pair.a and pair.b are indices into results.warriors and are used unchecked. The indices are
    // handed out beside the names because two warriors can have the same name.
    pairs.append(make(py::arg("a") = pair.a, py::arg("b") = pair.b, py::arg("name_a") = results.warriors[pair.a].name(),
                      py::arg("name_b") = results.warriors[pair.b].name(), py::arg("s") = pair.s,
                      py::arg("wins_a") = pair.winsA, py::arg("wins_b") = pair.winsB, py::arg("ties") = pair.ties,
                      py::arg("score_a") = pair.scoreA, py::arg("score_b") = pair.scoreB,
                      py::arg("instructions") = pair.instructions));
  }
  return pairs;
}

// Keeps the order of results.standings and, like pairList, builds the list anew at each access.
// `warrior` is the index into Results.warriors, which is how a standing is matched with the a and
// b of the pairs.
py::list standingList(const zun::Results& results) {
  py::list standings;
  const py::object make = simpleNamespace();
  for (const zun::Standing& standing : results.standings) {
    standings.append(make(py::arg("warrior") = standing.warrior,
                          py::arg("name") = results.warriors[standing.warrior].name(), py::arg("rank") = standing.rank,
                          py::arg("score") = standing.score, py::arg("wins") = standing.wins,
                          py::arg("losses") = standing.losses, py::arg("ties") = standing.ties));
  }
  return standings;
}

// Gathers the keywords that play, round_robin and against share. Nothing is checked here:
// rounds=0, for example, goes on to the zun call as it is. stopRequested is left for played() to
// fill. perRound and statistics are neighbouring bools, so the compiler would not notice them
// swapped in a call.
zun::PlayOptions playOptions(std::int64_t rounds, std::optional<std::uint64_t> seed,
                             std::optional<std::int64_t> placementSeed, unsigned threads, bool perRound,
                             bool statistics) {
  zun::PlayOptions options;
  options.rounds = rounds;
  options.seed = seed;
  options.placementSeed = placementSeed;
  options.threads = threads;
  options.perRound = perRound;
  options.statistics = statistics;
  return options;
}

// Ctrl-C in a call from the main thread, the one thread that runs Python's
// signal handlers: asked, under the interpreter lock, between rounds. Calls
// from other threads are not asked, so that they never wait for the lock.
std::function<bool()> interruptCheck() {
  const py::module_ threading = py::module_::import("threading");
  // Compared once per call, while the calling thread still holds the interpreter lock; the answer
  // stays true for the whole call, since the thread does not change.
  const py::object mainThread = threading.attr("main_thread")().attr("ident");
  if (!mainThread.equal(threading.attr("get_ident")())) {
    // An empty function stands for a call that is not asked to stop.
    return {};
  }
  return [] {
    // played() has released the lock by the time this runs, and the Python API may not be used
    // without it. The guard gives it back when the check returns, so the battles go on without it.
    py::gil_scoped_acquire acquire;
    // Runs the handlers of signals that have arrived. A nonzero result means that a handler
    // raised, and its exception stays pending in this thread, where played() picks it up after the
    // battles have stopped.
    return PyErr_CheckSignals() != 0;
  };
}

// Plays `call` with the interpreter lock released; a call stopped by Ctrl-C
// raises what the signal's handler raised (KeyboardInterrupt).
template <class Call>
zun::Results played(zun::PlayOptions& options, const Call& call) {
  // Must come before the release below, because interruptCheck imports a module and calls Python
  // functions.
  options.stopRequested = interruptCheck();
  try {
    // Declared inside the try block on purpose: when the call throws, leaving the block destroys
    // this guard and takes the lock back before a handler runs. Outside the block, the handler
    // below would touch Python's error state without the lock.
    py::gil_scoped_release release;
    return call(options);
  } catch (const zun::Stopped&) {
    // The constructor takes up the exception that PyErr_CheckSignals left pending, so a handler
    // that raises something other than KeyboardInterrupt is reported just as faithfully.
    // Exceptions other than zun::Stopped pass through to the module's translator.
    throw py::error_already_set();
  }
}

// The cast copies the diagnostic into the Python object, which can thus outlive the C++ exception
// it came from.
py::object diagnosticObject(const zun::Diagnostic& diagnostic) { return py::cast(diagnostic); }

// pybind11 makes a bound object's C++ value in its __init__, so an object
// made by __new__ alone (Warrior.__new__(Warrior), as pickle and copy make
// objects) would have none and a use of it would read memory never written.
// Here __new__ makes the value: a class with an __init__ runs it from
// __new__ (the call of __init__ that follows finds the value made and does
// nothing), a class made only by the module's functions refuses. The classes
// are final, so that __init__ is always theirs.
newfunc pybindNew = nullptr;

// Replaces the __new__ of a finished class. hasInit must say whether the class was bound with a
// py::init: with false, direct creation and pickling are both refused.
void makeOnNew(const py::object& cls, bool hasInit) {
  auto* own = reinterpret_cast<PyTypeObject*>(cls.ptr());
  // Read before __new__ is set below. That assignment changes the type's tp_new to a slot that
  // looks up the Python-level __new__, so reading it afterwards would make the function below call
  // itself without end. One variable serves all the classes because they inherit the same tp_new
  // from pybind11's base class.
  pybindNew = own->tp_new;
  // The class is held as a bare pointer, without a reference of its own: the function is stored in
  // that very class, and a counted reference would form a cycle.
  const auto made = [own, hasInit](const py::handle& type, const py::args& args, const py::kwargs& kwargs) {
    const std::string name = own->tp_name;
    if (!hasInit) {
      throw py::type_error(name + " objects are made by the zun module's functions, not directly");
    }
    // As a static method, __new__ is given its type explicitly and can be called with any object
    // there. Warrior.__new__(Settings) is refused here; otherwise it would return a Warrior where
    // a Settings was asked for.
    if (type.ptr() != reinterpret_cast<PyObject*>(own)) {
      throw py::type_error(name + ".__new__(" + py::repr(type).cast<std::string>() + "): not " + name);
    }
    // tp_new returns a new reference, so it is taken over without another count. From here `self`
    // owns the object, and a failure below releases it.
    py::object self = py::reinterpret_steal<py::object>(pybindNew(own, args.ptr(), kwargs.ptr()));
    // The null test comes first, so that __init__ is not run on nothing. Warrior.__new__(Warrior)
    // with no state fails inside __init__, and its TypeError is passed on in place of an object
    // without a value.
    if (!self || own->tp_init(self.ptr(), args.ptr(), kwargs.ptr()) < 0) {
      throw py::error_already_set();
    }
    return self;
  };
  // Python makes __new__ static by itself only when it stands in a class body; set afterwards, it
  // is wrapped here so that the function receives exactly the arguments passed, with the type
  // first.
  py::setattr(cls, "__new__",
              py::staticmethod(py::cpp_function(made, py::name("__new__"), py::scope(cls),
                                                py::sibling(py::getattr(cls, "__new__", py::none())))));
  if (!hasInit) {
    // Pickle's oldest protocols would otherwise make one with the base
    // class of pybind11's objects, which aborts the process.
    const auto refused = [own](const py::object&) -> py::object {
      throw py::type_error(std::string("cannot pickle '") + own->tp_name + "' object");
    };
    // The __reduce_ex__ that classes inherit from object hands over to an overridden __reduce__,
    // so this one method answers for every pickle protocol and for the copy module.
    py::setattr(cls, "__reduce__", py::cpp_function(refused, py::name("__reduce__"), py::is_method(cls)));
  }
}

// A method bound by reference: pybind11 gives a method bound by its member
// pointer a null `this` for None (Warrior.name.fget(None)).
template <class T, class R>
auto method(R (T::*get)() const) {
  // Taking `const T&` makes pybind11 refuse None with a TypeError before the body runs. The lambda
  // returns by value, so even a getter that returns a reference gives Python its own copy, which
  // does not depend on the life of the object it was read from.
  return [get](const T& self) { return (self.*get)(); };
}

// Appended to the first lines of three docstrings, so a change here must hold for play,
// round_robin and against alike. The text starts with a line break, which after the break that
// ends those first lines makes the blank line between them.
constexpr const char* kPlayArguments = R"(
rounds          rounds of each pair's match (default 100; with a hill at most 1000000)
seed            the tournament seed, 0 ... 2**64 - 1, from which each pair's placements
                follow as Zuntour's --seed; None draws one (Results.seed tells it)
placement_seed  with a hill: the first random value of every pair's match, as
                Zuntour's --placement-seed (1 ... 2**31 - 2)
threads         threads to play on (default 1; 0: one per processor); the results are
                the same for any number. The interpreter lock is released while the
                battles run, so several Python threads can play at once.
per_round       keep every round's results (Results.rounds), at most 2**25 rounds a call
statistics      also count each warrior's steps in every round: the most processes,
                processes created, words written and executed (the battles run
                about a third slower)

Raises zun.Error when the warriors were assembled for different settings or the
options make no match; TypeError for arguments of the wrong type. Ctrl-C stops a
call made on the main thread between two rounds (KeyboardInterrupt).)";

}  // namespace

// The order matters: the exception types come before the translator that uses them, the classes
// before makeOnNew changes them, and the functions last. pybind11 writes a function's signature
// when it is defined and can name only the classes registered by then.
PYBIND11_MODULE(zun, m) {
  m.doc() =
      "RedCode warriors assembled and played as the Zun tools play them.\n\n"
      "    import zun\n"
      "    settings = zun.Settings('94nop')\n"
      "    a = zun.load('paper.red', settings)\n"
      "    b = zun.assemble(';name imp\\nMOV.I 0, 1\\n', settings)\n"
      "    results = zun.play(a, b, rounds=100, seed=7)\n"
      "    print(results.pairs[0].score_a, results.rounds.winner[:10])\n\n"
      "The results of play, round_robin and against are those of Zuntour for the same\n"
      "warriors, settings and seed (Results.json() is its --json document).";
  m.attr("__version__") = zun::version();

  // Exceptions: zun.Error (a ValueError) and zun.AssemblyError, which holds
  // the diagnostics. Kept for the life of the process.
  static PyObject* errorType = PyErr_NewExceptionWithDoc(
      "zun.Error",
      "What libzun could not do: bad settings, a warrior that does not load, a match that cannot be played.",
      PyExc_ValueError, nullptr);
  // Made with errorType as its base, so `except zun.Error` catches it too, and so does `except
  // ValueError`. Both types are static because the translator below is passed as a plain function
  // pointer and cannot capture anything.
  static PyObject* assemblyErrorType = PyErr_NewExceptionWithDoc(
      "zun.AssemblyError",
      "A source that does not assemble, or that the rules refuse: .diagnostics lists every message "
      "(zun.Diagnostic), errors and warnings.",
      errorType, nullptr);
  m.add_object("Error", py::handle(errorType).inc_ref());
  m.add_object("AssemblyError", py::handle(assemblyErrorType).inc_ref());
  // Turns the library's exceptions into Python ones. An exception of another type leaves through
  // the rethrow, and pybind11 then offers it to the translators registered earlier. It runs with
  // the interpreter lock held, because the release guards in the bound functions are gone once an
  // exception has left them.
  py::register_exception_translator([](std::exception_ptr failure) {
    try {
      // Rethrowing a null exception_ptr is undefined behaviour, hence the test.
      if (failure) {
        std::rethrow_exception(failure);
      }
    } catch (const zun::AssemblyError& error) {
      py::list diagnostics;
      for (const zun::Diagnostic& diagnostic : error.diagnostics()) {
        diagnostics.append(diagnosticObject(diagnostic));
      }
      // The instance is made by hand, where PyErr_SetString would do for a bare message, because
      // the list of diagnostics has to be attached to it before it is raised.
      py::object instance =
          py::reinterpret_steal<py::object>(PyObject_CallFunction(assemblyErrorType, "s", error.what()));
      if (!instance) {
        // The failed call has already set a Python exception, and that one is raised instead.
        return;
      }
      instance.attr("diagnostics") = diagnostics;
      PyErr_SetObject(assemblyErrorType, instance.ptr());
    } catch (const zun::Error& error) {
      PyErr_SetString(errorType, error.what());
    }
  });

  // Bound without a py::init: Python receives these objects from Warrior.warnings and
  // AssemblyError.diagnostics and can only read their fields.
  py::class_<zun::Diagnostic>(m, "Diagnostic", py::is_final(),
                              "One message of the assembler or the loader about a warrior.")
      .def_property_readonly(
          "severity",
          [](const zun::Diagnostic& d) { return d.severity == zun::Diagnostic::Severity::Error ? "error" : "warning"; },
          "'error' or 'warning'")
      .def_readonly("file", &zun::Diagnostic::file, "the file, or the name the source text was given")
      .def_readonly("line", &zun::Diagnostic::line, "from 1; 0 for a message about the whole warrior")
      .def_readonly("column", &zun::Diagnostic::column, "from 1, in bytes; 0 without a line")
      .def_readonly("message", &zun::Diagnostic::message)
      .def("__str__", method(&zun::Diagnostic::text))
      .def("__repr__", [](const zun::Diagnostic& d) { return "<zun.Diagnostic " + d.text() + ">"; });

  // The keywords must stay in step with the parameters of makeSettings, which pybind11 matches by
  // position: the first py::arg names its first parameter, and so on. They must also match the
  // keys that __reduce__ writes.
  py::class_<PySettings>(m, "Settings", py::is_final(),
                         "The rules that warriors are assembled and played by, as the tools take them.\n\n"
                         "hill            a row of the settings table (zun.hill_names()), as --hill NAME;\n"
                         "                None: the object format's rules (Zunak's), as Zuntour without --hill\n"
                         "core_size, max_processes, max_cycles, max_length, min_distance, pspace_size\n"
                         "                single values in place of the row's (without a hill only core_size)\n"
                         "hill_arithmetic read sources' sums as the hills' assembler did, 10-2*3+1 is 3\n"
                         "                (with a hill; as --hill-arithmetic)\n"
                         "c_arithmetic    read them as C does, 10-2*3+1 is 5, with a warning where the\n"
                         "                hills' reading differs (with a hill; as --c-arithmetic)\n"
                         "                Without either, sums are read as the row reads them: the public\n"
                         "                hills' rows as their assembler did, the row 'zunak' as C does.\n"
                         "values          -D NAME=VALUE for every source (with a hill): a dict or a list of\n"
                         "                (name, value) pairs\n\n"
                         "The attributes give the values the settings come to. Raises zun.Error for\n"
                         "settings that make no match.")
      .def(py::init(&makeSettings), py::arg("hill") = py::none(), py::kw_only(), py::arg("core_size") = py::none(),
           py::arg("max_processes") = py::none(), py::arg("max_cycles") = py::none(),
           py::arg("max_length") = py::none(), py::arg("min_distance") = py::none(),
           py::arg("pspace_size") = py::none(), py::arg("hill_arithmetic") = false,
           py::arg("c_arithmetic") = false, py::arg("values") = py::none())
      .def_property_readonly("hill",
                             [](const PySettings& s) -> py::object {
                               // Both branches are wrapped in py::object because the conditional
                               // operator needs one common type, and None and a str have different
                               // C++ types.
                               return s.rules.hill.empty() ? py::object(py::none()) : py::object(py::str(s.rules.hill));
                             })
      .def_property_readonly(
          "rules94", [](const PySettings& s) { return s.rules.rules94; }, "True for the '94 rules (every hill)")
      .def_property_readonly("core_size", [](const PySettings& s) { return s.rules.coreSize; })
      .def_property_readonly("max_processes", [](const PySettings& s) { return s.rules.maxProcesses; })
      .def_property_readonly("max_cycles", [](const PySettings& s) { return s.rules.maxCycles; })
      .def_property_readonly("max_length", [](const PySettings& s) { return s.rules.maxLength; })
      .def_property_readonly("min_distance", [](const PySettings& s) { return s.rules.minDistance; })
      .def_property_readonly("pspace_size", [](const PySettings& s) { return s.rules.pSpaceSize; })
      .def_property_readonly(
          "hill_arithmetic", [](const PySettings& s) { return s.rules.hillArithmetic; },
          "True when sources' sums are read as the hills' assembler read them, False: as C reads them")
      .def_property_readonly("values", [](const PySettings& s) { return s.settings.values; })
      .def("__reduce__",
           [](const py::object& self) {
             // Pickled as the call that makes the settings again.
             const zun::Settings& g = self.cast<const PySettings&>().settings;
             // Pickles the settings as given, not the resolved rules: for Settings('94nop')
             // core_size stays None and is worked out again when unpickled. The resolved values
             // would not do, since without a hill only core_size may be given.
             py::dict keywords;
             keywords["core_size"] = g.coreSize;
             keywords["max_processes"] = g.maxProcesses;
             keywords["max_cycles"] = g.maxCycles;
             keywords["max_length"] = g.maxLength;
             keywords["min_distance"] = g.minDistance;
             keywords["pspace_size"] = g.pSpaceSize;
             keywords["hill_arithmetic"] = g.hillArithmetic;
             keywords["c_arithmetic"] = g.cArithmetic;
             // A list of pairs whichever form the caller used, which makeSettings accepts as it
             // is.
             keywords["values"] = g.values;
             // __reduce__ can pass only positional arguments to the callable it names, but
             // everything except hill is keyword-only. The partial carries the keywords, and
             // unpickling then calls partial(Settings, core_size=None, ...)('94nop').
             const py::object call = py::module_::import("functools").attr("partial")(self.get_type(), **keywords);
             return py::make_tuple(
                 call, py::make_tuple(g.hill.empty() ? py::object(py::none()) : py::object(py::str(g.hill))));
           })
      .def("__eq__",
           [](const PySettings& a, const PySettings& b) {
             // Compares what the settings come to, so a value taken from the hill's row equals the
             // same value written out, provided the resolved rules agree. The values are compared
             // in order: A then B differs from B then A. As __eq__ is defined without __hash__,
             // pybind11 makes Settings unhashable, so they cannot be dict keys.
             return a.rules == b.rules && a.settings.values == b.settings.values;
           })
      .def("__repr__", [](const PySettings& s) {
        const zun::Rules& r = s.rules;
        // Shows resolved values, so options the caller left out appear too.
        std::string text = "zun.Settings(" + (r.hill.empty() ? std::string("None") : "'" + r.hill + "'") +
                           ", core_size=" + std::to_string(r.coreSize);
        // Outside the '94 rules only the core size is printed, because the constructor takes no
        // other single value without a hill: a core of 8000 then reads zun.Settings(None,
        // core_size=8000).
        if (r.rules94) {
          text += ", max_processes=" + std::to_string(r.maxProcesses) + ", max_cycles=" + std::to_string(r.maxCycles) +
                  ", max_length=" + std::to_string(r.maxLength) + ", min_distance=" + std::to_string(r.minDistance) +
                  ", pspace_size=" + std::to_string(r.pSpaceSize);
        }
        if (r.rules94) {
          // Exactly one of the two flags is printed, the one for the reading in force, even when
          // the caller gave neither.
          text += r.hillArithmetic ? ", hill_arithmetic=True" : ", c_arithmetic=True";
        }
        return text + ")";
      });

  // Python gets no way to change a Warrior: its properties have no setters. The functions that
  // play depend on this, since they read warriors while the interpreter lock is released and other
  // threads may be using the same objects.
  py::class_<zun::Warrior>(m, "Warrior", py::is_final(),
                           "An assembled warrior (zun.assemble, zun.load): made once, it plays any number of\n"
                           "matches, on any threads at once. It pickles, for pools of processes.")
      .def_property_readonly("name", method(&zun::Warrior::name))
      .def_property_readonly("author", method(&zun::Warrior::author))
      .def_property_readonly("file", method(&zun::Warrior::file))
      .def_property_readonly("length", method(&zun::Warrior::length), "words loaded into the core")
      .def_property_readonly("start", method(&zun::Warrior::start), "the instruction its first process starts at")
      .def_property_readonly("pin", method(&zun::Warrior::pin), "the PIN of a '94 source, or None")
      .def_property_readonly("hash", method(&zun::Warrior::hashText),
                             "Zuntour's hash of its contents, 16 hexadecimal digits")
      .def_property_readonly("warnings", method(&zun::Warrior::warnings),
                             "the warnings of its assembly (zun.Diagnostic)")
      .def_property_readonly(
          "settings",
          [](const zun::Warrior& w) {
            // Puts together the two parts the warrior carries, in the field order of PySettings,
            // without resolving again.
            return PySettings{w.settings(), w.rules()};
          },
          "the settings it was assembled for")
      .def(py::init([](const py::bytes& state) { return zun::Warrior::fromBytes(std::string(state)); }),
           py::arg("state"),
           "The warrior whose pickled state (the bytes of zun::Warrior::toBytes) is given;\n"
           "zun.assemble and zun.load make warriors.")
      .def("__reduce__",
           [](const py::object& self) {
             // Unpickling calls Warrior(state) with these bytes, which leads to fromBytes through
             // the py::init above. A change to what toBytes writes must be matched there.
             return py::make_tuple(self.get_type(),
                                   py::make_tuple(py::bytes(self.cast<const zun::Warrior&>().toBytes())));
           })
      .def("__repr__", [](const zun::Warrior& w) {
        return "<zun.Warrior '" + w.name() + "', " + std::to_string(w.length()) + " words, hash " + w.hashText() + ">";
      });

  // dynamic_attr gives the objects a __dict__, which the `rounds` property needs as its cache.
  // There is no py::init, so these objects come from play, round_robin and against.
  py::class_<zun::Results>(m, "Results", py::is_final(), py::dynamic_attr(),
                           "The results of play, round_robin or against, as Zuntour gives them.\n\n"
                           "warriors   the warriors, by index (with against: the warriors, then the opponents)\n"
                           "pairs      one per pair in Zuntour's order: a, b (Program #1 and #2, indices),\n"
                           "           name_a, name_b, s (the first random value of its placements),\n"
                           "           wins_a, wins_b, ties, score_a, score_b, instructions\n"
                           "standings  best first: warrior, name, rank, score, wins, losses, ties\n"
                           "rounds     every round (per_round=True), as columns: NumPy arrays when NumPy is\n"
                           "           installed, else lists; one entry per round, by pair then round:\n"
                           "           pair, round, load (n x 2: load addresses of a and b), first (0: a\n"
                           "           moved first), winner (0: a, 1: b, -1: a tie), instructions,\n"
                           "           alive (n x 2), survivors, place (n x 2: 1 for the winner, both 1 in\n"
                           "           a tie, 2 for the loser), processes_at_end (n x 2), death_step\n"
                           "           (n x 2: the round's executions at the death, -1: survived),\n"
                           "           survival_share (n x 2: the sum over the executions of 1 / the\n"
                           "           warriors alive, while alive); with statistics=True also (n x 2\n"
                           "           each): most_processes, processes_created, words_written and\n"
                           "           words_executed (distinct addresses)\n"
                           "seed, rounds_per_pair, placement_seed, settings\n"
                           "json()     Zuntour's --json document of these results\n"
                           "table()    Zuntour's table")
      .def_readonly("seed", &zun::Results::seed)
      .def_readonly("rounds_per_pair", &zun::Results::roundsPerPair)
      .def_readonly("placement_seed", &zun::Results::placementSeed)
      .def_property_readonly("settings",
                             [](const zun::Results& r) {
                               // One warrior can speak for all because a match is refused when its
                               // warriors were assembled for different settings. Relies on there
                               // being at least one warrior, since front() is not preceded by a
                               // test.
                               return PySettings{r.warriors.front().settings(), r.warriors.front().rules()};
                             })
      .def_readonly("warriors", &zun::Results::warriors)
      .def_property_readonly("pairs", &pairList)
      .def_property_readonly("standings", &standingList)
      .def_property_readonly("rounds",
                             [](const py::object& self) {
                               // Made on the first access, then kept.
                               py::dict kept = self.attr("__dict__");
                               // The getter takes the Python object, not the C++ Results, because
                               // the cache lives in the object's __dict__. Each access returns the
                               // same columns, so values a caller overwrites in them stay
                               // overwritten.
                               if (!kept.contains("_rounds")) {
                                 kept["_rounds"] = roundColumns(self.cast<const zun::Results&>());
                               }
                               // The subscript gives only an accessor into the dict; the
                               // conversion fetches the value as an object that can be returned.
                               return py::object(kept["_rounds"]);
                             })
      .def("json", method(&zun::Results::json))
      .def("table", method(&zun::Results::table))
      .def("__repr__", [](const zun::Results& r) {
        return "<zun.Results of " + std::to_string(r.warriors.size()) + " warriors, " + std::to_string(r.pairs.size()) +
               " pairs of " + std::to_string(r.roundsPerPair) + " rounds, seed " + std::to_string(r.seed) + ">";
      });

  // The flag is true exactly for the two classes bound with a py::init above. A class added to the
  // module needs such a call as well, after its definition is complete.
  makeOnNew(m.attr("Diagnostic"), false);
  makeOnNew(m.attr("Settings"), true);
  makeOnNew(m.attr("Warrior"), true);
  makeOnNew(m.attr("Results"), false);

  m.def("hill_names", &zun::hillNames, "The rows of the settings table that Settings(hill) takes, in order.");

  m.def(
      "assemble",
      [](const std::string& source, const py::object& settings, const std::string& file) {
        // Done while the lock is still held, because settingsOf inspects Python objects. The
        // source and file are C++ strings by now, so the assembly below needs nothing from Python.
        const zun::Settings chosen = settingsOf(settings);
        // Ends after the warrior has been returned or an exception thrown, so the lock is held
        // again when pybind11 wraps the Warrior or the translator builds the list of diagnostics.
        py::gil_scoped_release release;
        return zun::assemble(source, chosen, file);
      },
      py::arg("source"), py::arg("settings") = py::none(), py::kw_only(), py::arg("file") = "",
      "Assembles RedCode source text (str or bytes) as Zuntour assembles a source file. settings is a\n"
      "zun.Settings, a hill's name or None (the object format's rules in a core of 8000);\n"
      "file names the source in messages and, without a ;name line, gives its name.\n"
      "Raises zun.AssemblyError (with .diagnostics) when it does not assemble or the rules\n"
      "refuse it (a RET or more than MAXLENGTH instructions under a hill).");

  m.def(
      "load",
      [](const std::string& path, const py::object& settings) {
        // Same order as in assemble: the settings are read under the lock, then the file is read
        // and assembled without it.
        const zun::Settings chosen = settingsOf(settings);
        py::gil_scoped_release release;
        return zun::load(path, chosen);
      },
      py::arg("path"), py::arg("settings") = py::none(),
      "Loads a warrior as Zuntour does: a RedCode source, or an object file NAME.obj made\n"
      "for the settings' core size. Raises zun.AssemblyError as assemble does, also for a\n"
      "file that cannot be read.");

  m.def(
      "play",
      [](const zun::Warrior& a, const zun::Warrior& b, std::int64_t rounds, std::optional<std::uint64_t> seed,
         std::optional<std::int64_t> placementSeed, unsigned threads, bool perRound, bool statistics) {
        // a and b are references into the Python objects, which the call's arguments keep alive
        // while the lock is released. The options are a local that is not const, because played()
        // adds the stop check to them before it runs the lambda.
        zun::PlayOptions options = playOptions(rounds, seed, placementSeed, threads, perRound, statistics);
        return played(options, [&](const zun::PlayOptions& chosen) { return zun::play(a, b, chosen); });
      },
      py::arg("a"), py::arg("b"), py::arg("rounds") = 100, py::kw_only(), py::arg("seed") = py::none(),
      py::arg("placement_seed") = py::none(), py::arg("threads") = 1, py::arg("per_round") = true,
      py::arg("statistics") = false,
      (std::string("The match of warrior a (Program #1) and warrior b, as Zuntour plays the pair.\n") + kPlayArguments)
          .c_str());

  m.def(
      "round_robin",
      [](const std::vector<zun::Warrior>& warriors, std::int64_t rounds, std::optional<std::uint64_t> seed,
         std::optional<std::int64_t> placementSeed, unsigned threads, bool perRound, bool statistics) {
        // The conversion from a Python list has copied the warriors into this vector, so another
        // thread that changes the list during the battles does not affect them.
        zun::PlayOptions options = playOptions(rounds, seed, placementSeed, threads, perRound, statistics);
        return played(options, [&](const zun::PlayOptions& chosen) { return zun::roundRobin(warriors, chosen); });
      },
      py::arg("warriors"), py::arg("rounds") = 100, py::kw_only(), py::arg("seed") = py::none(),
      py::arg("placement_seed") = py::none(), py::arg("threads") = 1, py::arg("per_round") = true,
      py::arg("statistics") = false,
      (std::string("Every pair of the warriors once, as Zuntour plays a round robin of them.\n") + kPlayArguments)
          .c_str());

  m.def(
      "against",
      [](const std::vector<zun::Warrior>& warriors, const std::vector<zun::Warrior>& opponents, std::int64_t rounds,
         std::optional<std::uint64_t> seed, std::optional<std::int64_t> placementSeed, unsigned threads, bool perRound,
         bool statistics) {
        // The pairs' indices run on from the warriors into the opponents: with 3 warriors and 2
        // opponents, the opponents are 3 and 4 in Results.warriors, and there are 3 * 2 = 6 pairs,
        // which at the default 100 rounds makes 600 rounds to keep.
        zun::PlayOptions options = playOptions(rounds, seed, placementSeed, threads, perRound, statistics);
        return played(options, [&](const zun::PlayOptions& chosen) { return zun::against(warriors, opponents, chosen); });
      },
      py::arg("warriors"), py::arg("opponents"), py::arg("rounds") = 100, py::kw_only(), py::arg("seed") = py::none(),
      py::arg("placement_seed") = py::none(), py::arg("threads") = 1, py::arg("per_round") = true,
      py::arg("statistics") = false,
      (std::string("Each warrior against each opponent, as Zuntour's WARRIOR... --against OPPONENT...:\n"
                   "the results list the warriors, then the opponents. To score candidates against\n"
                   "champions, assemble the champions once and pass them every time.\n") +
       kPlayArguments)
          .c_str());
}
