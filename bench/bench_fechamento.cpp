// A whole month close (the safety copy, selection, format step, template copies, append,
// read-back, bookkeeping) of 10^4 and 10^5 unsent notes, against the least work any close does
// on this store with the same rows, done by an independent tool: the sqlite3 command-line
// program selecting the unsent rows and marking them sent in one transaction, on a copy of the
// same database, the selected rows written to a file and synced. And the close of a month of
// 10^4 notes in a database that also holds older, sent notes (10^5 in all; 10^6 with
// ORVE_BENCH_MILHAO=1), against the same least work on that database: the close grows with the
// month, not with the database. Budgets, ratios taken from one run and printed at its end:
//   close of 10^5 notes <= 12 x close of 10^4 notes
//   close <= 1.5 x the sqlite3 program, at 10^4 and at 10^5 notes
//   close of 10^4 notes in a database of 10^5 (10^6) <= 2 x the sqlite3 program on it
// The close and the yardstick against our bare Paradox append alone are printed too, without
// a limit.
#include "copias.h"
#include "dialogos.h"
#include "estrutura_tabelas.h"
#include "fechamento.h"
#include "paradox.h"
#include "un_dm_dados.h"

#include "apoio_bench.h"
#include "apoio_programa.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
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

    // With `antigas`, that many notes of older months, already sent, are in the database too.
    explicit Mes(int n, int antigas = 0)
    {
        disquete = prepara_pasta_fechamento(pasta.path());
        dm = std::make_unique<Tdm_dados>(pasta.path());
        if (antigas > 0)
            executa(QStringLiteral(
                        "INSERT INTO MOVIMENTO (cad_cd_cnpj, mov_nr_processo, mov_dt_processo, mov_dt_notaf, mov_vl_valor, "
                        "mov_cd_cnpj, mov_nr_inscricao, mov_dt_referencia, mov_tp_retificadora, mov_tp_gerado, mov_nr_nf) "
                        "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < ?) "
                        "SELECT '40718265000144', 'PROC-A' || i, '2001-01-10', '2001-01-05', i * 1.25, '11222333000181', "
                        "'ISENTO', substr('0' || (1 + (i / 1000) % 12), -2) || (1900 + i / 12000), 'N', 'S', 'NFA' || i "
                        "FROM s"),
                    {antigas});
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
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'N' WHERE mov_dt_referencia = '012005'"));
        executa(QStringLiteral("UPDATE CADASTRO SET cad_status = 'N'"));
        executa(QStringLiteral("INSERT INTO REFERENCIAS (ref_mesreferencia) VALUES ('012005')"));
    }
};

// Keyed by the month's notes and the older ones beside them.
std::map<std::pair<int, int>, std::unique_ptr<Mes>>& meses()
{
    static std::map<std::pair<int, int>, std::unique_ptr<Mes>> m;
    return m;
}

Mes& mes(int n, int antigas = 0)
{
    auto& todos = meses();
    const std::pair<int, int> chave{n, antigas};
    if (!todos.count(chave)) {
        todos.clear(); // one data module at a time
        todos[chave] = std::make_unique<Mes>(n, antigas);
    }
    return *todos[chave];
}

// Samples of one benchmark and size, in ms, for the spread printed at the end.
std::map<std::string, std::vector<double>>& amostras()
{
    static std::map<std::string, std::vector<double>> a;
    return a;
}

// The month's notes and the older ones of a benchmark of the close in a large database.
constexpr int notas_do_mes = 10000;
int antigas_de(int total) { return total - notas_do_mes; }

