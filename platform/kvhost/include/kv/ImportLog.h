/*
 * Gathers what one import left out, together with the imported file's name and its begin and end
 * times. The code that runs the import fills an ImportLog, which
 * ImportZufMessageDialog::SetImportLog then takes for display. Entries stay in the order they were
 * added; duplicates are kept, and the two times are not checked against each other.
 */
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "kv/KvHostExport.h"

namespace kv {

enum class UnImportReason : int
{
    Unknown = 0,
    UnsupportedType = 1,
    InvalidGeometry = 2,
    HostMissing = 3,
};

// One element an import left out, and why.
struct KVHOST_API UnimportedInstance
{
    std::wstring Kind;
    std::wstring Name;
    std::wstring Identifier;
    std::wstring Reason;
    std::wstring Detail;
    UnImportReason ReasonType = UnImportReason::Unknown;
};

// What an import did not bring over; shown by the import-log dialog.
class KVHOST_API ImportLog
{
public:
    using TimePoint = std::chrono::system_clock::time_point;

    void SetImportFileName(const std::wstring& fileName) { m_fileName = fileName; }
    const std::wstring& GetImportFileName() const { return m_fileName; }
    void SetImportBeginTime(const TimePoint& time) { m_begin = time; }
    const TimePoint& GetImportBeginTime() const { return m_begin; }
    void SetImportEndTime(const TimePoint& time) { m_end = time; }
    const TimePoint& GetImportEndTime() const { return m_end; }

    std::vector<UnimportedInstance>& GetUnimportedInstanceFW() { return m_unimported; }
    const std::vector<UnimportedInstance>& GetUnimportedInstances() const { return m_unimported; }
    void AddUnimportedInstance(const std::wstring& kind, const std::wstring& name, const std::wstring& identifier,
                               const std::wstring& reason, const std::wstring& detail, UnImportReason reasonType)
    {
        // Aggregate initialisation goes by member order. The first five members are all strings,
        // so reordering them in UnimportedInstance would still compile and silently mix up the
        // texts.
        m_unimported.push_back(UnimportedInstance{kind, name, identifier, reason, detail, reasonType});
    }

private:
    std::wstring m_fileName;
    // Holds the clock's epoch until a begin time is set.
    TimePoint m_begin{};
    TimePoint m_end{};
    std::vector<UnimportedInstance> m_unimported;
};

} // namespace kv
