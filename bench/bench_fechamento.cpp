// A whole month close (selection, format step, template copies, append, read-back,
// bookkeeping) of 10^4 and 10^5 unsent notes, against the least any close on this store has
// to do with the same rows: read them once, append them to the diskette table, mark them
// sent with one statement and commit. Budgets, ratios taken from one run and printed at its
// end:
//   close of 10^5 notes <= 12 x close of 10^4 notes
//   close of 10^5 notes <= 1.5 x that least work for 10^5 notes
// The close against our bare Paradox append alone is printed too, with what the least work
// costs against it: reading 10^5 rows through the store and rewriting each row's mark already
// cost several times the append, so that ratio says how much of a close the store takes.
#include "dialogos.h"
#include "estrutura_tabelas.h"
#include "fechamento.h"
#include "paradox.h"
#include "un_dm_dados.h"

#include "apoio_bench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orve;

namespace {

// Every question answered Yes/OK; the format step confirmed on the folder it shows.
class DialogosSilenciosos : public Dialogos {
protected:
    bool mostrar(TipoDialogo, const QString&, QWidget*) override { return true; }
    void mostrar_impressao(const QString&, const DesenhoPaginas&, QWidget*) override {}
    QString mostrar_salvar_arquivo(const QString&, const QString&, const QString&, QWidget*) override { return {}; }
    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget*) override { return pasta; }
};

void executa(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    if (!q.prepare(sql))
        std::abort();
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec()) {
        std::fprintf(stderr, "%s\n", qPrintable(q.lastError().text()));
        std::abort();
    }
}

// A program folder with its templates and a database holding `n` unsent notes of one unit,
// a month open, and a folder standing for drive A:.
struct Mes {
    QTemporaryDir pasta;
    std::unique_ptr<Tdm_dados> dm;
    QString disquete;
    std::vector<QVariantList> linhas; // the notes as the close hands them to the writer

    explicit Mes(int n)
    {
        const QString saida = pasta.filePath(QStringLiteral("saida"));
        QDir().mkpath(saida);
        TabelaParadox::criar(saida + QStringLiteral("/cadastro.DB"), estrutura_saida_cadastro());
        TabelaParadox::criar(saida + QStringLiteral("/movimento.DB"), estrutura_saida_movimento());
        disquete = pasta.filePath(QStringLiteral("disquete"));
        QDir().mkpath(disquete);
        dm = std::make_unique<Tdm_dados>(pasta.path());
        executa(QStringLiteral("INSERT INTO CADASTRO (cad_dc_unidade, cad_cd_cnpj, cad_status) "
                               "VALUES ('Secretaria de Educação', '40718265000144', 'N')"));
        dm->em_transacao([n] {
            for (int i = 0; i < n; ++i)
                executa(QStringLiteral("INSERT INTO MOVIMENTO (cad_cd_cnpj, mov_nr_processo, mov_dt_processo, "
                                       "mov_dt_notaf, mov_vl_valor, mov_cd_cnpj, mov_nr_inscricao, mov_dt_referencia, "
                                       "mov_tp_retificadora, mov_tp_gerado, mov_nr_nf) VALUES ('40718265000144', ?, ?, ?, "
                                       "?, '11222333000181', ?, '012005', 'N', 'N', ?)"),
                        {QStringLiteral("PROC-%1/2005").arg(i), QDate(2005, 1, 1).addDays(i % 365).toString(Qt::ISODate),
                         QDate(2004, 12, 1).addDays(i % 365).toString(Qt::ISODate), i * 1.25 - 50.0,
                         QString::fromUtf16(u"ISENTO nº %1").arg(i), QStringLiteral("NF%1").arg(i)});
        });
        Dataset& notas = *dm->tab_movimento_nao_env;
        notas.Refresh();
        for (notas.First(); !notas.Eof(); notas.Next()) {
            QVariantList l;
            for (int i = 0; i < notas.FieldCount(); ++i)
                l.append(notas.valor(i));
            linhas.push_back(std::move(l));
        }
    }

    // A fresh copy of the notes' template in the diskette folder, named `nome`.
    QString copia_do_modelo(const QString& nome) const
    {
        const QString caminho = QDir(disquete).filePath(nome);
        QFile::remove(caminho);
        if (!QFile::copy(pasta.filePath(QStringLiteral("saida/movimento.DB")), caminho))
            std::abort();
        return caminho;
    }

