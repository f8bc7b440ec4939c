#pragma once

// Serves the datasets of the collaboration store through the host's dataset
// manager (docs/datasets.md).

#include <string>

namespace kvhost {

// Registers every dataset of wyd::sim::Platform::CurrentStore() with
// vorn::sim::Datasets, in place of the earlier registrations; with no store,
// none stays registered. False when a dataset could not be registered (the
// others are); the error names it.
bool LoadStoreDatasets(std::string& error);

} // namespace kvhost
