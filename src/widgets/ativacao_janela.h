#pragma once
// A window's activation handler (the moment it becomes the active window of the program).
#include <QWidget>

#include <functional>

namespace orve {

class Dialogos;

enum class AposDialogoProprio {
    Conta,   // every activation runs the handler, also the return from one of its own dialogs
    NaoConta // a dialog the window showed itself closing over it is no leaving of the window
};

// Runs `ao_ativar` through the guard (errors in `dialogos`' box) each time `janela` becomes the
// active window. With AposDialogoProprio::NaoConta the activation that only brings the window
// back from a modal dialog it owns (a message box of its own, closed) does not run it; once the
// user has gone to another window of the program, coming back counts again.
void liga_ativacao(QWidget* janela, Dialogos& dialogos, std::function<void()> ao_ativar,
                   AposDialogoProprio apos = AposDialogoProprio::Conta);

} // namespace orve
