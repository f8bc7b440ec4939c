#pragma once

#include "vorn/ElementId.h"
#include "vorn/OwnerPtr.h"
#include "vorn/VornExport.h"

namespace vorn {

class IDocument;

// A document as the user interface shows it, in one or more windows.
class VORN_API IUiDocument
{
public:
    virtual ~IUiDocument() = default;
    virtual IDocument* GetDocument() const = 0;
    virtual bool Refresh(int mode) = 0;
};

// Decides, when the user closes a document's windows, whether they close.
class VORN_API IUiDocumentCloseStrategy
{
public:
    // Whether this strategy decides for the document.
    virtual bool IsEnabled(const IUiDocument* pUiDocument) const = 0;
    // Whether the document may close.
    virtual bool Close(IUiDocument* pUiDocument) const = 0;
    // Whether strategies after this one are asked too.
    virtual bool ShouldContinueSubsequentStrategy() const = 0;
    virtual ~IUiDocumentCloseStrategy() = default;
};

class VORN_API IUiDocumentViewManager
{
public:
    virtual ~IUiDocumentViewManager() = default;
    static IUiDocumentViewManager* Get();
    // Takes the strategy; strategies are asked in the order they came.
    virtual bool SetUiDocumentCloseStrategy(OwnerPtr<IUiDocumentCloseStrategy> strategy) = 0;
};

// A view of a model in a window.
class VORN_API IModelView
{
public:
    virtual ~IModelView() = default;
    virtual ElementId GetViewId() const = 0;
};

class VORN_API UiDocumentViewUtils
{
public:
    // The document of the active window, or null.
    static IDocument* GetCurrentDocument();
};

// A modal editing state of a document (sketching, editing a profile ...).
class VORN_API IEditMode
{
public:
    virtual ~IEditMode() = default;
    // The innermost edit mode active in the document, or null.
    static IEditMode* GetTopActiveEditMode(IDocument* pDocument);
};

} // namespace vorn
