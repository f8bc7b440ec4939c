/*
 * Marks symbols as exported while the library itself is built; empty otherwise.
 */
#pragma once

#if defined(WYD_BUILDING_LIBRARY)
#define WYD_API __attribute__((visibility("default")))
#else
#define WYD_API
#endif
