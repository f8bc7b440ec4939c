/*
 * Keeps two lookup tables for the converters: one from collaboration family names to host family
 * names, one from category codes to the functions that write family documents. Both registration
 * overloads end in one template, which inserts a new entry or updates the existing one, and
 * lookups hand out a copy of the stored callable.
 */
#include "Convertor/KvCollabrationFamilyTables.h"

#include <type_traits>

namespace kv {

const std::map<std::wstring, std::wstring, TextLess> FamilyNameMap = {
    {L"矩形梁", L"现浇混凝土矩形梁"},
    {L"T型梁", L"现浇混凝土T型梁"},
    {L"变截面梁", L"现浇混凝土变截面矩形梁"},
    {L"矩形梯梁", L"现浇混凝土矩形梯梁"},
    {L"T型梯梁", L"现浇混凝土T型梯梁"},
    {L"变截面梯梁", L"现浇混凝土变截面矩形梯梁"},
    {L"矩形柱", L"混凝土矩形柱"},
    {L"圆形柱", L"混凝土圆形柱"},
    {L"L型柱", L"混凝土L型柱"},
    {L"混凝土T型柱", L"T型柱"},
    {L"混凝土Z型柱", L"Z型柱"},
    {L"楼板", L"现浇混凝土楼板"},
    {L"条形基础", L"矩形截面条形基础"},
    {L"T型条形基础", L"T型截面条形基础"},
    {L"剪力墙", L"基本剪力墙"},
    {L"砌体墙", L"基本砌体墙"},
    {L"人防门框墙", L"基本其他墙"},
    {L"挡土墙", L"基本其他墙"},
};

FamilyCreatorMap FamilyCreatorRegistry;

namespace {

// The hint must be end() or an iterator into this registry, since its key is read before any
// search.
template <typename Creator>
FamilyCreatorMap::iterator Register(std::wstring_view categoryCode, Creator&& creator, FamilyCreatorMap::iterator hint)
{
    FamilyCreatorMap::iterator it = hint;
    if (it == FamilyCreatorRegistry.end() || it->first != categoryCode)
    {
        // lower_bound gives either the entry itself or the position where the code belongs, so
        // emplace_hint can insert there without a second search.
        it = FamilyCreatorRegistry.lower_bound(categoryCode);
        if (it == FamilyCreatorRegistry.end() || it->first != categoryCode)
            return FamilyCreatorRegistry.emplace_hint(it, categoryCode, std::forward<Creator>(creator));
    }
    // Most registrations give an entry the very function it holds.
    if constexpr (std::is_same_v<std::decay_t<Creator>, FamilyDocumentFunction>)
    {
        if (const FamilyDocumentFunction* held = it->second.template target<FamilyDocumentFunction>();
            held && *held == creator)
            return it;
    }
    // Assigning in place keeps the map node, so iterators that callers hold as hints stay valid.
    it->second = std::forward<Creator>(creator);
    return it;
}

} // namespace

void RegisterFamilyCreator(std::wstring_view categoryCode, FamilyDocumentCreator creator)
{
    Register(categoryCode, std::move(creator), FamilyCreatorRegistry.end());
}

FamilyCreatorMap::iterator RegisterFamilyCreator(std::wstring_view categoryCode, FamilyDocumentFunction creator,
                                                 FamilyCreatorMap::iterator hint)
{
    return Register(categoryCode, creator, hint);
}

FamilyDocumentCreator GetFamilyCreator(const std::wstring& categoryCode)
{
    auto it = FamilyCreatorRegistry.find(categoryCode);
    return it == FamilyCreatorRegistry.end() ? FamilyDocumentCreator() : it->second;
}

} // namespace kv
