/*
 * Gives a core word's listing text from its fourth character on, without the listing's indent.
 */
#include "word_text.h"

#include "instruction_text.h"

std::string wordText(const Instruction& word, std::uint32_t coreSize, bool rules94) {
  return instructionText(word, coreSize, fieldWidthFor(coreSize), rules94 ? Rules::icws94 : Rules::zunak).substr(3);
}
