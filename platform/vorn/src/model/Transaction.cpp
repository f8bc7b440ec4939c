#include "../HostState.h"
#include "ModelImpl.h"

namespace vorn {

namespace model {

TransactionImpl::TransactionImpl(DocumentImpl& document, std::wstring name,
                                 std::shared_ptr<sim::TransactionRecord> record)
    : m_document(&document), m_name(std::move(name)), m_record(std::move(record))
{
}

TransactionImpl::~TransactionImpl()
{
    if (!m_open || !m_document)
        return;
    m_open = false;
    DocumentImpl& document = *m_document;
    // Later changes may build on earlier ones: undo newest first.
    document.Undoing = true;
    for (auto it = m_undo.rbegin(); it != m_undo.rend(); ++it)
        if (*it)
            (*it)();
    document.Undoing = false;
    m_undo.clear();
    document.OpenTransaction = nullptr;
    m_record->State = sim::TransactionRecord::Outcome::Discarded;
    Emit("transaction [" + sim::Utf8(m_name) + "] discarded (" + std::to_string(m_record->Changes.size()) +
         " changes undone)");
}

bool TransactionImpl::Commit()
{
    if (!m_open || !m_document)
        return false;
    m_open = false;
    m_document->OpenTransaction = nullptr;
    m_record->State = sim::TransactionRecord::Outcome::Committed;
    // Frees what deletions kept for a discard.
    m_undo.clear();
    Emit("transaction [" + sim::Utf8(m_name) + "] committed (" + std::to_string(m_record->Changes.size()) +
         " changes)");
    return true;
}

void TransactionImpl::Add(const sim::ChangeRecord& change, std::function<void()> undo)
{
    m_record->Changes.push_back(change);
    m_undo.push_back(std::move(undo));
}

void TransactionImpl::Abandon()
{
    m_open = false;
    m_document = nullptr;
    m_undo.clear();
    m_record->State = sim::TransactionRecord::Outcome::Abandoned;
}

} // namespace model

OwnerPtr<IUserTransaction> IUserTransaction::Create(IDocument* document, const std::wstring& name, bool recordUndo)
{
    model::ModelState& state = model::ModelState::Get();
    model::DocumentImpl* live = state.Live(document);
    auto record = std::make_shared<sim::TransactionRecord>();
    record->Document = live;
    record->DocumentName = live ? live->GetName() : std::wstring();
    record->Name = name;
    record->RecordUndo = recordUndo;
    state.Transactions.push_back(record);
    if (!live || state.RefuseTransactions || live->OpenTransaction)
    {
        record->State = sim::TransactionRecord::Outcome::Refused;
        model::Emit("transaction [" + sim::Utf8(name) + "] refused");
        return OwnerPtr<IUserTransaction>();
    }
    record->State = sim::TransactionRecord::Outcome::Open;
    auto transaction = std::make_unique<model::TransactionImpl>(*live, name, record);
    live->OpenTransaction = transaction.get();
    return transaction;
}

} // namespace vorn
