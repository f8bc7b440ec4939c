/*
 * Declares two unrelated import roots, one holding a document pair and one a single element, with
 * the column converter derived from the latter; both keep raw pointers and own none.
 */
#pragma once

#include "KvUiCollaborationExport.h"

namespace vorn {
// Forward declarations suffice because only pointers to these types appear here.
class IDocument;
class IElement;
} // namespace vorn

namespace kv {

// A document-import converter kept for other host modules; it converts
// nothing.
class KV_UICOLLABORATION_API KvCollaborationDocImportConvertor
{
public:
    KvCollaborationDocImportConvertor();
    KvCollaborationDocImportConvertor(const KvCollaborationDocImportConvertor& other);
    ~KvCollaborationDocImportConvertor();
    KvCollaborationDocImportConvertor& operator=(const KvCollaborationDocImportConvertor& other);

    virtual bool Convert();

private:
    // Null after the default constructor; copying takes over the pointer values.
    vorn::IDocument* m_pSourceDocument;
    vorn::IDocument* m_pTargetDocument;
    void* m_pContext;
};

// Element-import converters beside it; they convert nothing either.
class KvCollaborationElementImportConvertor
{
public:
    KvCollaborationElementImportConvertor();
    KvCollaborationElementImportConvertor(vorn::IDocument* pDocument, vorn::IElement* pElement);
    virtual ~KvCollaborationElementImportConvertor();

    // Pure, so this class cannot be created by itself; Apply has a body and may be inherited.
    virtual bool Convert() = 0;
    virtual bool Apply();

protected:
    vorn::IDocument* m_pDocument;
    vorn::IElement* m_pElement;
};

class KvCollaborationColumnImportConvertor : public KvCollaborationElementImportConvertor
{
public:
    using KvCollaborationElementImportConvertor::KvCollaborationElementImportConvertor;

    bool Convert() override;
    bool Apply() override;
};

} // namespace kv
