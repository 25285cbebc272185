/*
 * Answers yes-or-no questions about the rows of MOVIMENTO, each with a single prepared query. Both
 * lookups build their SQL in the same steps: the fixed test, an extra condition when one row is to
 * be left out, then LIMIT 1, so values must be bound in the order of the placeholders. A failed
 * prepare or exec becomes ErroBanco, and the answer is simply whether a first row came back.
 */
#include "notas_movimento.h"

#include "dataset.h"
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

bool nota_com_chave(const QString& chave, std::optional<qint64> exceto)
{
    // An empty key is answered before the database is touched, so two notes without a key never
    // count as duplicates.
    if (chave.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco), false));
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT 1 FROM \"MOVIMENTO\" WHERE \"mov_cd_chave\" = ? AND \"mov_cd_chave\" <> ''");
    if (exceto)
        sql += QStringLiteral(" AND \"mov_cd_controle\" <> ?");
    sql += QStringLiteral(" LIMIT 1");
    if (!q.prepare(sql))
        throw ErroBanco(q.lastError().text());
    q.addBindValue(chave);
    if (exceto)
        q.addBindValue(*exceto);
    if (!q.exec())
        throw ErroBanco(q.lastError().text());
    return q.next();
}

} // namespace orve
