#pragma once

#include <string>
#include <vector>

#include "CollabFixture.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Progress.h"

namespace kvtest {

// A target document, and datasets the host can load.
class ImportFixture : public CollabFixture
{
protected:
    void SetUp() override;

    // A dataset whose elements carry these category codes ("" for none), in
    // order; element ids start at `firstId`.
    static void AddDataset(const std::wstring& id, const std::vector<std::wstring>& categories, int64_t firstId = 1);
    static void AddDataset(const std::wstring& id, std::vector<vorn::sim::ElementSpec> elements);
    // The reporters made with this description, in order.
    static std::vector<vorn::sim::ReporterRecord> Reporters(const std::wstring& description);
    static std::vector<double> Values(const vorn::sim::ReporterRecord& reporter, vorn::sim::ProgressCall::Kind kind);
    static bool Finished(const vorn::sim::ReporterRecord& reporter);
    // Its sub-range and finish calls in order: "begin 0-30", "end", "finish".
    static std::vector<std::string> SubRanges(const vorn::sim::ReporterRecord& reporter);
    static std::vector<std::wstring> WarningMessages();

    vorn::IDocument* m_target = nullptr;
};

} // namespace kvtest
