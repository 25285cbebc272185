#include "cabe_na_tela.h"

#include <QFontMetrics>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace orve {

namespace {

// `r` moved, as little as it takes, to lie inside `area` (to its top left where it is larger).
QRect dentro_de(QRect r, const QRect& area)
{
    if (r.right() > area.right())
        r.moveRight(area.right());
    if (r.bottom() > area.bottom())
        r.moveBottom(area.bottom());
    if (r.left() < area.left())
        r.moveLeft(area.left());
    if (r.top() < area.top())
        r.moveTop(area.top());
    return r;
}

void na_area(QMdiSubWindow* janela)
{
    QMdiArea* area = janela->mdiArea();
    if (!area || janela->isMaximized() || janela->isMinimized())
        return;
    const QRect visivel = area->viewport()->rect();
    if (visivel.isEmpty() || visivel.contains(janela->geometry()))
        return;
    // As far as its layout lets it; a window of fixed size keeps its size.
    const QSize tamanho = janela->size().boundedTo(visivel.size()).expandedTo(janela->minimumSizeHint());
    const QRect nova = dentro_de(QRect(janela->pos(), tamanho), visivel);
    if (tamanho.height() > visivel.height())
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    if (tamanho.width() > visivel.width())
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    janela->setGeometry(nova);
}

void na_tela(QWidget* janela)
{
    const Qt::WindowType tipo = janela->windowType();
    if ((tipo != Qt::Window && tipo != Qt::Dialog) || janela->isMaximized() || janela->isFullScreen())
        return;
    const QScreen* tela = janela->screen();
    if (!tela)
        return;
    const QRect quadro = janela->frameGeometry(), cliente = janela->geometry();
    QMargins moldura(cliente.left() - quadro.left(), cliente.top() - quadro.top(), quadro.right() - cliente.right(),
                     quadro.bottom() - cliente.bottom());
    if (moldura.top() <= 0) // not known before the window is first mapped: a usual title bar
        moldura = QMargins(4, janela->fontMetrics().height() + 12, 4, 4);
    const QRect livre = tela->availableGeometry().marginsRemoved(moldura);
    if (cliente.width() <= livre.width() && cliente.height() <= livre.height())
        return; // fits: where it goes is the window's own (or the window manager's) choice
    const QSize tamanho = cliente.size().boundedTo(livre.size()).expandedTo(janela->minimumSize());
    janela->setGeometry(dentro_de(QRect(cliente.topLeft(), tamanho), livre));
}

} // namespace

void cabe_na_tela(QWidget* janela)
{
    if (!janela)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(janela))
        na_area(sub);
    else if (janela->isWindow())
        na_tela(janela);
}

void cabe_na_tela_ao_mostrar(QWidget* janela)
{
    if (!janela || !(janela->isWindow() || qobject_cast<QMdiSubWindow*>(janela)))
        return;
    cabe_na_tela(janela);
    QTimer::singleShot(0, janela, [janela = QPointer<QWidget>(janela)] {
        if (janela && janela->isVisible())
            cabe_na_tela(janela);
    });
}

} // namespace orve
