#pragma once

#include <functional>
#include <map>
#include <string>

namespace kv {

// Collaboration family name -> host family name; other names stay as they are.
extern const std::map<std::wstring, std::wstring> FamilyNameMap;

// Writes a family document for a host family name; returns its path, or an
// empty path when it wrote none.
using FamilyDocumentCreator = std::function<std::wstring(const std::wstring&)>;

// Category code -> family-document creator. A second registration of a code
// replaces the first.
extern std::map<std::wstring, FamilyDocumentCreator> FamilyCreatorRegistry;
void RegisterFamilyCreator(const std::wstring& categoryCode, FamilyDocumentCreator creator);
// An empty callable when the code has none.
FamilyDocumentCreator GetFamilyCreator(const std::wstring& categoryCode);

} // namespace kv
