#pragma once
// The application object and the one top-level handler for failures.
//
// Failures are exceptions. None may unwind through Qt's event loop: AplicacaoOrve::notify
// catches every exception a handler lets out and passes it to trata_excecao, which shows it in
// the error box (or, for the silent abort, shows nothing). The action that raised it has
// stopped where it was; the program goes on.
#include "dialogos.h"

#include <QApplication>
#include <exception>
#include <memory>
#include <utility>

namespace orve {

// The silent abort: ends the current action without any message.
class Abortar : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void aborta() { throw Abortar{}; }

// The error box's text: a "." is added when the last character comes after "." in character
// order; an empty text stays empty.
QString mensagem_com_ponto(const QString& mensagem);

// The text a failure carries (what() read as UTF-8, or Latin-1 when it is not valid UTF-8).
QString texto_da_excecao(const std::exception& e);

// Shows the failure held by `excecao` in `dialogos`' error box; the silent abort shows nothing.
// Never throws.
void trata_excecao(std::exception_ptr excecao, Dialogos& dialogos) noexcept;

// Runs `acao` the way an event handler runs under AplicacaoOrve: a failure goes to
// trata_excecao and stops the action. True when `acao` ran to its end.
template <class F>
bool executa_tratando(Dialogos& dialogos, F&& acao) noexcept
{
    try {
        std::forward<F>(acao)();
        return true;
    } catch (...) {
        trata_excecao(std::current_exception(), dialogos);
        return false;
    }
}

// Loads Qt's own Brazilian Portuguese texts (dialog buttons ...) into `app`; false when the
// translation file is not installed.
bool instala_traducao_qt(QCoreApplication& app);

class AplicacaoOrve : public QApplication {
    Q_OBJECT
public:
    // Sets the application title "ORVE - Orvenal." and loads Qt's pt_BR texts.
    AplicacaoOrve(int& argc, char** argv);
    ~AplicacaoOrve() override;

    // The dialogs the top-level handler shows failures in: the real ones unless replaced.
    Dialogos& dialogos() { return *dialogos_; }
    // Not owned; nullptr goes back to the real dialogs.
    void define_dialogos(Dialogos* dialogos);

    bool traducao_carregada() const { return traducao_carregada_; }

    bool notify(QObject* receptor, QEvent* evento) override;

private:
    std::unique_ptr<DialogosQt> dialogos_qt_;
    Dialogos* dialogos_;
    bool traducao_carregada_ = false;
};

} // namespace orve
