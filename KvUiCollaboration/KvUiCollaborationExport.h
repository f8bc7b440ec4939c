/*
 * Gives marked symbols default visibility only while the library itself is built.
 */
#pragma once

#if defined(KV_UICOLLABORATION_BUILDING)
#define KV_UICOLLABORATION_API __attribute__((visibility("default")))
#else
#define KV_UICOLLABORATION_API
#endif
