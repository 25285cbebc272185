#pragma once
// Small helpers the windows share for their texts and fonts.
#include <QFont>
#include <QString>

namespace orve {

// The text without leading and trailing blanks and control characters.
QString apara(const QString& texto);

// The forms' own font: "MS Sans Serif", 8.25 points (11 pixels at 96 dpi).
QFont fonte_formulario();

// The windows' "Verdana" font in the given point size.
QFont fonte_verdana(int pontos = 8, bool negrito = false);

} // namespace orve
