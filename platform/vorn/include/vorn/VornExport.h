/*
 * Exports marked symbols while the library is built; expands to nothing elsewhere.
 */
#pragma once

#if defined(VORN_BUILDING_LIBRARY)
/* Keeps them exported even under -fvisibility=hidden. */
#define VORN_API __attribute__((visibility("default")))
#else
#define VORN_API
#endif
