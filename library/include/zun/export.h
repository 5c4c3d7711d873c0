#pragma once

// The names that libzun exports; everything else in the library is hidden.
#if defined(ZUN_BUILDING_LIBRARY)
#define ZUN_API __attribute__((visibility("default")))
#else
#define ZUN_API
#endif
