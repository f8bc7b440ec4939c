#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QFont>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestHome.h"

namespace {
QTemporaryDir* g_home = nullptr;
}

QString kvtest::TestHome() { return g_home ? g_home->path() : QString(); }

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // Only listing: no application, no home.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();

    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    g_home = &home;
    const QByteArray path = home.path().toLocal8Bit();
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (path + "/.cache").constData(), 1);
    setenv("XDG_RUNTIME_DIR", path.constData(), 1);

    QApplication app(argc, argv);
    // The dialogs ask for a family that Linux lacks; map it to the CJK font.
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
    // Offscreen, Qt's default is 12 pt; the dialogs' fixed geometry is laid
    // out for the desktop host's 9 pt, which a user sees.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    {
        QFont font = QApplication::font();
        font.setPointSize(9);
        QApplication::setFont(font);
    }

    const int result = RUN_ALL_TESTS();
    g_home = nullptr;
    return result;
}
