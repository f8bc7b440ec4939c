/*
 * Gives the import converters their bodies: the pointers are stored and copied, and each Convert
 * or Apply defined here answers false without touching them.
 */
#include "Convertor/KvCollaborationDocImportConvertor.h"

namespace kv {

// The members start null, so copying a default-constructed object reads
// nothing undefined.
KvCollaborationDocImportConvertor::KvCollaborationDocImportConvertor()
    : m_pSourceDocument(nullptr), m_pTargetDocument(nullptr), m_pContext(nullptr)
{}

// Memberwise copy: both objects then point at the same documents and context, which neither owns.
KvCollaborationDocImportConvertor::KvCollaborationDocImportConvertor(const KvCollaborationDocImportConvertor& other) =
    default;

KvCollaborationDocImportConvertor::~KvCollaborationDocImportConvertor() = default;

KvCollaborationDocImportConvertor& KvCollaborationDocImportConvertor::operator=(
    const KvCollaborationDocImportConvertor& other) = default;

bool KvCollaborationDocImportConvertor::Convert() { return false; }

KvCollaborationElementImportConvertor::KvCollaborationElementImportConvertor()
    : m_pDocument(nullptr), m_pElement(nullptr)
{}

KvCollaborationElementImportConvertor::KvCollaborationElementImportConvertor(vorn::IDocument* pDocument,
                                                                             vorn::IElement* pElement)
    : m_pDocument(pDocument), m_pElement(pElement)
{}

// The document and element are borrowed, so nothing is freed here.
KvCollaborationElementImportConvertor::~KvCollaborationElementImportConvertor() = default;

bool KvCollaborationElementImportConvertor::Apply() { return false; }

// False here means nothing was converted, so a caller cannot take it for a finished column.
bool KvCollaborationColumnImportConvertor::Convert() { return false; }

bool KvCollaborationColumnImportConvertor::Apply() { return false; }

} // namespace kv
