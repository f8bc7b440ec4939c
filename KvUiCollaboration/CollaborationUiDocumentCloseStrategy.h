#pragma once

#include "KvUiCollaborationExport.h"
#include "vorn/UiDocument.h"

namespace kv {

// Asks before the windows of a collaboration work unit close: closing loses
// what was changed and deletes the unit's cache.
class KV_UICOLLABORATION_API CollaborationUiDocumentCloseStrategy : public vorn::IUiDocumentCloseStrategy
{
public:
    CollaborationUiDocumentCloseStrategy() = default;
    CollaborationUiDocumentCloseStrategy(const CollaborationUiDocumentCloseStrategy&) = default;
    CollaborationUiDocumentCloseStrategy(CollaborationUiDocumentCloseStrategy&&) = default;
    CollaborationUiDocumentCloseStrategy& operator=(const CollaborationUiDocumentCloseStrategy&) = default;
    CollaborationUiDocumentCloseStrategy& operator=(CollaborationUiDocumentCloseStrategy&&) = default;

    // True for the documents of collaboration datasets.
    bool IsEnabled(const vorn::IUiDocument* pUiDocument) const override;
    // True when the user chose to close anyway.
    bool Close(vorn::IUiDocument* pUiDocument) const override;
    bool ShouldContinueSubsequentStrategy() const override;
    ~CollaborationUiDocumentCloseStrategy() override;
};

} // namespace kv
