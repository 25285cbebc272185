#include "limpeza.h"

#include "copias_dados.h"
#include "dataset.h"
#include "interlocutor.h"
#include "trava_fechamento.h"
#include "un_dm_dados.h"

#include <optional>

namespace orve {

ResultadoLimpeza limpa_banco_dados(Tdm_dados& dm, Interlocutor& dialogos)
{
    // "Sim" empties the tables: one Enter answers "Não".
    if (!dialogos.aviso_sim_nao(QStringLiteral("Todos os dados que foram digitados serão apagados. Continuar?"), BotaoPadrao::Nao))
        return ResultadoLimpeza::Desistiu;
    // Never while a close, a regeneration or another cleaning runs elsewhere.
    std::optional<TravaFechamento> trava;
    try {
        trava.emplace(dm, EtapaExclusiva::Limpeza);
    } catch (const ErroComTexto& e) {
        dialogos.mensagem(e.mensagem());
        return ResultadoLimpeza::Recusada;
    }
    // The notes come back only from a copy: without one nothing is emptied.
    try {
        faz_copia(dm, EtapaCopia::Limpeza);
    } catch (const ErroCopia& e) {
        dialogos.mensagem(QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados antes da limpeza; "
                                         "por isso nada foi apagado.\r\r%1")
                              .arg(e.mensagem()));
        return ResultadoLimpeza::SemCopia;
    }
    try {
        // Both or neither: a failure part way leaves no note without its month or the other
        // way round.
        dm.em_transacao([&] {
            dm.EmptyTable(*dm.apaga_mov);
            dm.EmptyTable(*dm.apaga_ref);
        });
    } catch (...) {
        dialogos.mensagem(QStringLiteral("O sistema será fechado."));
        return ResultadoLimpeza::Falhou;
    }
    // The rows the datasets of the windows had read are gone.
    Dataset::releAbertos(QString::fromLatin1(nome_banco));
    return ResultadoLimpeza::Limpo;
}

} // namespace orve
