#pragma once
// What the main window offers the other windows. A window receives a JanelaPrincipal& when it
// is created and reaches the main window only through it: it never includes the main window's
// header and never reads a global for it. The data module and the session are handed to the
// windows beside it, by reference.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <utility>

class QMdiArea;

namespace orve {

class Dialogos;

// True exactly when `janela` is a window that is alive: not freed and not closed (a closed
// window waiting for its deletion counts as gone). Null is not alive.
bool janela_viva(const QObject* janela);

// Shows `janela` and brings it forward with the keyboard: a top-level window is raised and
// activated, a child of the MDI area becomes its active child.
void traz_para_frente(QWidget* janela);

class JanelaPrincipal {
public:
    virtual ~JanelaPrincipal() = default;

    // The main window itself: the owner of the windows it opens, and the window that the
    // windows placed "centred on the main window" are centred on.
    virtual QWidget* janela() = 0;

    // The dialogs every window shows its messages and questions through.
    virtual Dialogos& dialogos() = 0;

    // The four unit-dependent commands ("Incluir Notas", "Finalizar Mês", "&Dados da Unidade",
    // "&Notas Fiscais"), all enabled or all disabled.
    virtual void habilita_menu() = 0;
    virtual void desabilita_menu() = 0;

    // The caption and the status panels (0 time, 1 date, 2 the confirmed unit).
    virtual QString titulo() const = 0;
    virtual void define_titulo(const QString& titulo) = 0;
    virtual QString painel(int indice) const = 0;
    virtual void define_painel(int indice, const QString& texto) = 0;

    // The MDI area the note windows live in.
    virtual QMdiArea* area_mdi() const = 0;

    // The diskette write (format, write, verification, bookkeeping) with every message it
    // shows: with `regerar` off the month close of every unsent note ("NULL" as the month),
    // on the notes of the month `referencia` written again.
    virtual void gera_disquete(const QString& referencia, bool regerar) = 0;

    // Whether the window a reference denotes is alive (janela_viva).
    virtual bool form_aberto(const QObject* janela) const { return janela_viva(janela); }

    // The one-instance rule every window is opened by: when the window `referencia` denotes is
    // not alive, `cria()` makes a new one and the reference takes it; then it is shown and
    // brought forward. An alive window is only brought forward, as it was.
    //     principal.abre_janela(frm_sobre, [&] { return new Tfrm_sobre(principal.janela()); });
    template <class Janela, class Cria>
    Janela* abre_janela(QPointer<Janela>& referencia, Cria&& cria)
    {
        if (!form_aberto(referencia))
            referencia = std::forward<Cria>(cria)();
        traz_para_frente(referencia);
        return referencia;
    }
};

} // namespace orve
