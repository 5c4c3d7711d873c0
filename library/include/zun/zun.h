#pragma once

// libzun: RedCode warriors assembled and played as the Zun tools do.
#include "zun/error.h"
#include "zun/play.h"
#include "zun/settings.h"
#include "zun/warrior.h"
