/*
 * Runs parameterised statements on a named connection, turning driver failures into exceptions,
 * and builds the SQL for exact money sums.
 */
#include "consulta_sql.h"

#include "dialeto_sql.h"
#include "servidor.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace orve {

QSqlQuery executa_consulta(const QString& conexao, const QString& sql, const QVariantList& parametros,
                           bool lida_entre_outras)
{
    prepara_conexao(conexao);
    // The false keeps Qt from opening the connection here; reopening a lost one is left to
    // prepara_conexao.
    QSqlDatabase db = QSqlDatabase::database(conexao, false);
    QSqlQuery q(db);
    q.setForwardOnly(!lida_entre_outras || motor_do_banco(db) == Motor::SQLite);
    if (!q.prepare(sql))
        lanca_falha_banco(q.lastError(), conexao);
    for (const QVariant& p : parametros)
        q.addBindValue(p);
    if (!q.exec())
        lanca_falha_banco(q.lastError(), conexao);
    return q;
}

QString soma_centavos_sql(const QString& coluna)
{
    // 0.10 and 0.25 add up as 10 + 25 = 35 cents.
    return QStringLiteral("coalesce(sum(CAST(round(%1 * 100) AS BIGINT)), 0)").arg(coluna);
}

} // namespace orve
