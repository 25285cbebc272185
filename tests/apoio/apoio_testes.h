#pragma once
// Shared helpers for the test programs: temporary program folders with a fresh database.
#include <QString>
#include <QDir>
#include <QTemporaryDir>

namespace orve::teste {

// A temporary folder that stands for the program folder; removed when the object goes.
class PastaTemporaria {
public:
    PastaTemporaria();
    QString caminho() const { return dir_.path(); }
    QString arquivo(const QString& relativo) const { return dir_.filePath(relativo); }

private:
    QTemporaryDir dir_;
};

} // namespace orve::teste
