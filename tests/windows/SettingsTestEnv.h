#pragma once

// Header-only helpers for the settings and debug window tests: a hermetic core (CoreTestEnv)
// whose bridge address is a closed loopback port, widgets found by object name, clicks,
// appearance palettes.

#include "CoreTestEnv.h"
#include "RefusedPort.h"
#include "TestPalettes.h"
#include "core/Dispatch.h"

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
    return TestPalettes::dark();
}

inline QPalette lightPalette()
{
    return TestPalettes::light();
}

} // namespace SettingsTest

// The core with a bridge address on a loopback port this env holds closed, so a connect never
// leaves the machine.
class SettingsTestEnv : public CoreTestEnv
{
public:
    explicit SettingsTestEnv(HueBridge *client = nullptr)
        : CoreTestEnv(client)
    {
        settings().setHueIP(refusedBridge.address());
    }

    const RefusedPort refusedBridge;
};
