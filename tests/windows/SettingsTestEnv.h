#pragma once

// Header-only helpers for the settings and debug window tests: a hermetic core (CoreTestEnv)
// whose bridge address is a closed loopback port, widgets found by object name, clicks,
// appearance palettes.

#include "CoreTestEnv.h"
#include "MiscHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QWidget>

namespace SettingsTest {

template<typename T = QWidget> T *find(QWidget *root, const QString &name)
{
    T *w = root->findChild<T *>(name);
    if (!w)
        qWarning("no widget named %s", qPrintable(name));
    return w;
}

inline void click(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

// Lets queued UI() work run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Shown (not hidden by its own flag or an ancestor's) within its window, open or not.
inline bool isShownIn(const QWidget *w)
{
    return w && w->isVisibleTo(w->window());
}

inline QPalette darkPalette()
{
    QPalette p(QColor(60, 60, 60), QColor(40, 40, 40));
    p.setColor(QPalette::WindowText, QColor(235, 235, 235));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::ButtonText, QColor(235, 235, 235));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    return p;
}

inline QPalette lightPalette()
{
    QPalette p(QColor(230, 230, 230), QColor(236, 236, 236));
    p.setColor(QPalette::WindowText, QColor(20, 20, 20));
    p.setColor(QPalette::Text, QColor(20, 20, 20));
    p.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    return p;
}

} // namespace SettingsTest

// The core with a bridge address on a closed loopback port, so a connect never leaves the
// machine.
class SettingsTestEnv : public CoreTestEnv
{
public:
    SettingsTestEnv() { settings().setHueIP(QStringLiteral("127.0.0.1:1")); }
};
