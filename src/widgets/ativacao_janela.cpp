#include "ativacao_janela.h"

#include "aplicacao_orve.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace orve {

namespace {

// True when `w` is `janela` or one of the windows it owns (a dialog over it).
bool pertence_a(const QWidget* w, const QWidget* janela)
{
    for (; w; w = w->parentWidget())
        if (w == janela)
            return true;
    return false;
}

QWidget* widget_da_janela(const QWindow* janela)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == janela)
            return w;
    return nullptr;
}

class VigiaAtivacao : public QObject {
public:
    VigiaAtivacao(QWidget* janela, Dialogos& dialogos, std::function<void()> ao_ativar, AposDialogoProprio apos)
        : QObject(janela), janela_(janela), dialogos_(dialogos), ao_ativar_(std::move(ao_ativar)),
          conta_volta_(apos == AposDialogoProprio::Conta)
    {
        janela->installEventFilter(this);
        connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* foco) {
            // The user went to some other window: the next activation is a return to this one.
            if (foco && saiu_para_dialogo_ && !pertence_a(widget_da_janela(foco), janela_))
                saiu_para_dialogo_ = false;
        });
    }

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override
    {
        if (objeto != janela_ || evento->type() != QEvent::ActivationChange)
            return false;
        if (!janela_->isActiveWindow()) {
            // Left for a modal dialog of its own (it is up before the window loses the keyboard)?
            const QWidget* modal = QApplication::activeModalWidget();
            saiu_para_dialogo_ = modal && modal != janela_ && pertence_a(modal, janela_);
            return false;
        }
        const bool volta_de_dialogo = saiu_para_dialogo_;
        saiu_para_dialogo_ = false;
        if (conta_volta_ || !volta_de_dialogo)
            executa_tratando(dialogos_, janela_, ao_ativar_);
        return false;
    }

private:
    QWidget* janela_;
    Dialogos& dialogos_;
    std::function<void()> ao_ativar_;
    bool conta_volta_;
    bool saiu_para_dialogo_ = false;
};

} // namespace

void liga_ativacao(QWidget* janela, Dialogos& dialogos, std::function<void()> ao_ativar, AposDialogoProprio apos)
{
    new VigiaAtivacao(janela, dialogos, std::move(ao_ativar), apos);
}

} // namespace orve
