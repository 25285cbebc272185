/*
 * Shows a fixed-size box with one read-only text, filled once in the constructor from the static
 * linhas. It centres itself each time it is shown, and closing it, by plain Escape or the title
 * bar, also destroys it.
 */
#include "un_sobre.h"

#include <QGroupBox>
#include <QScreen>
#include <QKeyEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace orve {

QPointer<Tfrm_sobre> frm_sobre;

Tfrm_sobre::Tfrm_sobre(QWidget* owner)
    : QWidget(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frm_sobre"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Sobre"));
    setFixedSize(249, 262);

    GroupBox1 = new QGroupBox(QStringLiteral("ORVE - Orvenal v1.02"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    RichEdit1 = new QTextEdit(GroupBox1);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setPlainText(linhas().join(QLatin1Char('\n')));

    auto* dentro = new QVBoxLayout(GroupBox1);
    dentro->setContentsMargins(4, 4, 4, 4);
    dentro->addWidget(RichEdit1);
    auto* fora = new QVBoxLayout(this);
    fora->setContentsMargins(0, 0, 0, 0);
    fora->addWidget(GroupBox1);
}

Tfrm_sobre::~Tfrm_sobre() = default;

QStringList Tfrm_sobre::linhas()
{
    // The constructor joins these with line breaks, so each empty QString becomes a blank line.
    return {
        QStringLiteral("Orvenal."),
        QString(),
        QStringLiteral("Versão: 1.02"),
        QString(),
        QStringLiteral("Governo do Estado"),
        QStringLiteral("Secretaria da Fazenda"),
        QStringLiteral("Divisão de Arrecadação"),
        QStringLiteral("Equipe de Sistemas"),
        QString(),
        QStringLiteral("Programador Responsável:"),
        QStringLiteral("            Equipe ORVE"),
    };
}

void Tfrm_sobre::keyPressEvent(QKeyEvent* evento)
{
    // Escape with Shift, Ctrl or another modifier is not taken here and goes on to the base class.
    if (evento->key() == Qt::Key_Escape && evento->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(evento);
}

void Tfrm_sobre::showEvent(QShowEvent* evento)
{
    // The position is the screen's centre minus the window's own: a free area of 1920 x 1040 at
    // the origin has its centre at (959, 519), the 249 x 262 window at (124, 130), so it moves to
    // (835, 389).
    QWidget::showEvent(evento);
    if (const QScreen* tela = screen())
        move(tela->availableGeometry().center() - rect().center());
}

} // namespace orve
