// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a main
// window of the usual kind: a QMainWindow with a menu bar (one menu) and a text in its status
// bar, so that it pays, as every window program showing text does, for finding and loading a
// font and drawing text; nothing more. Once the window has been painted it writes "pronto" on
// its standard output and ends, as the start-up benchmark's own program does for the
// confirmation window.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "vigia_pronto.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow janela;
    janela.setWindowTitle(QStringLiteral("Janela"));
    janela.menuBar()->addMenu(QStringLiteral("&Arquivo"))->addAction(QStringLiteral("&Sair"));
    janela.statusBar()->showMessage(QStringLiteral("Pronto"));
    VigiaPronto vigia([&janela](const QObject* o) { return o == &janela; });
    app.installEventFilter(&vigia);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(4); });
    janela.showMaximized();
    return QApplication::exec();
}
