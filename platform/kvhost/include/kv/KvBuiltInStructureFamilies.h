#pragma once

#include <string>

#include "kv/KvHostExport.h"

namespace kv {

// Writes the host's built-in structure family documents. Each creator writes
// a family document of the given family name into the host's own working
// folder and returns its path, or an empty path when it wrote none (a name
// that cannot name a file gives none).
class KVHOST_API KvBuiltInStructureFamilies
{
public:
    static std::wstring CreateBuildInRectangleColumnFamilyDocument(const std::wstring& familyName);
    static std::wstring CreateBuiltInWallFamilyDocument(const std::wstring& familyName);
    static std::wstring CreateBuiltInRectBeamFamilyDocument(const std::wstring& familyName);
    static std::wstring CreateBuiltInFloorFamilyDocument(const std::wstring& familyName);
    static std::wstring CreateBuiltInRectWallHoleFamilyDocument(const std::wstring& familyName);
    static std::wstring CreateBuiltInPlateHoleFamilyDocument(const std::wstring& familyName);
};

} // namespace kv
