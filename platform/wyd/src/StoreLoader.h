#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "wyd/sim/Store.h"

namespace wyd::sim::detail {

// Parses and checks a whole store. On failure returns null and sets error to
// "<name>: <place>: <reason>"; the place is a JSON pointer, or a line,
// column and byte position for text that is no JSON.
std::shared_ptr<const Store> ParseStore(std::string_view text, const std::string& name, std::string& error);

// Reads the file (bounded) and parses it.
std::shared_ptr<const Store> LoadStoreFile(const std::string& path, std::string& error);

} // namespace wyd::sim::detail
