/*
 * Stores a reference month through the month dataset, or replaces the open one through
 * troca_mes_aberto. Both paths test the month first, so one that does not exist is turned away
 * before anything is written.
 */
#include "abertura_mes.h"

#include "dataset.h"
#include "mes_referencia.h"
#include "un_dm_dados.h"

namespace orve {

AberturaMes abre_mes(Tdm_dados& dm, const QString& mes)
{
    if (!mes_referencia_valido(mes.toStdString()))
        return AberturaMes::Invalido;
    Dataset& referencias = *dm.qry_referencias;
    referencias.Insert();
    try {
        referencias.FieldByName(u"ref_mesreferencia").setAsString(mes);
        referencias.Post();
    } catch (...) {
        // Nothing half-made stays behind: the next try starts a fresh row.
        referencias.Cancel();
        // Raising the error again keeps the caller from going on to the note entry as if the month
        // were stored.
        throw;
    }
    return AberturaMes::Aberto;
}

QString mensagem_referencia_invalida()
{
    return QStringLiteral("Referencia Inválida!");
}

AlteracaoMes altera_mes(Tdm_dados& dm, const QString& atual, const QString& novo)
{
    AlteracaoMes r;
    // r.troca keeps its default value here, so a caller must look at invalido before reading it.
    if (!mes_referencia_valido(novo.toStdString())) {
        r.invalido = true;
        return r;
    }
    r.troca = troca_mes_aberto(dm, atual, novo);
    if (r.troca.resultado == TrocaMes::Resultado::Trocado)
        dm.qry_referencias->Refresh();
    return r;
}

QString mensagem_mes_nao_aberto(const QString& atual)
{
    return QStringLiteral("O mês %1/%2 não está mais aberto: ele foi fechado ou alterado em outra estação. Nada foi "
                          "alterado.")
        .arg(atual.left(2), atual.mid(2));
}

} // namespace orve
