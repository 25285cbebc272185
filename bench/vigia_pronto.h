#pragma once
// The start-up benchmark's signal that a program is ready, shared by the program measured and
// its yardstick (which links nothing but Qt Widgets): at the first paint of the window
// `eh_alvo` recognises, once everything that paint set off has run, "pronto" goes to the
// standard output and the event loop ends.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

#include <unistd.h>

class VigiaPronto : public QObject {
public:
    explicit VigiaPronto(std::function<bool(const QObject*)> eh_alvo) : eh_alvo_(std::move(eh_alvo)) {}

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (!pronto_ && evento->type() == QEvent::Paint && eh_alvo_(objeto)) {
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
    std::function<bool(const QObject*)> eh_alvo_;
    bool pronto_ = false;
};
