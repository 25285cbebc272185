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

#include <unistd.h>

namespace {

// Waits for the first paint of `alvo`; when everything that paint set off has run, reports
// and ends the event loop.
class Vigia : public QObject {
public:
    explicit Vigia(QWidget* alvo) : alvo_(alvo) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (!pronto_ && objeto == alvo_ && evento->type() == QEvent::Paint) {
            pronto_ = true;
            QTimer::singleShot(0, [] {
                static const char texto[] = "pronto\n";
                [[maybe_unused]] const ssize_t n = ::write(1, texto, sizeof texto - 1);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    QWidget* alvo_;
    bool pronto_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow janela;
    janela.setWindowTitle(QStringLiteral("Janela"));
    janela.menuBar()->addMenu(QStringLiteral("&Arquivo"))->addAction(QStringLiteral("&Sair"));
    janela.statusBar()->showMessage(QStringLiteral("Pronto"));
    Vigia vigia(&janela);
    app.installEventFilter(&vigia);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(4); });
    janela.showMaximized();
    return QApplication::exec();
}
