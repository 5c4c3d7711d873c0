// duel: plays two warriors by the '94 rules of a hill, as
// `Zuntour --hill HILL --seed 1 --rounds 100 A B` plays them, and prints the
// table and how the first rounds ended. A small program on libzun.
//
//     duel A.red B.red [HILL]

#include <zun/zun.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: duel WARRIOR WARRIOR [HILL]\n";
    return 1;
  }
  try {
    zun::Settings settings;
    settings.hill = argc == 4 ? argv[3] : "94nop";
    const zun::Warrior a = zun::load(argv[1], settings);
    const zun::Warrior b = zun::load(argv[2], settings);
    zun::PlayOptions options;
    options.rounds = 100;
    options.seed = 1;
    const zun::Results results = zun::play(a, b, options);
    std::cout << results.table();
    for (const zun::RoundResult& round : results.rounds) {
      if (round.round == 5) {
        break;
      }
      std::cout << "round " << round.round << ": "
                << (round.outcome == zun::Outcome::Tie
                        ? "a tie"
                        : (round.outcome == zun::Outcome::FirstWins ? a : b).name() + " wins")
                << " after " << round.instructions << " instructions\n";
    }
    return 0;
  } catch (const zun::AssemblyError& error) {
    for (const zun::Diagnostic& diagnostic : error.diagnostics()) {
      std::cerr << diagnostic.text() << '\n';
    }
  } catch (const zun::Error& error) {
    std::cerr << "duel: error: " << error.what() << '\n';
  }
  return 1;
}
