/*
 * Keeps a document's changes undoable while a transaction is open, and a compact history of them
 * afterwards. Create records each attempt, even a refused one, and links a new transaction to its
 * document. Add then stores a change twice: as history in the shared KeptTransaction and as an
 * undo step in the transaction itself. Commit drops the undo steps, Abandon drops them and lets go
 * of the document, and destruction while still open runs them backwards. Whole() expands the
 * compact history into full change texts on demand.
 */
#include "../HostState.h"
#include "ModelImpl.h"
#include <cstdint>

#include "vorn/StringUtil.h"

namespace vorn {

namespace model {

// Each wchar_t is taken as one whole code point. For U+20AC the first pass counts 3 bytes and the
// second writes E2 82 AC. Both passes must use the same limits, or the writes would not end where
// the resized string does.
void AppendUtf8(std::string& out, std::wstring_view text)
{
    // Sized first, then written in place: one allocation at most. A code
    // point that is none becomes U+FFFD.
    auto usable = [](wchar_t c) {
        auto u = static_cast<uint32_t>(c);
        return (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) ? uint32_t{0xFFFD} : u;
    };
    std::size_t bytes = 0;
    for (const wchar_t c : text)
    {
        const uint32_t u = usable(c);
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
    }
    std::size_t at = out.size();
    out.resize(at + bytes);
    char* p = out.data() + at;
    for (const wchar_t c : text)
    {
        const uint32_t u = usable(c);
        if (u < 0x80)
            *p++ = static_cast<char>(u);
        else if (u < 0x800)
        {
            *p++ = static_cast<char>(0xC0 | (u >> 6));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
        else if (u < 0x10000)
        {
            *p++ = static_cast<char>(0xE0 | (u >> 12));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
        else
        {
            *p++ = static_cast<char>(0xF0 | (u >> 18));
            *p++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (u & 0x3F));
        }
    }
}

std::string Utf8Of(std::wstring_view text)
{
    std::string out;
    AppendUtf8(out, text);
    return out;
}

std::wstring ChangeText(std::string_view what) { return StringUtil::ToWString(std::string(what)); }

UndoStep UndoStep::Of(std::function<void()> closure)
{
    UndoStep step;
    step.Closure = std::move(closure);
    return step;
}

// Copies into m_texts, so the view does not depend on the caller's string. Empty text allocates
// nothing and gives an empty view.
std::string_view KeptTransaction::Copy(std::string_view text)
{
    if (text.empty())
        return {};
    char* copy = static_cast<char*>(m_texts.allocate(text.size(), 1));
    text.copy(copy, text.size());
    return std::string_view(copy, text.size());
}

std::string_view KeptTransaction::Label(std::string_view label)
{
    // Compared by content: a label's text may have moved or gone since.
    for (const std::string_view kept : m_labels)
        if (kept == label)
            return kept;
    // A new label takes the next slot of the ring and pushes out the oldest. The text pushed out
    // is not freed here, since earlier changes may still point at it; should that label return, it
    // is copied again.
    const std::string_view kept = Copy(label);
    m_labels[m_nextLabel] = kept;
    m_nextLabel = (m_nextLabel + 1) % kLabels;
    return kept;
}

void KeptTransaction::Keep(ChangeKind kind, ElementId element, std::string_view what)
{
    KeptChange& change = m_changes.emplace_back();
    change.Kind = kind;
    change.Element = element;
    change.What = Copy(what);
}

void KeptTransaction::Keep(ChangeKind kind, ElementId element, const ParameterChange& parameter)
{
    KeptChange& change = m_changes.emplace_back();
    change.Kind = kind;
    change.Element = element;
    change.As = parameter.Added ? KeptChange::Form::ParameterAdded : KeptChange::Form::ParameterWritten;
    change.What = Label(parameter.Label);
    if (const double* number = std::get_if<double>(parameter.Value))
        change.Number = *number;
    else
    {
        // Text and Owner hold an index plus one, so that 0 can mean none: the first value gets 1,
        // and Whole() reads it back from m_values[0].
        m_values.push_back(std::get<std::shared_ptr<const std::wstring>>(*parameter.Value));
        change.Text = static_cast<uint32_t>(m_values.size());
    }
    if (parameter.Owner)
    {
        // The writes to one type come one after another.
        if (m_owners.empty() || m_owners.back() != *parameter.Owner)
            m_owners.push_back(*parameter.Owner);
        // Only the last owner is compared, so the owners A, A, B, A are kept as A, B, A and
        // numbered 1, 1, 2, 3.
        change.Owner = static_cast<uint32_t>(m_owners.size());
    }
}

sim::TransactionRecord KeptTransaction::Whole() const
{
    sim::TransactionRecord whole = Record;
    whole.Changes.reserve(m_changes.size());
    for (const KeptChange& change : m_changes)
    {
        std::wstring what;
        if (change.As == KeptChange::Form::Text)
            what = ChangeText(change.What);
        else
            what = ParameterChangeText(change.What, change.As == KeptChange::Form::ParameterAdded,
                                       change.Owner ? m_owners[change.Owner - 1].get() : nullptr, change.Element,
                                       change.Text ? HeldValue(m_values[change.Text - 1]) : HeldValue(change.Number));
        whole.Changes.push_back(
            sim::ChangeRecord{Record.Document, Record.DocumentName, change.Kind, change.Element, std::move(what)});
    }
    return whole;
}

TransactionImpl::TransactionImpl(DocumentImpl& document, std::wstring name,
                                 std::shared_ptr<KeptTransaction> record)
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
    // m_stepIsWrite tells which stack holds the next step back. After a write, a closure and a
    // write, this takes the last of m_writes, then the closure, then the first write.
    for (std::size_t i = m_stepIsWrite.size(); i-- > 0;)
    {
        if (m_stepIsWrite[i])
        {
            Write& write = m_writes.back();
            write.Target->Assign(std::move(write.Old), write.OldValid);
            m_writes.pop_back();
        }
        else
        {
            // Taken off the stack before it runs, so m_closures no longer holds the step while it
            // executes.
            std::function<void()> closure = std::move(m_closures.back());
            m_closures.pop_back();
            if (closure)
                closure();
        }
    }
    document.Undoing = false;
    Forget();
    // Cleared only after the steps have run; until then Create refuses another transaction on this
    // document.
    document.OpenTransaction = nullptr;
    m_record->Record.State = sim::TransactionRecord::Outcome::Discarded;
    Emit("transaction [" + sim::Utf8(m_name) + "] discarded (" + std::to_string(m_record->Size()) + " changes undone)");
}

// Returns false once the transaction is closed or abandoned. With m_open false the destructor
// returns early, which is what keeps committed changes from being undone.
bool TransactionImpl::Commit()
{
    if (!m_open || !m_document)
        return false;
    m_open = false;
    m_document->OpenTransaction = nullptr;
    m_record->Record.State = sim::TransactionRecord::Outcome::Committed;
    // Frees what deletions kept for a discard.
    Forget();
    Emit("transaction [" + sim::Utf8(m_name) + "] committed (" + std::to_string(m_record->Size()) + " changes)");
    return true;
}

void TransactionImpl::Forget()
{
    m_writes.clear();
    m_closures.clear();
    m_stepIsWrite.clear();
    m_stepIsWrite.shrink_to_fit();
}

void TransactionImpl::Add(ChangeKind kind, ElementId element, std::string_view what, UndoStep&& undo)
{
    m_record->Keep(kind, element, what);
    Undoes(std::move(undo));
}

void TransactionImpl::Add(ChangeKind kind, ElementId element, const ParameterChange& change, UndoStep&& undo)
{
    m_record->Keep(kind, element, change);
    Undoes(std::move(undo));
}

// A step with a Target is a write, any other a closure. Even an empty closure is pushed, because
// each flag in m_stepIsWrite needs its entry in one of the two stacks; the destructor skips the
// empty ones.
void TransactionImpl::Undoes(UndoStep&& undo)
{
    const bool write = undo.Target != nullptr;
    if (write)
        m_writes.push_back(Write{undo.Target, std::move(undo.Old), undo.OldValid});
    else
        m_closures.push_back(std::move(undo.Closure));
    m_stepIsWrite.push_back(write);
}

// Runs no undo step. With m_document null, neither Commit nor the destructor reaches for the
// document again.
void TransactionImpl::Abandon()
{
    m_open = false;
    m_document = nullptr;
    Forget();
    m_record->Record.State = sim::TransactionRecord::Outcome::Abandoned;
}

} // namespace model

OwnerPtr<IUserTransaction> IUserTransaction::Create(IDocument* document, const std::wstring& name, bool recordUndo)
{
    model::ModelState& state = model::ModelState::Get();
    model::DocumentImpl* live = state.Live(document);
    auto kept = std::make_shared<model::KeptTransaction>();
    sim::TransactionRecord* record = &kept->Record;
    record->Document = live;
    record->DocumentName = live ? live->GetName() : std::wstring();
    record->Name = name;
    // Only noted in the record: the transaction is built the same way for either value.
    record->RecordUndo = recordUndo;
    // Listed before the checks below, so a refused attempt stays in the history too.
    state.Transactions.push_back(kept);
    if (!live || state.RefuseTransactions || live->OpenTransaction)
    {
        record->State = sim::TransactionRecord::Outcome::Refused;
        model::Emit("transaction [" + sim::Utf8(name) + "] refused");
        return OwnerPtr<IUserTransaction>();
    }
    record->State = sim::TransactionRecord::Outcome::Open;
    auto transaction = std::make_unique<model::TransactionImpl>(*live, name, kept);
    // A non-owning pointer: the caller owns the transaction, and Commit or the destructor clears
    // this again.
    live->OpenTransaction = transaction.get();
    return transaction;
}

} // namespace vorn
