// A whole month close (selection, format step, template copies, append, read-back,
// bookkeeping) of 10^4 and 10^5 unsent notes, against the least work any close does on this
// store with the same rows, done by an independent tool: the sqlite3 command-line program
// selecting the unsent rows and marking them sent in one transaction, on a copy of the same
// database. Budgets, ratios taken from one run and printed at its end:
//   close of 10^5 notes <= 12 x close of 10^4 notes
//   close <= 1.5 x the sqlite3 program, at 10^4 and at 10^5 notes
// The close and the yardstick against our bare Paradox append alone are printed too, without
// a limit.
#include "dialogos.h"
#include "estrutura_tabelas.h"
#include "fechamento.h"
#include "paradox.h"
#include "un_dm_dados.h"

#include "apoio_bench.h"
#include "apoio_programa.h"
#include "massa_dados.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orve;

namespace {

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
        disquete = prepara_pasta_fechamento(pasta.path());
        dm = std::make_unique<Tdm_dados>(pasta.path());
        executa(QStringLiteral("INSERT INTO CADASTRO (cad_dc_unidade, cad_cd_cnpj, cad_status) "
                               "VALUES ('Secretaria de Educação', '40718265000144', 'N')"));
        const QString erro = teste::guarda_notas(n, [](int i) {
            teste::NotaTeste nota;
            nota.processo = QStringLiteral("PROC-%1/2005").arg(i);
            nota.dt_processo = QDate(2005, 1, 1).addDays(i % 365);
            nota.dt_nf = QDate(2004, 12, 1).addDays(i % 365);
            nota.valor = i * 1.25 - 50.0;
            nota.inscricao = QString::fromUtf16(u"ISENTO nº %1").arg(i);
            nota.mes = QStringLiteral("012005");
            nota.nf = QStringLiteral("NF%1").arg(i);
            nota.validade = QVariant();
            return nota;
        });
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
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

// The yardstick: the least work a close does on this store, done by the sqlite3 command-line
// program on a copy of the same database: select the unsent notes (written to a file in the
// diskette folder) and mark them, and the units, sent in one transaction. Timed from outside,
// the whole program from its start to its end.
void BM_sqlite3(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Mes& m = mes(n);
    const QString copia = m.pasta.filePath(QStringLiteral("copia.sqlite"));
    const QString roteiro = m.pasta.filePath(QStringLiteral("roteiro.sql"));
    const QString saida = QDir(m.disquete).filePath(QStringLiteral("sqlite3.txt"));
    {
        QFile f(roteiro);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write("BEGIN;\n"
                "SELECT * FROM MOVIMENTO WHERE mov_tp_gerado = 'N';\n"
                "SELECT * FROM CADASTRO WHERE cad_status <> 'C';\n"
                "DELETE FROM REFERENCIAS;\n"
                "UPDATE MOVIMENTO SET mov_tp_gerado = 'S' WHERE mov_tp_gerado = 'N';\n"
                "UPDATE CADASTRO SET cad_status = 'S' WHERE cad_status <> 'C';\n"
                "COMMIT;\n");
    }
    const QByteArray banco = QFile::encodeName(copia);
    const QByteArray entrada = QFile::encodeName(roteiro);
    const QByteArray arquivo_saida = QFile::encodeName(saida);
    double cpu_ms = 0;
    for (auto _ : st) {
        st.PauseTiming();
        m.reabre();
        QFile::remove(copia);
        QFile::remove(saida);
        if (!QFile::copy(m.dm->arquivo_banco(), copia))
            std::abort();
        st.ResumeTiming();
        const pid_t filho = ::fork();
        if (filho == 0) {
            const int in = ::open(entrada.constData(), O_RDONLY);
            const int out = ::open(arquivo_saida.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || out < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0)
                ::_exit(126);
            ::execlp("sqlite3", "sqlite3", "-batch", "-bail", banco.constData(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int situacao = 0;
        rusage uso{};
        if (filho < 0 || ::wait4(filho, &situacao, 0, &uso) != filho || !WIFEXITED(situacao) || WEXITSTATUS(situacao) != 0) {
            st.SkipWithError("o programa sqlite3 não rodou (scripts/instala_dependencias.sh o instala)");
            break;
        }
        // The program's own processor time, shown beside its wall-clock time: on a busy machine
        // the two tell waiting from working.
        cpu_ms += (uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) * 1e3 + (uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e3;
        st.PauseTiming();
        QFile f(saida);
        if (!f.open(QIODevice::ReadOnly) || f.readAll().count('\n') != n + 1)
            std::abort();
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * n);
    st.counters["cpu_sqlite3_ms"] = benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
}

// Wall-clock time (the flushes to the medium are part of the work), median of five.
BENCHMARK(BM_fechamento)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_sqlite3)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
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
        {"fechamento 10^4 / sqlite3 10^4", razao(t("BM_fechamento/10000"), t("BM_sqlite3/10000")), 1.5},
        {"fechamento 10^5 / sqlite3 10^5", razao(t("BM_fechamento/100000"), t("BM_sqlite3/100000")), 1.5},
        // Without a limit: how the close and the yardstick compare with our append alone.
        {"fechamento 10^5 / acréscimo puro 10^5", razao(t("BM_fechamento/100000"), t("BM_acrescimo/100000")), 0},
        {"sqlite3 10^5 / acréscimo puro 10^5", razao(t("BM_sqlite3/100000"), t("BM_acrescimo/100000")), 0},
    });
    return ok ? 0 : 1;
}
