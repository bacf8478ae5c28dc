// The yardstick of the start-up script: the least a Qt tray application is, a tray icon and its
// menu, nothing else. Lanterly's start to a docked icon and its resident memory are compared
// with this one's, side by side.

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("bare_tray"));
    QApplication::setQuitOnLastWindowClosed(false);

    QPixmap image(22, 22);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::yellow);
        p.drawEllipse(image.rect().adjusted(3, 3, -3, -3));
    }
    QMenu menu;
    menu.addAction(QStringLiteral("Settings"));
    menu.addSeparator();
    QObject::connect(
        menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &app, &QCoreApplication::quit);
    QSystemTrayIcon icon {QIcon(image)};
    icon.setContextMenu(&menu);
    icon.show();
    return QApplication::exec();
}
