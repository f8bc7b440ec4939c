#pragma once

#include <QString>

namespace kvhost {

// Loads the add-in library as the host does: dlopen runs its static
// registrars, then its InitializeAddin; Unload calls UnInitializeAddin and
// dlclose, which runs its static destructors.
class AddinLoader
{
public:
    AddinLoader() = default;
    ~AddinLoader();
    AddinLoader(const AddinLoader&) = delete;
    AddinLoader& operator=(const AddinLoader&) = delete;

    bool Load(const QString& path, QString& error);
    void Unload();
    bool IsLoaded() const { return m_handle != nullptr; }

    // libKvUiCollaboration.so beside the executable, as an absolute path:
    // with sanitizer runtimes dlopen does not find a bare file name.
    static QString DefaultPath();

private:
    void* m_handle = nullptr;
};

} // namespace kvhost
