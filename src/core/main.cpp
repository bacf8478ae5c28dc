#include <QApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QTextStream(stdout) << "Lanterly: the tray icon is not available in this build yet; exiting."
                        << Qt::endl;
    return 0;
}
