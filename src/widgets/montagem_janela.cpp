#include "montagem_janela.h"

#include "textos_janela.h"

#include <QLabel>
#include <QPushButton>

namespace orve {

namespace {

QLabel* novo_rotulo(QWidget* pai, const QString& texto, const char* nome)
{
    auto* l = new QLabel(texto, pai);
    if (nome)
        l->setObjectName(QString::fromLatin1(nome));
    l->setFont(fonte_verdana(8, true));
    return l;
}

} // namespace

QLabel* rotulo_em(QWidget* pai, const QString& texto, QPoint onde, const char* nome)
{
    QLabel* l = novo_rotulo(pai, texto, nome);
    l->move(onde);
    l->adjustSize();
    return l;
}

QLabel* rotulo_em(QWidget* pai, const QString& texto, const QRect& onde, const char* nome)
{
    QLabel* l = novo_rotulo(pai, texto, nome);
    l->setGeometry(onde);
    return l;
}

QPushButton* botao_em(QWidget* pai, const char* nome, const QString& texto, const QIcon& figura, const QRect& geometria,
                      Qt::FocusPolicy foco)
{
    auto* b = coloca(new QPushButton(figura, texto, pai), nome, geometria);
    b->setFocusPolicy(foco);
    return b;
}

} // namespace orve
