/*
 * Ties the copy routines to the database open in a Tdm_dados: whether dm.servidor() is set decides
 * if a restore goes to the server or to the local file.
 */
#include "copias_dados.h"

#include "copias_servidor.h"
#include "dataset.h"
#include "un_dm_dados.h"

namespace orve {

OrigemCopia origem_copia(const Tdm_dados& dm)
{
    return {dm.pasta_banco(), dm.arquivo_banco(), dm.servidor()};
}

void restaura_copia(Tdm_dados& dm, const QString& copia, const RelogioCopias& relogio)
{
    const QString conexao = QString::fromLatin1(nome_banco);
    // The restore replaces the tables: no reading of ours may hold them meanwhile.
    Dataset::encerraLeituras(conexao);
    try {
        if (dm.servidor())
            restaura_copia_servidor(*dm.servidor(), dm.pasta_banco(), copia, relogio);
        else
            restaura_copia_arquivo(conexao, dm.arquivo_banco(), copia, versao_esquema_atual(), &atualiza_esquema_aberto,
                                   relogio);
    } catch (...) {
        // The failure path re-reads too, then rethrows, so the caller still gets the restore's own
        // error.
        Dataset::releAbertos(conexao);
        throw;
    }
    Dataset::releAbertos(conexao);
}

} // namespace orve
