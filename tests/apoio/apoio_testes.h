#pragma once
// Shared helpers for the test programs: temporary program folders with a fresh database.
#include "un_dm_dados.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>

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

// A temporary program folder with the data module open on its fresh database (created there
// on first open). The configuration it reads is the test program's own, never the user's.
struct BancoTemporario {
    explicit BancoTemporario(bool abrir = true);
    ~BancoTemporario();
    void abre();  // creates the data module (dm) on the folder
    void fecha(); // destroys it; the database file stays

    PastaTemporaria pasta;
    std::unique_ptr<Tdm_dados> dm;
};

} // namespace orve::teste
