#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "KvCollabrationTextLess.h"

namespace kv {

// Collaboration family name -> host family name; other names stay as they are.
extern const std::map<std::wstring, std::wstring, TextLess> FamilyNameMap;

// Writes a family document for a host family name; returns its path, or an
// empty path when it wrote none.
using FamilyDocumentCreator = std::function<std::wstring(const std::wstring&)>;

// Category code -> family-document creator. A second registration of a code
// replaces the first.
// Every converter registers all six again: a code is looked up without a
// copy of its text.
using FamilyCreatorMap = std::map<std::wstring, FamilyDocumentCreator, std::less<>>;
extern FamilyCreatorMap FamilyCreatorRegistry;
void RegisterFamilyCreator(std::wstring_view categoryCode, FamilyDocumentCreator creator);
// The same for a plain function, where `hint` is the entry that is expected
// to hold the code: a right hint spares the look-up, a wrong one (end()
// included) costs it. Gives the entry registered.
using FamilyDocumentFunction = std::wstring (*)(const std::wstring&);
FamilyCreatorMap::iterator RegisterFamilyCreator(std::wstring_view categoryCode, FamilyDocumentFunction creator,
                                                 FamilyCreatorMap::iterator hint);
// An empty callable when the code has none.
FamilyDocumentCreator GetFamilyCreator(const std::wstring& categoryCode);

} // namespace kv
