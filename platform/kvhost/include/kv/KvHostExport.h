/*
 * Marks classes for export while the library itself is built; elsewhere KVHOST_API expands to
 * nothing.
 */
#pragma once

#if defined(KVHOST_BUILDING_LIBRARY)
#define KVHOST_API __attribute__((visibility("default")))
#else
#define KVHOST_API
#endif
