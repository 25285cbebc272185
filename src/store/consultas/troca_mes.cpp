#include "troca_mes.h"

#include "dataset.h"
#include "un_dm_dados.h"

#include <QSqlQuery>

namespace orve {

namespace {

// Leaves the transaction through its rollback when the month holds notes.
struct MesComNotas {
    qint64 notas;
};

QString texto(const QString& t)
{
    // An empty text is stored as '' (never NULL); bind it the same way.
    return t.isNull() ? QStringLiteral("") : t;
}

} // namespace

TrocaMes troca_mes_aberto(Tdm_dados& dm, const QString& atual, const QString& novo)
{
    const QString conexao = QString::fromLatin1(nome_banco);
    TrocaMes r;
    try {
        dm.em_transacao([&] {
            QSqlQuery troca = executa_consulta(
                conexao, QStringLiteral("UPDATE \"referencias\" SET \"ref_mesreferencia\" = ? WHERE \"ref_mesreferencia\" = ?"),
                {texto(novo), texto(atual)});
            if (troca.numRowsAffected() <= 0) {
                r.resultado = TrocaMes::Resultado::NaoAberto;
                return;
            }
            QSqlQuery conta = executa_consulta(
                conexao, QStringLiteral("SELECT COUNT(*) FROM \"movimento\" WHERE \"mov_dt_referencia\" = ?"), {texto(atual)});
            const qint64 notas = conta.next() ? conta.value(0).toLongLong() : 0;
            if (notas > 0)
                throw MesComNotas{notas};
        });
    } catch (const MesComNotas& m) {
        r.resultado = TrocaMes::Resultado::ComNotas;
        r.notas = m.notas;
    }
    return r;
}

} // namespace orve
