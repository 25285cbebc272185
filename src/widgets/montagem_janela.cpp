#include "montagem_janela.h"

#include "textos_janela.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPushButton>

namespace orve {

namespace {

// A plain QWidget is read by assistive technology as a "filler" (a client area with no
// meaning). The program's windows built on a plain QWidget are windows, and the plain
// containers inside them are panes: this factory answers only for the class QWidget itself,
// reached once no subclass of it had an interface of its own.
QAccessibleInterface* interface_de_janela(const QString& classe, QObject* objeto)
{
    if (classe != QLatin1String("QWidget") || !objeto || !objeto->isWidgetType())
        return nullptr;
    auto* w = static_cast<QWidget*>(objeto);
    return new QAccessibleWidget(w, w->isWindow() ? QAccessible::Window : QAccessible::Pane);
}

void instala_papeis()
{
    QAccessible::installFactory(interface_de_janela);
}
Q_CONSTRUCTOR_FUNCTION(instala_papeis)

QLabel* novo_rotulo(QWidget* pai, const QString& texto, const char* nome)
{
    auto* l = new QLabel(texto, pai);
    if (nome)
        l->setObjectName(QString::fromLatin1(nome));
    l->setFont(fonte_verdana(8, true));
    return l;
}

} // namespace

QLabel* rotulo_em(QWidget* pai, const QString& texto, QPoint onde, const char* nome, QWidget* campo)
{
    QLabel* l = novo_rotulo(pai, texto, nome);
    l->setBuddy(campo);
    l->move(onde);
    l->adjustSize();
    return l;
}

QLabel* rotulo_em(QWidget* pai, const QString& texto, const QRect& onde, const char* nome, QWidget* campo)
{
    QLabel* l = novo_rotulo(pai, texto, nome);
    l->setBuddy(campo);
    l->setGeometry(onde);
    return l;
}

QPushButton* botao_em(QWidget* pai, const char* nome, const QString& texto, const QIcon& figura, const QRect& geometria,
                      Qt::FocusPolicy foco)
{
    auto* b = coloca(new QPushButton(figura, texto, pai), nome, geometria);
    b->setFocusPolicy(foco);
    // Enter (or Return) on the focused button presses it, as the space bar does, in every
    // window, not only in dialogs.
    b->setAutoDefault(true);
    return b;
}

} // namespace orve
