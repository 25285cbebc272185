/*
 * Bridges QString and the rules' aparar through UTF-8 std::string, both ways.
 */
#include "textos.h"

#include "mascara.h"

namespace orve {

QString apara(const QString& texto)
{
    return QString::fromStdString(aparar(texto.toStdString()));
}

} // namespace orve
