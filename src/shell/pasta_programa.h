#pragma once
// What the program needs beside its executable, checked before anything else starts.
#include <QString>

namespace orve {

// Empty when the program folder holds what the program needs (the diskette templates in
// saida/); otherwise the message that tells the user what is missing and where.
QString verifica_pasta_programa(const QString& pasta_programa);

} // namespace orve
