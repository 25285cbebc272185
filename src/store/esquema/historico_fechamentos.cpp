/*
 * Writes the log of month closes and regenerations to the table fechamentos and reads from
 * movimento the months and totals of the notes. cria_tabela_fechamentos works on the connection it
 * is given and has to run before the log is written or read; the other functions share the fixed
 * connection nome_banco through executa, and a failing statement ends in an exception. Months
 * travel as MMYYYY text, which doesn't sort in time, so both functions that return months order
 * them in memory with chave_do_mes. No state is kept between calls.
 */
#include "historico_fechamentos.h"

#include "dialeto_sql.h"

#include "dataset.h"
#include "esquema.h"
#include "servidor.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace orve {

namespace {

QSqlQuery executa(const QString& sql, const QVariantList& parametros = {})
{
    return executa_consulta(QString::fromLatin1(nome_banco), sql, parametros);
}

// A month text MMYYYY as a number that orders months in time (YYYYMM); 0 for anything else.
int chave_do_mes(const QString& mes)
{
    if (mes.size() != 6)
        return 0;
    bool ok = false;
    const int mm = mes.left(2).toInt(&ok);
    if (!ok)
        return 0;
    const int aaaa = mes.mid(2).toInt(&ok);
    // 122023 gives 202312 and 012024 gives 202401, so December comes before the January after it;
    // as plain text the two would sort the other way round.
    return ok ? aaaa * 100 + mm : 0;
}

} // namespace

void cria_tabela_fechamentos(QSqlDatabase& db)
{
    QSqlQuery q(db);
    const bool servidor = motor_do_banco(db) == Motor::PostgreSQL;
    // An existing table is left as it is, columns included, so a repeated call does no harm. Only
    // the key and the money column differ between the engines, through %1 and %2.
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS \"fechamentos\" ("
                               "\"fec_cd_controle\" %1, "
                               "\"fec_dt_quando\" TEXT NOT NULL, "
                               "\"fec_tp_operacao\" TEXT NOT NULL, "
                               "\"fec_dt_referencia\" TEXT NOT NULL DEFAULT '', "
                               "\"fec_qt_notas\" INTEGER NOT NULL DEFAULT 0, "
                               "\"fec_qt_unidades\" INTEGER NOT NULL DEFAULT 0, "
                               "\"fec_vl_total\" %2 NOT NULL DEFAULT 0, "
                               "\"fec_nm_pasta\" TEXT NOT NULL DEFAULT '', "
                               "\"fec_ds_resultado\" TEXT NOT NULL DEFAULT '')")
                    .arg(servidor ? QStringLiteral("BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                                  : QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT"),
                         servidor ? QStringLiteral("NUMERIC") : QStringLiteral("REAL"))))
        lanca_falha_banco(q.lastError(), db.connectionName());
}

void registra_fechamento(const RegistroFechamento& r)
{
    Dataset::encerraLeituras(QString::fromLatin1(nome_banco));
    // A null QString would be bound as SQL NULL, which the NOT NULL columns refuse; their DEFAULT
    // '' serves only a column left out of the INSERT.
    const auto texto = [](const QString& s) { return s.isNull() ? QStringLiteral("") : s; };
    // fec_cd_controle is left out because the engine numbers the row; fechamentos_registrados
    // relies on that number for its order.
    executa(QStringLiteral("INSERT INTO \"fechamentos\" (\"fec_dt_quando\", \"fec_tp_operacao\", \"fec_dt_referencia\", "
                           "\"fec_qt_notas\", \"fec_qt_unidades\", \"fec_vl_total\", \"fec_nm_pasta\", "
                           "\"fec_ds_resultado\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {r.quando.toString(Qt::ISODate), r.regeneracao ? QStringLiteral("R") : QStringLiteral("F"),
             texto(r.referencia), r.notas, r.unidades,
             valor_monetario_sql(motor_da_conexao(QString::fromLatin1(nome_banco)), r.total), texto(r.pasta),
             texto(r.resultado)});
}

std::vector<RegistroFechamento> fechamentos_registrados()
{
    // Ordered by the key and not by the time: the ISO text stops at whole seconds, so two rows of
    // one second would tie.
    QSqlQuery q = executa(QStringLiteral(
        "SELECT \"fec_dt_quando\", \"fec_tp_operacao\", \"fec_dt_referencia\", \"fec_qt_notas\", \"fec_qt_unidades\", "
        "\"fec_vl_total\", \"fec_nm_pasta\", \"fec_ds_resultado\" FROM \"fechamentos\" ORDER BY \"fec_cd_controle\" DESC"));
    std::vector<RegistroFechamento> lista;
    while (q.next()) {
        RegistroFechamento r;
        r.quando = QDateTime::fromString(q.value(0).toString(), Qt::ISODate);
        r.regeneracao = q.value(1).toString() == QLatin1String("R");
        r.referencia = q.value(2).toString();
        r.notas = q.value(3).toInt();
        r.unidades = q.value(4).toInt();
        r.total = q.value(5).toDouble();
        r.pasta = q.value(6).toString();
        r.resultado = q.value(7).toString();
        lista.push_back(std::move(r));
    }
    return lista;
}

