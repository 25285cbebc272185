/*
 * Test rows reach the live tables through one path: the public functions turn notes, units or
 * months into a row count and a callback, and insere_em_lotes() asks the callback for each row and
 * binds its values into multi-row INSERTs. Values are matched to columns by position, so each
 * column list and the callback that fills it must keep the same order. A batch joins the caller's
 * open transaction or else starts its own. Errors come back as text, and an empty result means
 * success.
 */
#include "massa_dados.h"

#include "un_dm_dados.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <libpq-fe.h>

namespace orve::teste {

namespace {

// Rows to a statement: few round trips to a server, well under either engine's limit of bound
// values (12 columns x 100 rows).
constexpr int linhas_por_comando = 100;

// "INSERT INTO tabela (colunas) VALUES (?, ...), (?, ...)" for `linhas` rows.
QString comando_insercao(const QString& tabela, const QStringList& colunas, int linhas)
{
    // Two columns and two rows give VALUES (?, ?), (?, ?). Table and column names are pasted in as
    // they stand, so a name that needs quotes must bring them.
    QStringList marcas(colunas.size(), QStringLiteral("?"));
    const QString linha = QLatin1Char('(') + marcas.join(QStringLiteral(", ")) + QLatin1Char(')');
    QStringList valores(linhas, linha);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
        .arg(tabela, colunas.join(QStringLiteral(", ")), valores.join(QStringLiteral(", ")));
}

// A date as both engines take it in a text parameter (the ISO form); anything else as it is.
QVariant valor_sql(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return QVariant(v.toDate().toString(Qt::ISODate));
    return v;
}

// Whether the caller holds a transaction open on `db`. On a database file a second BEGIN fails
// by itself; the server only warns, so its client library is asked.
bool transacao_aberta(const QSqlDatabase& db)
{
    // False for SQLite even inside a transaction: there the caller's BEGIN makes db.transaction()
    // fail, which leads insere_em_lotes() to the same result.
    if (db.driverName() != QLatin1String("QPSQL") || !db.driver())
        return false;
    const QVariant h = db.driver()->handle();
    // The handle's type name can be spelled either way; any other type is not read as a connection
    // pointer.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return false;
    // The variant stores the pointer itself, so constData() is the address of a PGconn*.
    PGconn* conexao = *static_cast<PGconn* const*>(h.constData());
    // A transaction that has already failed is not idle either, so it also counts as open.
    return conexao && PQtransactionStatus(conexao) != PQTRANS_IDLE;
}

// Rows 0..n-1 of `tabela`, row i's values (one per column, in order) put by `linha(i, valores)`;
// in one transaction of its own unless the caller holds one on `db`.
QString insere_em_lotes(QSqlDatabase db, const QString& tabela, const QStringList& colunas, int n,
                        const std::function<void(int, QVariantList&)>& linha)
{
    if (!db.isOpen())
        return QStringLiteral("a conexão com o banco não está aberta");
    // True only when this call began the transaction; rollback and commit below depend on it, so a
    // caller's transaction is never ended here.
    const bool propria = !transacao_aberta(db) && db.transaction();
    QSqlQuery cheio(db);
    QSqlQuery resto(db);
    // Zero when there is no full batch, which no batch size can equal, so `cheio` is then neither
    // prepared nor used.
    const int n_cheio = n < linhas_por_comando ? 0 : linhas_por_comando;
    if (n_cheio > 0 && !cheio.prepare(comando_insercao(tabela, colunas, n_cheio))) {
        if (propria)
            db.rollback();
        return cheio.lastError().text();
    }
    QVariantList valores;
    valores.reserve(colunas.size());
    for (int inicio = 0; inicio < n; inicio += linhas_por_comando) {
        const int linhas = std::min(linhas_por_comando, n - inicio);
        // With n = 250, the batches at 0 and 100 reuse `cheio` and the one at 200 prepares `resto`
        // for 50 rows. Only the last batch can be short, so `resto` is prepared at most once.
        QSqlQuery& q = linhas == n_cheio ? cheio : resto;
        if (&q == &resto && !resto.prepare(comando_insercao(tabela, colunas, linhas))) {
            if (propria)
                db.rollback();
            return resto.lastError().text();
        }
        for (int i = inicio; i < inicio + linhas; ++i) {
            valores.clear();
            // The callback must append exactly one value per column; one too many or too few
            // shifts the values of every later row in the batch.
            linha(i, valores);
            for (const QVariant& v : std::as_const(valores))
                q.addBindValue(valor_sql(v));
        }
        if (!q.exec()) {
            const QString erro = q.lastError().text();
            if (propria)
                db.rollback();
            return erro;
        }
    }
    // With n = 0 the loop is skipped and an empty transaction is committed, which counts as
    // success.
    if (propria && !db.commit())
        return db.lastError().text();
    return {};
}

// Same order as the values streamed in guarda_notas(); swapping two here alone would put data in
// the wrong columns.
const QStringList colunas_nota{
    QStringLiteral("cad_cd_cnpj"),    QStringLiteral("mov_nr_nf"),         QStringLiteral("mov_dt_referencia"),
    QStringLiteral("mov_tp_gerado"),  QStringLiteral("mov_cd_cnpj"),       QStringLiteral("mov_nr_inscricao"),
    QStringLiteral("mov_nr_processo"), QStringLiteral("mov_dt_processo"),  QStringLiteral("mov_dt_notaf"),
    QStringLiteral("mov_vl_valor"),   QStringLiteral("mov_tp_retificadora"), QStringLiteral("Mov_cd_validade")};

// Paired by position with guarda_unidades(). The accented name carries its own double quotes into
// the SQL.
const QStringList colunas_unidade{
    QStringLiteral("cad_dc_unidade"),  QStringLiteral("cad_cd_cnpj"),  QStringLiteral("cad_status"),
    QStringLiteral("cad_dc_endereco"), QStringLiteral("cad_dc_bairro"), QStringLiteral("cad_nr_cep"),
    QStringLiteral("cad_sg_uf"),       QStringLiteral("\"cad_nm_responsável\""), QStringLiteral("cad_nr_fone"),
    QStringLiteral("cad_nr_fax"),      QStringLiteral("cad_dc_email"), QStringLiteral("cad_cd_municipio")};

} // namespace

// Looked up anew on each call, also when used as a default argument, so it follows a data module
// that was closed and reopened.
QSqlDatabase conexao_dados() { return QSqlDatabase::database(QString::fromLatin1(nome_banco)); }

NotaTeste NotaTeste::vazia()
{
    NotaTeste n;
    // The pointers make each assignment reach the field of `n` itself. A field added to NotaTeste
    // must be listed here too, or it keeps its filled default.
    for (QVariant* v : {&n.unidade, &n.nf, &n.mes, &n.gerado, &n.emitente, &n.inscricao, &n.processo, &n.retificadora,
                        &n.validade})
        *v = QStringLiteral("");
    for (QVariant* v : {&n.dt_processo, &n.dt_nf, &n.valor})
        *v = QVariant();
    return n;
}

UnidadeTeste UnidadeTeste::vazia()
{
    UnidadeTeste u;
    for (QVariant* v : {&u.descricao, &u.cnpj, &u.status, &u.endereco, &u.bairro, &u.cep, &u.uf, &u.responsavel, &u.fone,
                        &u.fax, &u.email, &u.municipio})
        *v = QStringLiteral("");
    return u;
}

QString guarda_notas(int n, const std::function<NotaTeste(int)>& nota, QSqlDatabase db)
{
    // `nota` runs once per row, in ascending order, while the insert's transaction is open.
    return insere_em_lotes(db, QStringLiteral("MOVIMENTO"), colunas_nota, n, [&](int i, QVariantList& v) {
        const NotaTeste t = nota(i);
        v << t.unidade << t.nf << t.mes << t.gerado << t.emitente << t.inscricao << t.processo << t.dt_processo
          << t.dt_nf << t.valor << t.retificadora << t.validade;
    });
}

QString guarda_notas(const std::vector<NotaTeste>& notas, QSqlDatabase db)
{
    // Capturing the vector by reference is enough, because all rows are read before the call
    // returns.
    return guarda_notas(static_cast<int>(notas.size()), [&](int i) { return notas[static_cast<size_t>(i)]; },
                        std::move(db));
}

QString guarda_nota(const NotaTeste& nota, QSqlDatabase db)
{
    return guarda_notas(1, [&](int) { return nota; }, std::move(db));
}

QString guarda_unidades(int n, const std::function<UnidadeTeste(int)>& unidade, QSqlDatabase db)
{
    return insere_em_lotes(db, QStringLiteral("CADASTRO"), colunas_unidade, n, [&](int i, QVariantList& v) {
        const UnidadeTeste u = unidade(i);
        v << u.descricao << u.cnpj << u.status << u.endereco << u.bairro << u.cep << u.uf << u.responsavel << u.fone
          << u.fax << u.email << u.municipio;
    });
}

QString guarda_unidade(const UnidadeTeste& unidade, QSqlDatabase db)
{
    return guarda_unidades(1, [&](int) { return unidade; }, std::move(db));
}

QString abre_mes_teste(const QString& mes, const QString& unidade, QSqlDatabase db)
{
    return insere_em_lotes(db, QStringLiteral("REFERENCIAS"),
                           {QStringLiteral("cad_cd_cnpj"), QStringLiteral("ref_mesreferencia")}, 1,
                           [&](int, QVariantList& v) { v << unidade << mes; });
}

QString cnpj_unidade_teste(int i)
{
    // Root 40718265, branch i + 1, and the two check digits.
    QString cnpj = QStringLiteral("40718265%1").arg(i + 1, 4, 10, QLatin1Char('0'));
    // Each pass appends one check digit, and the second also weighs the first. For i = 0,
    // 407182650001 with weights 5,4,3,2,9,...,2 sums to 205; 205 % 11 = 7 gives 4. Starting at 6,
    // the 13 digits sum to 183, again remainder 7 and digit 4, hence 40718265000144. Remainders 0
    // and 1 give 0. Four branch digits suffice for i from 0 to 9998.
    for (int peso_inicial : {5, 6}) {
        int soma = 0;
        int peso = peso_inicial;
        for (QChar c : std::as_const(cnpj)) {
            soma += c.digitValue() * peso;
            peso = peso == 2 ? 9 : peso - 1;
        }
        const int resto = soma % 11;
        cnpj += QChar(u'0' + (resto < 2 ? 0 : 11 - resto));
    }
    return cnpj;
}

QString guarda_mes(const MesTeste& mes, QSqlDatabase db)
{
    // Units, month and notes are three separate batches, stopping at the first error. Unless the
    // caller holds a transaction, batches already stored stay when a later one fails.
    QString erro = guarda_unidades(mes.unidades, [](int i) {
        UnidadeTeste u;
        u.cnpj = cnpj_unidade_teste(i);
        if (i > 0)
            u.descricao = QStringLiteral("Unidade %1").arg(i + 1);
        return u;
    }, db);
    if (erro.isEmpty())
        erro = abre_mes_teste(mes.mes, QStringLiteral(""), db);
    if (erro.isEmpty())
        erro = guarda_notas(mes.notas, [&](int i) {
            NotaTeste n;
            // Notes go round the units in turn: with 2 units and 5 notes, notes 1, 3 and 5 go to
            // the first. max() avoids dividing by zero when no units are asked for.
            n.unidade = cnpj_unidade_teste(i % std::max(1, mes.unidades));
            n.nf = QString::number(i + 1);
            n.mes = mes.mes;
            // `i` counts from 0, so enviadas = 2 marks notes 1 and 2; a number above `notas` marks
            // them all.
            n.gerado = i < mes.enviadas ? QStringLiteral("S") : QStringLiteral("N");
            return n;
        }, db);
    return erro;
}

} // namespace orve::teste
