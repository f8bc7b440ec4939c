/*
 * Prepares a fresh target document for each import test and turns the simulator's records into
 * plain values that tests can compare. Datasets are registered before an import runs; afterwards
 * Reporters picks out the matching progress records, and Values, Finished and SubRanges reduce one
 * record to what a test asserts on. The helpers only filter and copy, keeping the recorded order.
 */
#include "ImportFixture.h"

#include <sstream>

#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/sim/Structures.h"

namespace kvtest {

void ImportFixture::SetUp()
{
    // The base set-up goes first, before this fixture adds its own state on top.
    CollabFixture::SetUp();
    kv::sim::Structures::Reset();
    m_target = vorn::sim::Model::CreateDocument(L"目标文档");
    // These maps hang off a process-wide instance, so entries left by one test would still be
    // there in the next unless cleared here.
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().clear();
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog().GetUnimportedInstanceFW().clear();
}

void ImportFixture::AddDataset(const std::wstring& id, const std::vector<std::wstring>& categories, int64_t firstId)
{
    std::vector<vorn::sim::ElementSpec> elements;
    for (const std::wstring& category : categories)
    {
        vorn::sim::ElementSpec element;
        // firstId is a by-value copy, so counting it up does not affect the caller. Elements
        // without a category use up an id as well: three categories from 5 give 5, 6 and 7.
        element.Id = firstId++;
        if (!category.empty())
            element.Parameters.push_back(vorn::sim::ParameterSpec::ByCode(L"43111117", category));
        elements.push_back(element);
    }
    AddDataset(id, std::move(elements));
}

void ImportFixture::AddDataset(const std::wstring& id, std::vector<vorn::sim::ElementSpec> elements)
{
    // The id serves as the second field too. A failed ASSERT_TRUE leaves only this function, so
    // the calling test carries on, already marked as failed.
    ASSERT_TRUE(vorn::sim::Datasets::Register(vorn::sim::DatasetSpec{id, id, L"", std::move(elements)}));
}

// Returns copies, so fetch them after the conversion; calls made later do not show up in a record
// already taken.
std::vector<vorn::sim::ReporterRecord> ImportFixture::Reporters(const std::wstring& description)
{
    std::vector<vorn::sim::ReporterRecord> found;
    for (const auto& reporter : vorn::sim::Progress::Reporters())
        if (reporter.Name == description)
            found.push_back(reporter);
    return found;
}

std::vector<double> ImportFixture::Values(const vorn::sim::ReporterRecord& reporter, vorn::sim::ProgressCall::Kind kind)
{
    std::vector<double> values;
    for (const auto& call : reporter.Calls)
        if (call.What == kind)
            values.push_back(call.Value);
    return values;
}

// True once a finish call appears anywhere; it does not prove that it came last or only once. Use
// SubRanges when the order matters.
bool ImportFixture::Finished(const vorn::sim::ReporterRecord& reporter)
{
    for (const auto& call : reporter.Calls)
        if (call.What == vorn::sim::ProgressCall::Kind::Finish)
            return true;
    return false;
}

std::vector<std::string> ImportFixture::SubRanges(const vorn::sim::ReporterRecord& reporter)
{
    using Kind = vorn::sim::ProgressCall::Kind;
    std::vector<std::string> calls;
    for (const auto& call : reporter.Calls)
    {
        std::ostringstream text;
        if (call.What == Kind::BeginSubRange)
            text << "begin " << call.Value << "-" << call.To;
        else if (call.What == Kind::EndSubRange)
            text << "end";
        else if (call.What == Kind::Finish)
            text << "finish";
        else
            continue;
        calls.push_back(text.str());
    }
    return calls;
}

// Holds the warnings of the whole host, not of one converter, so an exact comparison covers
// everything run so far in the test.
std::vector<std::wstring> ImportFixture::WarningMessages()
{
    std::vector<std::wstring> messages;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        messages.push_back(warning.Message);
    return messages;
}

} // namespace kvtest
