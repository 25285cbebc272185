#pragma once
// The text adapters of the rules that operations and windows share.
#include <QString>

namespace orve {

// The text without leading and trailing blanks and control characters.
QString apara(const QString& texto);

} // namespace orve
