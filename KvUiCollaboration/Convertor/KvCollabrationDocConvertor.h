#pragma once

#include <functional>
#include <map>
#include <string>

#include "KvUiCollaborationExport.h"
#include "vorn/OwnerPtr.h"

namespace vorn {
class IDocument;
class IElement;
class IParameterDefinitionLibrary;
} // namespace vorn

namespace kv {

class KvCollabrationElementConvertor;

// Makes the converter of one element: (target document, library of the
// collaboration document).
using ConvertorCreator = std::function<vorn::OwnerPtr<KvCollabrationElementConvertor>(
    vorn::IDocument*, vorn::IParameterDefinitionLibrary*)>;

// Category code -> converter creator; a second registration of a code
// replaces the first.
class ConvertorFactory
{
public:
    static void RegisterConvertor(const std::wstring& categoryCode, ConvertorCreator creator);
    // Empty when the code has no converter.
    static vorn::OwnerPtr<KvCollabrationElementConvertor> CreateConvertor(const std::wstring& categoryCode,
                                                                          vorn::IDocument* pTargetDocument,
                                                                          vorn::IParameterDefinitionLibrary* pLibrary);
    static const std::map<std::wstring, ConvertorCreator>& Registered();
};

// Turns the elements of one collaboration document into host structural
// elements of a target document, each through the converter of its category.
class KV_UICOLLABORATION_API KvCollabrationDocConvertor
{
public:
    KvCollabrationDocConvertor(vorn::IDocument* pCollabrationDoc, vorn::IDocument* pTargetDoc);
    virtual ~KvCollabrationDocConvertor();

    // False only without a collaboration document or a progress reporter.
    virtual bool ConvertFromCollabration();

protected:
    // The element's category code, or empty.
    std::wstring GetCategoryCode(vorn::IElement* pElement) const;

private:
    void InitConvertorFactory();

    vorn::IDocument* m_pCollabrationDoc;
    vorn::IDocument* m_pTargetDoc;
    vorn::IParameterDefinitionLibrary* m_pParameterDefinitionLibrary;
};

} // namespace kv
