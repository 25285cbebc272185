#include "apoio_testes.h"

#include <QStandardPaths>

namespace orve::teste {

PastaTemporaria::PastaTemporaria() : dir_(QDir::tempPath() + QStringLiteral("/orve-teste-XXXXXX")) {}

BancoTemporario::BancoTemporario(bool abrir)
{
    QStandardPaths::setTestModeEnabled(true);
    if (abrir)
        abre();
}

BancoTemporario::~BancoTemporario()
{
    fecha();
}

void BancoTemporario::abre()
{
    dm = std::make_unique<Tdm_dados>(pasta.caminho());
}

void BancoTemporario::fecha()
{
    dm.reset();
}

} // namespace orve::teste
