#pragma once

// Header-only: a dark and a light desktop palette, for tests of how the views follow the
// desktop's appearance.

#include <QColor>
#include <QPalette>
#include <QTest>

namespace TestPalettes {

inline QPalette dark()
{
    QPalette p(QColor(60, 60, 60), QColor(40, 40, 40));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    return p;
}

inline QPalette light()
{
    QPalette p(QColor(230, 230, 230), QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, QColor(20, 20, 20));
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    return p;
}

// The rows of a test run once in each appearance: a column "dark", true for the dark one.
inline void addAppearanceRows()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("dark") << true;
    QTest::newRow("light") << false;
}

} // namespace TestPalettes
