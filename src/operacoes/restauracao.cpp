/*
 * Gets consent for replacing the database, hands the work to restaura_copia and turns its outcome
 * into a message and a result. Question and messages go through the Interlocutor, so a caller
 * without windows can run the same steps.
 */
#include "restauracao.h"

#include "copias.h"
#include "copias_dados.h"
#include "interlocutor.h"

namespace orve {

ResultadoRestauracao restaura(Tdm_dados& dm, Interlocutor& interlocutor, const Copia& c)
{
    // Left before the question and without a message, so the caller sees the same result as a
    // refusal.
    if (c.danificada)
        return ResultadoRestauracao::Desistiu;
    // "Sim" replaces every table: Enter answers "Não".
    const QString pergunta =
        QStringLiteral("Todos os dados atuais serão substituídos pelos da cópia de segurança de %1 (%2), com %3 nota(s) "
                       "e %4 unidade(s). Antes, os dados atuais serão guardados numa nova cópia de segurança. Continuar?")
            .arg(c.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")), etapa_legivel(c.etapa))
            .arg(c.notas)
            .arg(c.unidades);
    if (!interlocutor.aviso_sim_nao(pergunta, BotaoPadrao::Nao))
        return ResultadoRestauracao::Desistiu;
    try {
        restaura_copia(dm, c.arquivo);
    } catch (const ErroCopia& e) {
        // An ErroCopia ends here as a message; an exception of another type passes to the caller.
        interlocutor.mensagem(
            QStringLiteral("A cópia de segurança não foi restaurada; os dados estão como estavam.\r\r%1").arg(e.mensagem()));
        return ResultadoRestauracao::Falhou;
    }
    interlocutor.mensagem(QStringLiteral("Cópia de segurança restaurada."));
    return ResultadoRestauracao::Restaurada;
}

} // namespace orve
