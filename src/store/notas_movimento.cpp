#include "notas_movimento.h"

#include "dataset.h"
#include "estrutura_tabelas.h"
#include "un_dm_dados.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace orve {

bool nota_existente(const QString& numero, const QString& cnpj_emitente, std::optional<qint64> exceto)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco), false));
    q.setForwardOnly(true);
    // Plain "=" on TEXT columns compares with the binary collation: exact, as the test must be.
    QString sql = QStringLiteral("SELECT 1 FROM \"MOVIMENTO\" WHERE \"mov_nr_nf\" = ? AND \"mov_cd_cnpj\" = ?");
    if (exceto)
        sql += QStringLiteral(" AND \"mov_cd_controle\" <> ?");
    sql += QStringLiteral(" LIMIT 1");
    if (!q.prepare(sql))
        throw ErroBanco(q.lastError().text());
    // An empty text is stored as '' (never NULL); bind it the same way.
    q.addBindValue(numero.isNull() ? QStringLiteral("") : numero);
    q.addBindValue(cnpj_emitente.isNull() ? QStringLiteral("") : cnpj_emitente);
    if (exceto)
        q.addBindValue(*exceto);
    if (!q.exec())
        throw ErroBanco(q.lastError().text());
    return q.next();
}

TotaisNotas totais_notas(const std::optional<Filtro>& filtro)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco), false));
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT count(*), coalesce(sum(CAST(round(\"mov_vl_valor\" * 100) AS INTEGER)), 0) "
                                 "FROM \"MOVIMENTO\"");
    if (filtro)
        sql += QStringLiteral(" WHERE ") + filtro->sql(estrutura_movimento());
    if (!q.prepare(sql))
        throw ErroBanco(q.lastError().text());
    if (filtro)
        for (const QVariant& v : filtro->parametros())
            q.addBindValue(v);
    if (!q.exec() || !q.next())
        throw ErroBanco(q.lastError().text());
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}

std::optional<QString> ultima_inscricao(const QString& cnpj_emitente)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco), false));
    q.setForwardOnly(true);
    // The newest row is the one with the highest control number (an autoincrement key).
    if (!q.prepare(QStringLiteral("SELECT \"mov_nr_inscricao\" FROM \"MOVIMENTO\" WHERE \"mov_cd_cnpj\" = ? "
                                  "AND \"mov_nr_inscricao\" <> '' ORDER BY \"mov_cd_controle\" DESC LIMIT 1")))
        throw ErroBanco(q.lastError().text());
    q.addBindValue(cnpj_emitente.isNull() ? QStringLiteral("") : cnpj_emitente);
    if (!q.exec())
        throw ErroBanco(q.lastError().text());
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

} // namespace orve
