#pragma once
// A path as the messages show it to the user: with the system's own separators.
#include <QDir>
#include <QString>

namespace orve {

inline QString nativo(const QString& caminho) { return QDir::toNativeSeparators(caminho); }

} // namespace orve
