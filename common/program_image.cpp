/*
 * Constructing an image takes the next number and reseeds std::rand.
 */
#include "program_image.h"

#include <cstdlib>
#include <ctime>

ProgramImage::ProgramImage() : number(imageCounter++) {
  std::srand(static_cast<unsigned>(std::time(nullptr)));
}
