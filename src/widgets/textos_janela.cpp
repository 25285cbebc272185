#include "textos_janela.h"

namespace orve {

QFont fonte_formulario()
{
    QFont f(QStringLiteral("MS Sans Serif"));
    // 8.25 points are the forms' 11 pixels at the desktop's standard 96 dpi; in points the
    // text grows with a larger desktop font setting or scale, and the windows with it.
    f.setPointSizeF(8.25);
    return f;
}

QFont fonte_verdana(int pontos, bool negrito)
{
    QFont f(QStringLiteral("Verdana"), pontos);
    f.setBold(negrito);
    return f;
}

} // namespace orve
