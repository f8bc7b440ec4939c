#pragma once

// A generated collaboration project of any size, for measuring imports: columns,
// beams, walls, wall openings, slabs and slab openings over ten floors, spread
// over eight datasets of one archive package (docs/collaboration-store.md).

#include <cstddef>
#include <string>

namespace kvbench {

constexpr int kProjectFloors = 10;
constexpr int kProjectDatasets = 8;
// The project's one account; its password entry is made by the caller.
constexpr const char* kProjectUser = "demo";
constexpr const wchar_t* kProjectUserWide = L"demo";
constexpr const wchar_t* kProjectPassword = L"demo123";
constexpr const wchar_t* kProjectId = L"P-BIG";

// The store's JSON text with exactly `elements` elements; `passwordEntry` is
// the JSON object of the account's password.
std::string MakeProjectStore(std::size_t elements, const std::string& passwordEntry);

// The dataset ids, in store order.
std::wstring ProjectDatasetId(int index);

} // namespace kvbench
