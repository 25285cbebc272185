#include "limpeza.h"

#include "dataset.h"
#include "dialogos.h"
#include "un_dm_dados.h"

namespace orve {

ResultadoLimpeza limpa_banco_dados(Tdm_dados& dm, Dialogos& dialogos, QWidget* dono)
{
    // "Sim" empties the tables: one Enter answers "Não".
    if (!dialogos.aviso_sim_nao(QStringLiteral("Todos os dados que foram digitados serão apagados. Continuar?"), dono,
                                BotaoPadrao::Nao))
        return ResultadoLimpeza::Desistiu;
    try {
        // Both or neither: a failure part way leaves no note without its month or the other
        // way round.
        dm.em_transacao([&] {
            dm.EmptyTable(*dm.apaga_mov);
            dm.EmptyTable(*dm.apaga_ref);
        });
    } catch (...) {
        dialogos.mensagem(QStringLiteral("O sistema será fechado."), dono);
        return ResultadoLimpeza::Falhou;
    }
    // The rows the datasets of the windows had read are gone.
    Dataset::releAbertos(QString::fromLatin1(nome_banco));
    return ResultadoLimpeza::Limpo;
}

} // namespace orve
