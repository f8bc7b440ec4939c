#pragma once

#include <string>

#include "wyd/sim/Store.h"

namespace wyd::sim::detail {

// Name of the only key-derivation scheme a store may name.
extern const char* const kPasswordAlgorithm;

// A fresh entry for this password; false when no random salt can be had or
// the iteration count is out of range.
bool MakePassword(const std::wstring& password, int iterations, PasswordEntry& entry);

// True when the password derives the entry's hash (compared in constant time).
bool CheckPassword(const std::wstring& password, const PasswordEntry& entry);

} // namespace wyd::sim::detail
