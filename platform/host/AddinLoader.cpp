/*
 * Brings a shared library in and out of the process through one dlopen handle, with entry points
 * looked up by name. Load runs the initializer; Unload, also called by the destructor, runs the
 * counterpart before it lets the library go.
 */
#include "AddinLoader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kvhost {

namespace {

using EntryPoint = void (*)();

EntryPoint Entry(void* handle, const char* name) { return reinterpret_cast<EntryPoint>(dlsym(handle, name)); }

} // namespace

AddinLoader::~AddinLoader() { Unload(); }

bool AddinLoader::Load(const QString& path, QString& error)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!QFileInfo(absolute).isFile())
    {
        error = QStringLiteral("%1: no add-in library there").arg(absolute);
        return false;
    }
    // RTLD_NOW resolves the functions at once, so a missing one is an error here and not at its
    // first call.
    m_handle = dlopen(QFile::encodeName(absolute).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
    {
        error = QStringLiteral("%1: cannot load the add-in: %2").arg(absolute, QString::fromLocal8Bit(dlerror()));
        return false;
    }
    // Both names are checked before the initializer runs, so a library that could not be shut down
    // again is not started.
    EntryPoint initialize = Entry(m_handle, "InitializeAddin");
    if (!initialize || !Entry(m_handle, "UnInitializeAddin"))
    {
        error = QStringLiteral("%1: not an add-in (no InitializeAddin/UnInitializeAddin)").arg(absolute);
        dlclose(m_handle);
        m_handle = nullptr;
        return false;
    }
    initialize();
    return true;
}

void AddinLoader::Unload()
{
    if (!m_handle)
        return;
    if (EntryPoint uninitialize = Entry(m_handle, "UnInitializeAddin"))
        uninitialize();
    dlclose(m_handle);
    m_handle = nullptr;
}

QString AddinLoader::DefaultPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("libKvUiCollaboration.so"));
}

} // namespace kvhost
