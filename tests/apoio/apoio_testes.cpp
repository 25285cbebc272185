#include "apoio_testes.h"

#include <QFile>

namespace orve::teste {

namespace {

// Each test program gets configuration and data folders of its own, so that the engine's
// configuration one test writes is never read by another running beside it (nor the user's).
void isola_configuracao()
{
    static QTemporaryDir pasta(QDir::tempPath() + QStringLiteral("/orve-config-XXXXXX"));
    static const bool feito = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(pasta.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(pasta.filePath(QStringLiteral("dados"))));
        return true;
    }();
    (void)feito;
}

} // namespace

PastaTemporaria::PastaTemporaria() : dir_(QDir::tempPath() + QStringLiteral("/orve-teste-XXXXXX")) {}

BancoTemporario::BancoTemporario(bool abrir)
{
    isola_configuracao();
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
