/*
 * Answers yes/no and summary questions about the rows of MOVIMENTO and REFERENCIAS, and inserts
 * new notes, all through the shared connection named by nome_banco. Values travel as bound
 * parameters, and a failing statement leaves through lanca_falha_banco or executa_consulta instead
 * of returning a result. The free functions build and prepare their statement at each call;
 * ProcuraNotas keeps two prepared ones and only rebinds them, which suits a long run of lookups.
 * Texts are normalised on the way in, so that a null QString is looked for and stored as an empty
 * text.
 */
#include "notas_movimento.h"

#include "dataset.h"
#include "dialeto_sql.h"
#include "estrutura_tabelas.h"
#include "servidor.h"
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
    QString sql = QStringLiteral("SELECT 1 FROM \"movimento\" WHERE \"mov_nr_nf\" = ? AND \"mov_cd_cnpj\" = ?");
    // The third placeholder exists only when a row is left out, so its value below is bound under
    // the same condition and last.
    if (exceto)
        sql += QStringLiteral(" AND \"mov_cd_controle\" <> ?");
    sql += QStringLiteral(" LIMIT 1");
    if (!q.prepare(sql))
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    // An empty text is stored as '' (never NULL); bind it the same way.
    q.addBindValue(numero.isNull() ? QStringLiteral("") : numero);
    q.addBindValue(cnpj_emitente.isNull() ? QStringLiteral("") : cnpj_emitente);
    if (exceto)
        q.addBindValue(*exceto);
    if (!q.exec())
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    return q.next();
}

TotaisNotas totais_notas(const std::optional<Filtro>& filtro)
{
    // The sum is put in before the filter is appended: a percent sign in the filter's text is then
    // never taken for a placeholder of arg().
    QString sql = QStringLiteral("SELECT count(*), %1 FROM \"movimento\"").arg(soma_centavos_sql(QStringLiteral("\"mov_vl_valor\"")));
    if (filtro)
        sql += QStringLiteral(" WHERE ") + filtro->sql(estrutura_movimento());
    // The filter's parameters must come in the order of the placeholders its sql() wrote, since
    // they are bound by position.
    QSqlQuery q = executa_consulta(QString::fromLatin1(nome_banco), sql, filtro ? filtro->parametros() : QVariantList{});
    // An aggregate without GROUP BY gives one row even when no note passes the filter, so a
    // missing row is treated as a failure.
    if (!q.next())
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    // A NULL sum reads as 0 here.
    return {q.value(0).toLongLong(), q.value(1).toLongLong()};
}

// Notes without a registration are skipped, not taken as the answer: if control 9 has an empty one
// and control 7 has "123", the result is "123".
std::optional<QString> ultima_inscricao(const QString& cnpj_emitente)
{
    // The newest row is the one with the highest control number (an autoincrement key).
    QSqlQuery q = executa_consulta(QString::fromLatin1(nome_banco),
                                   QStringLiteral("SELECT \"mov_nr_inscricao\" FROM \"movimento\" WHERE \"mov_cd_cnpj\" = ? "
                                                  "AND \"mov_nr_inscricao\" <> '' ORDER BY \"mov_cd_controle\" DESC LIMIT 1"),
                                   {cnpj_emitente.isNull() ? QStringLiteral("") : cnpj_emitente});
    // Reached both when the issuer has no note and when none of its notes has a registration.
    if (!q.next())
        return std::nullopt;
    return q.value(0).toString();
}

bool mes_aberto(const QString& referencia)
{
    const QString conexao = QString::fromLatin1(nome_banco);
    // The locking clause depends on the connection's engine and goes at the end of the SELECT.
    QSqlQuery q = executa_consulta(conexao,
                                   QStringLiteral("SELECT 1 FROM \"referencias\" WHERE \"ref_mesreferencia\" = ?")
                                       + sql_trava_linhas_lidas(motor_da_conexao(conexao)),
                                   {referencia.isNull() ? QStringLiteral("") : referencia});
    return q.next();
}

bool nota_com_chave(const QString& chave, std::optional<qint64> exceto)
{
    // Notes without a key are stored with an empty text, so an empty key must not count as a match
    // between them.
    if (chave.isEmpty())
        return false;
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco), false));
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT 1 FROM \"movimento\" WHERE \"mov_cd_chave\" = ? AND \"mov_cd_chave\" <> ''");
    if (exceto)
        sql += QStringLiteral(" AND \"mov_cd_controle\" <> ?");
    sql += QStringLiteral(" LIMIT 1");
    if (!q.prepare(sql))
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    q.addBindValue(chave);
    if (exceto)
        q.addBindValue(*exceto);
    if (!q.exec())
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    return q.next();
}

