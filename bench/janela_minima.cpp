// The yardstick of the start-up benchmark: the least a Qt Widgets program does to show a main
// window. It shows an empty QMainWindow and, once the window has been painted, writes "pronto"
// on its standard output and ends, as the start-up benchmark's own program does for the
// confirmation window.
#include <QApplication>
#include <QMainWindow>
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
    Vigia vigia(&janela);
    app.installEventFilter(&vigia);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(4); });
    janela.showMaximized();
    return QApplication::exec();
}
