#pragma once

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

namespace kvtest {

// The dialog's child of that object name; a test failure when it has none.
template <typename T>
T* Child(const QWidget& dialog, const char* name)
{
    T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

} // namespace kvtest