QStringList meses_fechados()
{
    // The comparison with '' also drops rows whose month is NULL, since NULL <> '' is not true in
    // SQL.
    QSqlQuery q = executa(QStringLiteral("SELECT DISTINCT \"mov_dt_referencia\" FROM \"movimento\" "
                                         "WHERE \"mov_tp_gerado\" IN ('S', 'G') AND \"mov_dt_referencia\" <> ''"));
    QStringList meses;
    while (q.next())
        meses << q.value(0).toString();
    std::sort(meses.begin(), meses.end(), [](const QString& a, const QString& b) {
        const int ka = chave_do_mes(a), kb = chave_do_mes(b);
        // Texts that aren't a month have key 0 and go last, in text order among themselves.
        return ka != kb ? ka > kb : a < b;
    });
    return meses;
}

ResumoNotas resumo_das_notas(const std::vector<qint64>& chaves)
{
    ResumoNotas resumo;
    QStringList meses;
    // The keys sorted, each once. Runs of consecutive keys go as ranges (a range of consecutive
    // integers holds those keys and no other), the keys left over in bound lists; a statement
    // never carries more than `por_vez` parameters, well under the engine's limit. The notes of
    // a close are mostly consecutive, so this is a statement or two where a list per few
    // hundred keys cost a round trip to a server each.
    constexpr qsizetype por_vez = 500;
    // A range costs two parameters however long it is; a shorter run goes as loose keys, at most
    // 15 of them. A batch therefore enters a run with at most 484 parameters and leaves it with at
    // most 499.
    constexpr size_t faixa_minima = 16;
    std::vector<qint64> ordenadas = chaves;
    std::sort(ordenadas.begin(), ordenadas.end());
    ordenadas.erase(std::unique(ordenadas.begin(), ordenadas.end()), ordenadas.end());

    QStringList condicoes;
    QVariantList parametros;
    QVariantList soltas;
    // Sends the batch gathered so far and empties it. Batches share no key, so their sums can be
    // added without counting a note twice; a month can turn up in several and is added once.
    const auto consulta = [&] {
        if (!soltas.isEmpty()) {
            condicoes << QStringLiteral("\"mov_cd_controle\" IN (?%1)").arg(QStringLiteral(", ?").repeated(soltas.size() - 1));
            // The list is the last condition, so its keys must follow those of the ranges. Keys 1
            // to 100, 205 and 207 give BETWEEN ? AND ? OR IN (?, ?), bound to 1, 100, 205, 207.
            parametros += soltas;
            soltas.clear();
        }
        if (condicoes.isEmpty())
            return;
        const QString onde = condicoes.join(QStringLiteral(" OR "));
        QSqlQuery q = executa(QStringLiteral("SELECT coalesce(sum(\"mov_vl_valor\"), 0) FROM \"movimento\" WHERE %1").arg(onde),
                              parametros);
        if (q.next())
            resumo.total += q.value(0).toDouble();
        QSqlQuery m =
            executa(QStringLiteral("SELECT DISTINCT \"mov_dt_referencia\" FROM \"movimento\" WHERE %1").arg(onde), parametros);
        while (m.next())
            if (!meses.contains(m.value(0).toString()))
                meses << m.value(0).toString();
        condicoes.clear();
        parametros.clear();
    };
    for (size_t i = 0; i < ordenadas.size();) {
        size_t fim = i + 1;
        // With 5, 6, 7, 9 the run from 5 stops at 9, and the next one starts there.
        while (fim < ordenadas.size() && ordenadas[fim] == ordenadas[fim - 1] + 1)
            ++fim;
        if (fim - i >= faixa_minima) {
            condicoes << QStringLiteral("\"mov_cd_controle\" BETWEEN ? AND ?");
            parametros << ordenadas[i] << ordenadas[fim - 1];
        } else {
            for (size_t j = i; j < fim; ++j)
                soltas << ordenadas[j];
        }
        i = fim;
        // Room left for one more range or run of loose keys.
        if (parametros.size() + soltas.size() + static_cast<qsizetype>(faixa_minima) > por_vez)
            consulta();
    }
    // Sends what the loop left over; with no keys at all nothing is queried and the total stays 0.
    consulta();
    std::sort(meses.begin(), meses.end(), [](const QString& a, const QString& b) {
        const int ka = chave_do_mes(a), kb = chave_do_mes(b);
        return ka != kb ? ka < kb : a < b;
    });
    resumo.meses = meses;
    return resumo;
}

} // namespace orve
