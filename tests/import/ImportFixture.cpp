#include "ImportFixture.h"

#include "KvCollabrationDocConvertorMapDatas.h"

namespace kvtest {

void ImportFixture::SetUp()
{
    CollabFixture::SetUp();
    m_target = vorn::sim::Model::CreateDocument(L"目标文档");
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().clear();
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog().GetUnimportedInstanceFW().clear();
}

void ImportFixture::AddDataset(const std::wstring& id, const std::vector<std::wstring>& categories, int64_t firstId)
{
    vorn::sim::DatasetSpec spec{id, id, L"", {}};
    for (const std::wstring& category : categories)
    {
        vorn::sim::ElementSpec element;
        element.Id = firstId++;
        if (!category.empty())
            element.Parameters.push_back(vorn::sim::ParameterSpec::ByCode(L"43111117", category));
        spec.Elements.push_back(element);
    }
    ASSERT_TRUE(vorn::sim::Datasets::Register(spec));
}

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

bool ImportFixture::Finished(const vorn::sim::ReporterRecord& reporter)
{
    for (const auto& call : reporter.Calls)
        if (call.What == vorn::sim::ProgressCall::Kind::Finish)
            return true;
    return false;
}

std::vector<std::wstring> ImportFixture::WarningMessages()
{
    std::vector<std::wstring> messages;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        messages.push_back(warning.Message);
    return messages;
}

} // namespace kvtest
