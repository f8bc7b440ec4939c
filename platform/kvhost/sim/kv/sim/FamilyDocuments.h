#pragma once

// Control side of the built-in structure family documents.

#include <string>
#include <vector>

#include "kv/KvHostExport.h"

namespace kv::sim {

struct KVHOST_API WrittenFamilyDocument
{
    std::string Kind; // "column", "wall", "beam", "floor", "wall-hole", "plate-hole"
    std::wstring FamilyName;
    std::wstring Path;
};

class KVHOST_API FamilyDocuments
{
public:
    // Default folder, creators working, no records.
    static void Reset();
    // Where the creators write; empty means
    // ${XDG_CACHE_HOME:-$HOME/.cache}/kvhost/families.
    static void SetFolder(const std::string& folder);
    static std::string Folder();
    // While set, every creator writes nothing and returns an empty path.
    static void SetCreatorsFail(bool fail);
    static std::vector<WrittenFamilyDocument> Written();
};

} // namespace kv::sim