// The close of `n` notes with `antigas` older ones beside them, each run timed on its own.
void fecha(benchmark::State& st, int n, int antigas, const std::string& nome)
{
    Mes& m = mes(n, antigas);
    DialogosSilenciosos dialogos;
    for (auto _ : st) {
        st.PauseTiming();
        m.reabre();
        // The copy of the last close checked, off the user's path, and the copies of earlier
        // runs gone (they fill the disk at 10^6).
        espera_verificacoes_copias();
        QDir(pasta_copias(m.dm->pasta_banco())).removeRecursively();
        st.ResumeTiming();
        const auto inicio = std::chrono::steady_clock::now();
        FechamentoMes f(*m.dm, dialogos, m.disquete, QString());
        f.gera_disquete(QStringLiteral("NULL"), false);
        amostras()[nome].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
        if (f.notas_gravadas().size() != static_cast<size_t>(n)) {
            st.SkipWithError("o fechamento não gravou todas as notas");
            break;
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
}

void BM_fechamento(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    fecha(st, n, 0, "fechamento/" + std::to_string(n));
}

void BM_fechamento_no_banco(benchmark::State& st)
{
    const int total = static_cast<int>(st.range(0));
    fecha(st, notas_do_mes, antigas_de(total), "fechamento_no_banco/" + std::to_string(total));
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
void minimo_sqlite3(benchmark::State& st, int n, int antigas, const std::string& nome)
{
    Mes& m = mes(n, antigas);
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
        const auto inicio = std::chrono::steady_clock::now();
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
        // The rows written are put on the medium, as the diskette's are.
        const int escrito = ::open(arquivo_saida.constData(), O_RDONLY);
        if (escrito < 0 || ::fsync(escrito) != 0)
            std::abort();
        ::close(escrito);
        amostras()[nome].push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count());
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

void BM_sqlite3(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    minimo_sqlite3(st, n, 0, "sqlite3/" + std::to_string(n));
}

void BM_sqlite3_no_banco(benchmark::State& st)
{
    const int total = static_cast<int>(st.range(0));
    minimo_sqlite3(st, notas_do_mes, antigas_de(total), "sqlite3_no_banco/" + std::to_string(total));
}

// Wall-clock time (the flushes to the medium are part of the work), median of five.
BENCHMARK(BM_fechamento)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_sqlite3)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_acrescimo)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

double quantil(std::vector<double> v, double q)
{
    if (v.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

} // namespace

int main(int argc, char** argv)
{
    // The engine's configuration and data of this run only, never the user's.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(config.filePath(QStringLiteral("dados"))));
    QCoreApplication app(argc, argv);

    std::vector<int> totais{100000};
    if (qEnvironmentVariableIntValue("ORVE_BENCH_MILHAO") == 1)
        totais.push_back(1000000);
    for (int t : totais) {
        benchmark::RegisterBenchmark("BM_fechamento_no_banco", BM_fechamento_no_banco)->Arg(t)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
        benchmark::RegisterBenchmark("BM_sqlite3_no_banco", BM_sqlite3_no_banco)->Arg(t)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Relator relator;
    benchmark::RunSpecifiedBenchmarks(&relator);
    benchmark::Shutdown();
    meses().clear();
    espera_verificacoes_copias();

    // Ratio of medians, with the ratio of the first quartiles and of the third beside it.
    const auto razao_amostras = [](const std::string& a, const std::string& b) {
        const auto& x = amostras()[a];
        const auto& y = amostras()[b];
        std::printf("  %-34s %8.1f ms [%8.1f – %8.1f]   %-26s %8.1f ms [%8.1f – %8.1f]   razão %.2f [%.2f – %.2f]\n",
                    a.c_str(), quantil(x, 0.5), quantil(x, 0.25), quantil(x, 0.75), b.c_str(), quantil(y, 0.5),
                    quantil(y, 0.25), quantil(y, 0.75), razao(quantil(x, 0.5), quantil(y, 0.5)),
                    razao(quantil(x, 0.25), quantil(y, 0.25)), razao(quantil(x, 0.75), quantil(y, 0.75)));
        return razao(quantil(x, 0.5), quantil(y, 0.5));
    };
    std::printf("\nMedidas (mediana [1º quartil – 3º quartil]):\n");
    const double r4 = razao_amostras("fechamento/10000", "sqlite3/10000");
    const double r5 = razao_amostras("fechamento/100000", "sqlite3/100000");
    std::vector<Orcamento> orcamentos{
        {"fechamento 10^5 / 10^4", razao(quantil(amostras()["fechamento/100000"], 0.5), quantil(amostras()["fechamento/10000"], 0.5)), 12.0},
        {"fechamento 10^4 / sqlite3 10^4", r4, 1.5},
        {"fechamento 10^5 / sqlite3 10^5", r5, 1.5},
    };
    for (int t : totais) {
        const std::string n = std::to_string(t);
        orcamentos.push_back({"fechamento 10^4 em " + n + " / sqlite3", razao_amostras("fechamento_no_banco/" + n, "sqlite3_no_banco/" + n), 2.0});
    }
    // Without a limit: how the close and the yardstick compare with our append alone.
    auto t = [&](const char* nome) { return relator.tempo(nome); };
    orcamentos.push_back({"fechamento 10^5 / acréscimo puro 10^5", razao(t("BM_fechamento/100000"), t("BM_acrescimo/100000")), 0});
    orcamentos.push_back({"sqlite3 10^5 / acréscimo puro 10^5", razao(t("BM_sqlite3/100000"), t("BM_acrescimo/100000")), 0});
    return confere_orcamentos(orcamentos) ? 0 : 1;
}
