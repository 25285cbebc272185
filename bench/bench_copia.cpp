// The safety copy of a database of 10^4, 10^5 (and, with ORVE_BENCH_MILHAO=1, 10^6) notes, as
// the user waits for it before a close, a regeneration or a cleaning (the file read under the
// engine's read lock, written, synced and named; its check runs afterwards off that path and is
// waited for outside the timing), against the least work an independent tool does for a copy
// that is on the medium: cp of the same database file followed by sync of the copy
// (coreutils), timed the same way, in the same run, interleaved. Each run of either first
// removes the copy of the run before, untimed.
// Budget: copy / (cp + sync) <= 1.5, ratio of medians, at every size; the spread printed is
// the ratio of the first quartiles to that of the third.
#include "copias_dados.h"
#include "un_dm_dados.h"

#include "apoio_bench.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace orve;

namespace {

QString g_raiz;
std::map<int, std::unique_ptr<Tdm_dados>> g_bancos;
std::map<std::string, std::vector<double>> g_amostras; // ms, per benchmark and size

// `n` notes, all but the last 10^4 of older months and sent, put in by the engine itself.
void enche(int n)
{
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(nome_banco));
    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "INSERT INTO MOVIMENTO (cad_cd_cnpj, mov_nr_processo, mov_dt_processo, mov_dt_notaf, mov_vl_valor, mov_cd_cnpj, "
        "mov_nr_inscricao, mov_dt_referencia, mov_tp_retificadora, mov_tp_gerado, mov_nr_nf, Mov_cd_validade) "
        "WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i + 1 < ?) "
        "SELECT '40718265' || substr('000000' || (i % 40), -6), 'PROC-' || i, '2001-01-10', '2001-01-05', 100 + i * 1.5, "
        "'11222' || substr('000000000' || (i % 997), -9), '110042490114', "
        "CASE WHEN i >= ? THEN '012005' ELSE substr('0' || (1 + (i / 1000) % 12), -2) || (1900 + i / 12000) END, 'N', "
        "CASE WHEN i >= ? THEN 'N' ELSE 'S' END, 'NF' || i, '' FROM s"));
    q.addBindValue(n);
    q.addBindValue(n - 10000);
    q.addBindValue(n - 10000);
    if (!q.exec())
        throw std::runtime_error(q.lastError().text().toStdString());
}

Tdm_dados& banco(int n)
{
    auto& b = g_bancos[n];
    if (!b) {
        b = std::make_unique<Tdm_dados>(QDir(g_raiz).filePath(QStringLiteral("programa-%1").arg(n)));
        enche(n);
    }
    return *b;
}

void roda(const std::vector<std::string>& argumentos)
{
    std::vector<char*> argv;
    for (const std::string& a : argumentos)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("posix_spawnp " + argumentos[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error(argumentos[0] + " falhou");
}

double ms_desde(std::chrono::steady_clock::time_point inicio)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
}

void BM_copia_programa(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Tdm_dados& dm = banco(n);
    for (auto _ : st) {
        // The earlier copy checked, then removed, as the yardstick removes its own copy before
        // each run: both write into memory the system has just freed.
        espera_verificacoes_copias();
        QDir(pasta_copias(dm.pasta_banco())).removeRecursively();
        const auto inicio = std::chrono::steady_clock::now();
        faz_copia(dm, EtapaCopia::Fechamento);
        const double ms = ms_desde(inicio);
        st.SetIterationTime(ms / 1e3);
        g_amostras["copia/" + std::to_string(n)].push_back(ms);
    }
}

void BM_cp_e_sync(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Tdm_dados& dm = banco(n);
    const std::string origem = QFile::encodeName(dm.arquivo_banco()).toStdString();
    const std::string destino = QFile::encodeName(QDir(g_raiz).filePath(QStringLiteral("copia-cp.sqlite"))).toStdString();
    for (auto _ : st) {
        espera_verificacoes_copias();
        ::unlink(destino.c_str());
        const auto inicio = std::chrono::steady_clock::now();
        roda({"cp", origem, destino});
        roda({"sync", destino});
        const double ms = ms_desde(inicio);
        st.SetIterationTime(ms / 1e3);
        g_amostras["cp/" + std::to_string(n)].push_back(ms);
    }
}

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
    QTemporaryDir raiz;
    g_raiz = raiz.path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("dados"))));
    std::vector<char*> argumentos(argv, argv + argc);
    std::string intercalar = "--benchmark_enable_random_interleaving=true";
    argumentos.insert(argumentos.begin() + 1, intercalar.data());
    int n = static_cast<int>(argumentos.size());
    argumentos.push_back(nullptr);
    QCoreApplication app(n, argumentos.data());

    std::vector<int> tamanhos{10000, 100000};
    if (qEnvironmentVariableIntValue("ORVE_BENCH_MILHAO") == 1)
        tamanhos.push_back(1000000);
    for (int t : tamanhos) {
        benchmark::RegisterBenchmark("BM_copia_programa", BM_copia_programa)->Arg(t)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(11);
        benchmark::RegisterBenchmark("BM_cp_e_sync", BM_cp_e_sync)->Arg(t)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(11);
    }
    benchmark::Initialize(&n, argumentos.data());
    if (benchmark::ReportUnrecognizedArguments(n, argumentos.data()))
        return 1;

    Relator relator;
    try {
        for (int t : tamanhos)
            banco(t);
        benchmark::RunSpecifiedBenchmarks(&relator);
        espera_verificacoes_copias();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_copia: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();

    std::vector<Orcamento> orcamentos;
    std::printf("\nMedidas (mediana [1º quartil – 3º quartil], ms):\n");
    for (int t : tamanhos) {
        const auto& c = g_amostras["copia/" + std::to_string(t)];
        const auto& y = g_amostras["cp/" + std::to_string(t)];
        const qint64 bytes = QFileInfo(g_bancos[t]->arquivo_banco()).size();
        std::printf("  %7d notas (%6.1f MB): cópia %7.1f [%7.1f – %7.1f]; cp + sync %7.1f [%7.1f – %7.1f]; "
                    "razão %.2f [%.2f – %.2f]\n",
                    t, bytes / 1e6, quantil(c, 0.5), quantil(c, 0.25), quantil(c, 0.75), quantil(y, 0.5), quantil(y, 0.25),
                    quantil(y, 0.75), razao(quantil(c, 0.5), quantil(y, 0.5)), razao(quantil(c, 0.25), quantil(y, 0.25)),
                    razao(quantil(c, 0.75), quantil(y, 0.75)));
        orcamentos.push_back({"cópia / (cp + sync), " + std::to_string(t) + " notas", razao(quantil(c, 0.5), quantil(y, 0.5)), 1.5});
    }
    g_bancos.clear();
    return confere_orcamentos(orcamentos) ? 0 : 1;
}
