#include "janela_principal.h"

#include <QMdiArea>
#include <QMdiSubWindow>

namespace orve {

bool janela_viva(const QObject* janela)
{
    if (!janela)
        return false;
    // A closed window is hidden at once and deleted later, from the event loop. Every window
    // of the program frees itself on closing, and closing takes back its delete-on-close
    // mark; so "hidden after it had been shown, and no longer marked" means closed, while a
    // window that was only hidden (the listing during a correction) is alive.
    if (const auto* w = qobject_cast<const QWidget*>(janela))
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide) && !w->testAttribute(Qt::WA_DeleteOnClose))
            return false;
    return true;
}

void traz_para_frente(QWidget* janela)
{
    if (!janela)
        return;
    auto* sub = qobject_cast<QMdiSubWindow*>(janela);
    if (!sub && !janela->isWindow())
        sub = qobject_cast<QMdiSubWindow*>(janela->parentWidget());
    if (sub) {
        janela->show();
        sub->show();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        return;
    }
    janela->show();
    janela->raise();
    janela->activateWindow();
}

} // namespace orve
