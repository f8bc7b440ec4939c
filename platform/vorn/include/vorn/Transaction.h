#pragma once

#include <string>

#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

class IDocument;

// A named change of a document. Changes are kept only when Commit is
// called; a transaction destroyed without commit discards them.
class VORN_API IUserTransaction
{
public:
    virtual ~IUserTransaction() = default;

    // Empty when the document cannot start a transaction (one is open already).
    static OwnerPtr<IUserTransaction> Create(IDocument* document, const std::wstring& name, bool recordUndo);

    virtual std::wstring GetName() const = 0;
    virtual bool Commit() = 0;
};

} // namespace vorn
