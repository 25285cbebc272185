#include "textos_janela.h"

#include "mascara.h"

namespace orve {

QString apara(const QString& texto)
{
    return QString::fromStdString(aparar(texto.toStdString()));
}

QFont fonte_formulario()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    return f;
}

QFont fonte_verdana(int pontos, bool negrito)
{
    QFont f(QStringLiteral("Verdana"), pontos);
    f.setBold(negrito);
    return f;
}

} // namespace orve