// Thirteen columns are filled from eleven placeholders, because the two flags are the literal 'N'
// in the middle of the list. No transaction is opened here.
void insere_nota(const NotaNova& n)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco), false));
    if (!q.prepare(QStringLiteral(
            "INSERT INTO \"movimento\" (\"cad_cd_cnpj\", \"mov_nr_processo\", \"mov_dt_processo\", \"mov_dt_notaf\", "
            "\"mov_vl_valor\", \"mov_cd_cnpj\", \"mov_nr_inscricao\", \"mov_dt_referencia\", \"mov_tp_retificadora\", "
            "\"mov_tp_gerado\", \"mov_nr_nf\", \"mov_cd_validade\", \"mov_cd_chave\") "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, 'N', 'N', ?, ?, ?)")))
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    const auto texto = [](const QString& t) { return t.isNull() ? QStringLiteral("") : t; };
    // A valid date is bound as ISO text, 5 March 2024 as "2024-03-05"; an invalid one becomes
    // NULL, unlike the texts, which become ''.
    const auto data = [](const QDate& d) {
        return d.isValid() ? QVariant(d.toString(Qt::ISODate)) : QVariant();
    };
    // The order of this list must match the placeholders: after the reference month comes the
    // number, as the two flags take no value. A column added to the statement needs its value at
    // the same place here.
    for (const QVariant& v : {QVariant(texto(n.unidade)), QVariant(texto(n.processo)), data(n.data_processo),
                              data(n.data_nota), valor_monetario_sql(motor_da_conexao(QString::fromLatin1(nome_banco)), n.valor), QVariant(texto(n.cnpj)), QVariant(texto(n.inscricao)),
                              QVariant(texto(n.referencia)), QVariant(texto(n.numero)), QVariant(texto(n.validade)),
                              QVariant(texto(n.chave))})
        q.addBindValue(v);
    if (!q.exec()) {
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    }
}

// Two separate queries, since preparing one statement in a QSqlQuery replaces the one it held.
struct ProcuraNotas::Consultas {
    QSqlQuery chave{QSqlDatabase::database(QString::fromLatin1(nome_banco), false)};
    QSqlQuery numero{QSqlDatabase::database(QString::fromLatin1(nome_banco), false)};
};

ProcuraNotas::ProcuraNotas() : c_(std::make_unique<Consultas>())
{
    c_->chave.setForwardOnly(true);
    c_->numero.setForwardOnly(true);
    if (!c_->chave.prepare(QStringLiteral(
            "SELECT 1 FROM \"movimento\" WHERE \"mov_cd_chave\" = ? AND \"mov_cd_chave\" <> '' LIMIT 1")))
        lanca_falha_banco(c_->chave.lastError(), QString::fromLatin1(nome_banco));
    if (!c_->numero.prepare(QStringLiteral(
            "SELECT 1 FROM \"movimento\" WHERE \"mov_nr_nf\" = ? AND \"mov_cd_cnpj\" = ? LIMIT 1")))
        lanca_falha_banco(c_->numero.lastError(), QString::fromLatin1(nome_banco));
}

// Defined here, where Consultas is a complete type, as the unique_ptr needs to delete it.
ProcuraNotas::~ProcuraNotas() = default;

bool ProcuraNotas::com_chave(const QString& chave)
{
    if (chave.isEmpty())
        return false;
    QSqlQuery& q = c_->chave;
    // Binding by position replaces the value left by the previous call; the statement itself is
    // not prepared again.
    q.bindValue(0, chave);
    if (!q.exec())
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    // The answer is taken before finish(), which drops the result but keeps the statement ready
    // for the next call.
    const bool achou = q.next();
    q.finish(); // no read left open
    return achou;
}

bool ProcuraNotas::existente(const QString& numero, const QString& cnpj)
{
    QSqlQuery& q = c_->numero;
    // A null QString would be bound as SQL NULL, and a comparison with NULL matches no row, not
    // even one storing ''.
    q.bindValue(0, numero.isNull() ? QStringLiteral("") : numero);
    q.bindValue(1, cnpj.isNull() ? QStringLiteral("") : cnpj);
    if (!q.exec())
        lanca_falha_banco(q.lastError(), QString::fromLatin1(nome_banco));
    const bool achou = q.next();
    q.finish();
    return achou;
}

} // namespace orve