    // The month as it was before a close.
    void reabre()
    {
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'N'"));
        executa(QStringLiteral("UPDATE CADASTRO SET cad_status = 'N'"));
        executa(QStringLiteral("INSERT INTO REFERENCIAS (ref_mesreferencia) VALUES ('012005')"));
    }
};

std::map<int, std::unique_ptr<Mes>>& meses()
{
    static std::map<int, std::unique_ptr<Mes>> m;
    return m;
}

Mes& mes(int n)
{
    auto& todos = meses();
    if (!todos.count(n)) {
        todos.clear(); // one data module at a time
        todos[n] = std::make_unique<Mes>(n);
    }
    return *todos[n];
}

void BM_fechamento(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Mes& m = mes(n);
    DialogosSilenciosos dialogos;
    for (auto _ : st) {
        st.PauseTiming();
        m.reabre();
        st.ResumeTiming();
        FechamentoMes f(*m.dm, dialogos, m.disquete, QString());
        f.gera_disquete(QStringLiteral("NULL"), false);
        if (f.notas_gravadas().size() != static_cast<size_t>(n)) {
            st.SkipWithError("o fechamento não gravou todas as notas");
            break;
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// The same rows appended by our writer alone to a fresh copy of the template.
void BM_acrescimo(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Mes& m = mes(n);
    for (auto _ : st) {
        st.PauseTiming();
        const QString caminho = m.copia_do_modelo(QStringLiteral("puro.DB"));
        st.ResumeTiming();
        TabelaParadox t(estrutura_saida_movimento());
        t.setTableName(caminho);
        t.Open();
        for (const QVariantList& l : m.linhas)
            if (!t.acrescentar(l))
                std::abort();
        t.Close();
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// The least work of a close: one read of every unsent note and value, each appended as read
// to a fresh copy of the template, then one statement marking them all, committed.
void BM_minimo(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Mes& m = mes(n);
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(nome_banco));
    for (auto _ : st) {
        st.PauseTiming();
        m.reabre();
        const QString caminho = m.copia_do_modelo(QStringLiteral("minimo.DB"));
        st.ResumeTiming();
        TabelaParadox t(estrutura_saida_movimento());
        t.setTableName(caminho);
        t.Open();
        {
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(QStringLiteral("SELECT * FROM MOVIMENTO WHERE mov_tp_gerado = 'N' ORDER BY rowid")))
                std::abort();
            // Dates are kept as ISO text; the writer takes them as dates.
            std::vector<bool> datas;
            for (const DefinicaoCampo& c : estrutura_movimento().campos)
                datas.push_back(c.tipo == TipoCampo::Data);
            const int campos = q.record().count();
            int lidas = 0;
            QVariantList l;
            while (q.next()) {
                l.clear();
                for (int i = 0; i < campos; ++i) {
                    const QVariant v = q.value(i);
                    l.append(datas[static_cast<size_t>(i)] && !v.isNull() ? QVariant(QDate::fromString(v.toString(), Qt::ISODate)) : v);
                }
                if (!t.acrescentar(l))
                    std::abort();
                ++lidas;
            }
            if (lidas != n)
                std::abort();
        }
        t.Close();
        if (!db.transaction())
            std::abort();
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'S' WHERE mov_tp_gerado = 'N'"));
        if (!db.commit())
            std::abort();
    }
    st.SetItemsProcessed(st.iterations() * n);
}

// Wall-clock time (the flushes to the medium are part of the work), median of five.
BENCHMARK(BM_fechamento)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_minimo)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_acrescimo)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // The engine's configuration and data of this run only, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(config.filePath(QStringLiteral("dados"))));
    QCoreApplication app(argc, argv);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    benchmark::Shutdown();
    meses().clear();

    auto t = [&](const char* nome) { return relator.tempo(nome); };
    const bool ok = confere_orcamentos({
        {"fechamento 10^5 / 10^4", razao(t("BM_fechamento/100000"), t("BM_fechamento/10000")), 12.0},
        {"fechamento 10^5 / trabalho mínimo 10^5", razao(t("BM_fechamento/100000"), t("BM_minimo/100000")), 1.5},
        // Without a limit: how the close and its least work compare with the append alone.
        {"fechamento 10^5 / acréscimo puro 10^5", razao(t("BM_fechamento/100000"), t("BM_acrescimo/100000")), 0},
        {"trabalho mínimo 10^5 / acréscimo puro 10^5", razao(t("BM_minimo/100000"), t("BM_acrescimo/100000")), 0},
    });
    return ok ? 0 : 1;
}
