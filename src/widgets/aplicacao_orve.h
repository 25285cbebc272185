#pragma once
// The application object and the one top-level handler for failures.
//
// Failures are exceptions. None may unwind through Qt's frames: every handler runs its body
// through executa_tratando, which passes a failure to trata_excecao; that shows it in the error
// box (or, for the silent abort, shows nothing). The action that raised it has stopped where it
// was; the program goes on. AplicacaoOrve::notify catching what a handler still lets out is
// the last net only, and counts what it catches.
#include "dialogos.h"

#include <QApplication>
#include <QWidget>
#include <exception>
#include <memory>
#include <type_traits>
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

// Shows the failure held by `excecao` in `dialogos`' error box, owned by the window of `dono`
// (the topmost window of the program when null); the silent abort shows nothing. Never throws.
void trata_excecao(std::exception_ptr excecao, Dialogos& dialogos, QWidget* dono = nullptr) noexcept;

// The guard every handler runs its body through (clicks, activation, focus changes, timers,
// close tests): `acao` runs; a failure goes to trata_excecao, with the error box over `dono`'s
// window, and stops the action there. Nothing unwinds into Qt. True when `acao` ran to its end.
template <class F>
bool executa_tratando(Dialogos& dialogos, QWidget* dono, F&& acao) noexcept
{
    try {
        std::forward<F>(acao)();
        return true;
    } catch (...) {
        trata_excecao(std::current_exception(), dialogos, dono);
        return false;
    }
}

template <class F>
bool executa_tratando(Dialogos& dialogos, F&& acao) noexcept
{
    return executa_tratando(dialogos, nullptr, std::forward<F>(acao));
}

// The dialogs the top-level handler shows failures in: the program's real ones unless a test
// put others in their place (AplicacaoOrve::define_dialogos). For code that has no window's
// dialogs at hand, such as a control leaving its field.
Dialogos& dialogos_do_tratador();

// Connects `sinal` of `emissor` to a handler of `janela` run through executa_tratando: `acao`
// is a member function of the window without arguments (&Tfrm_x::btb_yClick) or a callable
// without arguments. The signal's own arguments are dropped. The connection ends with `janela`.
//     conecta_tratando(btb_confirmar, &QPushButton::clicked, this, dialogos, &Tfrm_login::btb_confirmarClick);
template <class Emissor, class Sinal, class Janela, class Acao>
QMetaObject::Connection conecta_tratando(Emissor* emissor, Sinal sinal, Janela* janela, Dialogos& dialogos, Acao acao)
{
    return QObject::connect(emissor, sinal, janela, [janela, &dialogos, acao] {
        executa_tratando(dialogos, janela, [&] {
            if constexpr (std::is_member_function_pointer_v<Acao>)
                (janela->*acao)();
            else
                acao();
        });
    });
}

// Loads Qt's own Brazilian Portuguese texts (dialog buttons ...) into `app`; false when the
// translation file is not installed.
bool instala_traducao_qt(QCoreApplication& app);

class AplicacaoOrve : public QApplication {
    Q_OBJECT
public:
    // Sets the application title "ORVE - Orvenal.", loads Qt's pt_BR texts and puts on the
    // program's style (estilo_orve.h).
    AplicacaoOrve(int& argc, char** argv);
    ~AplicacaoOrve() override;

    // The dialogs the top-level handler shows failures in (dialogos_do_tratador): the real
    // ones unless replaced.
    Dialogos& dialogos() { return dialogos_do_tratador(); }
    // Not owned; nullptr goes back to the real dialogs.
    void define_dialogos(Dialogos* dialogos);

    // Exceptions that reached notify, that is escaped a handler without its guard.
    int excecoes_na_rede() const { return excecoes_na_rede_; }

    bool traducao_carregada() const { return traducao_carregada_; }

    // Besides the last net for exceptions: every window, as it is shown, draws the focus mark
    // of the control that has the focus, whichever way the focus got there, and is brought
    // within the screen's reach (cabe_na_tela).
    bool notify(QObject* receptor, QEvent* evento) override;

private:
    bool traducao_carregada_ = false;
    int excecoes_na_rede_ = 0;
};

} // namespace orve
