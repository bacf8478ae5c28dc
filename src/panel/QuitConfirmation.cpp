#include "panel/QuitConfirmation.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {
// Beside its title a window manager draws the window's icon and up to three buttons (minimise,
// maximise, close), each about a title bar high; the alert leaves room for them.
constexpr int kTitleBarDecorations = 4 * 32;
} // namespace

QMessageBox *openQuitConfirmation(QWidget *parent, std::function<void()> terminate)
{
    auto *alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("quitAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::NoIcon);
    alert->setWindowTitle(QCoreApplication::translate("QuitConfirmation", "Lanterly"));
    alert->setText(QCoreApplication::translate("QuitConfirmation", "Quit Lanterly"));
    QPushButton *quit = alert->addButton(
        QCoreApplication::translate("QuitConfirmation", "Quit App"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("quitAlertQuit"));
    QPushButton *cancel = alert->addButton(QMessageBox::Cancel);
    cancel->setObjectName(QStringLiteral("quitAlertCancel"));
    alert->setDefaultButton(quit);
    alert->setEscapeButton(cancel);

    // A message box sizes itself to its text and buttons, which can leave the window manager
    // too little width for the title; a spacer across the bottom row sets the least width.
    QFont titleFont = alert->font();
    titleFont.setBold(true);
    const int titleWidth
        = QFontMetrics(titleFont).horizontalAdvance(alert->windowTitle()) + kTitleBarDecorations;
    if (auto *grid = qobject_cast<QGridLayout *>(alert->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
            grid->rowCount(), 0, 1, grid->columnCount());

    QObject::connect(alert, &QMessageBox::buttonClicked, alert,
        [quit, terminate = std::move(terminate)](QAbstractButton *button) {
            if (button == quit && terminate)
                terminate();
        });
    alert->open();
    return alert;
}
