#pragma once
// Small helpers the windows share for their texts and fonts. The texts' own helpers (apara)
// are the operations' (textos.h).
#include "textos.h"

#include <QFont>
#include <QString>

namespace orve {

// The forms' own font: "MS Sans Serif", 8.25 points (11 pixels at 96 dpi).
QFont fonte_formulario();

// The windows' "Verdana" font in the given point size.
QFont fonte_verdana(int pontos = 8, bool negrito = false);

} // namespace orve
