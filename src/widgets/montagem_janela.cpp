#include "montagem_janela.h"

#include "textos_janela.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>

namespace orve {

namespace {

// A plain QWidget is read by assistive technology as a "filler" (a client area that says
// nothing of itself). The program's windows built right on QWidget are windows, and the panel
// that holds a window's controls is a pane. The factory answers at the program's own class
// name, before the one of QWidget that the toolkit answers for.
QAccessibleInterface* interface_de_janela(const QString& classe, QObject* objeto)
{
    if (!objeto || !objeto->isWidgetType() || classe != QLatin1String(objeto->metaObject()->className()))
        return nullptr;
    auto* w = static_cast<QWidget*>(objeto);
    if (qobject_cast<PainelJanela*>(w))
        return new QAccessibleWidget(w, QAccessible::Pane);
    // The toolkit's class the window is built on: past the program's own classes.
    const QMetaObject* base = w->metaObject();
    while (base && QByteArray(base->className()).startsWith("orve::"))
        base = base->superClass();
    if (w->isWindow() && base == &QWidget::staticMetaObject)
        return new QAccessibleWidget(w, QAccessible::Window);
    return nullptr;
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

void sair_com_escape(QWidget* janela, QPushButton* sair)
{
    auto* atalho = new QShortcut(QKeySequence(Qt::Key_Escape), janela);
    atalho->setContext(Qt::WindowShortcut);
    // The button's own handler (guarded where it is connected) does the leaving.
    QObject::connect(atalho, &QShortcut::activated, sair, [sair] {
        if (sair->isEnabled())
            sair->click();
    });
}

void lista_em_ordem_de_tabulacao(QAbstractItemView* lista, const QString& nome)
{
    lista->setFocusPolicy(Qt::StrongFocus);
    lista->setTabKeyNavigation(false);
    lista->setAccessibleName(nome);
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
