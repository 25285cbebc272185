// The safety copy of a database of 10^5 notes (the quick check, the engine's online backup
// into a new file, its sync, the rename and the pruning) against the least work an independent
// tool does for a copy that is on the medium: cp of the closed database file followed by
// sync of the copy (coreutils), measured the same way, in the same run, interleaved.
// Budget: copy / (cp + sync) <= 3, ratio of medians.
#include "copias.h"
#include "un_dm_dados.h"

#include "apoio_bench.h"
#include "massa_dados.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

using namespace orve;

namespace {

constexpr int notas = 100000;

std::unique_ptr<Tdm_dados> g_dm;
QString g_destino; // the folder the yardstick's copies go to

// Years of work of 40 units: `notas` notes, 1,000 a month, all sent but the last month's.
void enche()
{
    const QString erro = teste::guarda_notas(notas, [](int i) {
        const int mes = i / 1000;
        teste::NotaTeste n;
        n.unidade = QStringLiteral("40718265%1").arg(i % 40, 6, 10, QLatin1Char('0'));
        n.processo = QStringLiteral("PROC-%1").arg(i);
        n.valor = 100 + i * 1.5;
        n.emitente = QStringLiteral("11222%1").arg(i % 997, 9, 10, QLatin1Char('0'));
        n.inscricao = QStringLiteral("110042490114");
        n.mes = QStringLiteral("%1%2").arg(mes % 12 + 1, 2, 10, QLatin1Char('0')).arg(2000 + mes / 12);
        n.gerado = i >= notas - 1000 ? QStringLiteral("N") : QStringLiteral("S");
        n.nf = QString::number(i);
        return n;
    });
    if (!erro.isEmpty())
        throw std::runtime_error(erro.toStdString());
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

void BM_copia_programa(benchmark::State& st)
{
    for (auto _ : st) {
        const auto inicio = std::chrono::steady_clock::now();
        faz_copia(*g_dm, EtapaCopia::Fechamento);
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
    }
}

void BM_cp_e_sync(benchmark::State& st)
{
    const std::string origem = QFile::encodeName(g_dm->arquivo_banco()).toStdString();
    const std::string destino = QFile::encodeName(QDir(g_destino).filePath(QStringLiteral("copia.sqlite"))).toStdString();
    for (auto _ : st) {
        ::unlink(destino.c_str());
        const auto inicio = std::chrono::steady_clock::now();
        roda({"cp", origem, destino});
        roda({"sync", destino});
        st.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());
    }
}

BENCHMARK(BM_copia_programa)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(9);
BENCHMARK(BM_cp_e_sync)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(9);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir raiz;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("dados"))));
    std::vector<char*> argumentos(argv, argv + argc);
    std::string intercalar = "--benchmark_enable_random_interleaving=true";
    argumentos.insert(argumentos.begin() + 1, intercalar.data());
    int n = static_cast<int>(argumentos.size());
    argumentos.push_back(nullptr);
    QCoreApplication app(n, argumentos.data());
    benchmark::Initialize(&n, argumentos.data());
    if (benchmark::ReportUnrecognizedArguments(n, argumentos.data()))
        return 1;

    Relator relator;
    try {
        g_dm = std::make_unique<Tdm_dados>(raiz.filePath(QStringLiteral("programa")));
        enche();
        g_destino = raiz.filePath(QStringLiteral("destino"));
        QDir().mkpath(g_destino);
        benchmark::RunSpecifiedBenchmarks(&relator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_copia: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    const qint64 tamanho = QFileInfo(g_dm->arquivo_banco()).size();
    g_dm.reset();

    const double copia = relator.tempo("BM_copia_programa");
    const double cp = relator.tempo("BM_cp_e_sync");
    std::printf("\nMedidas (medianas), banco de %d notas (%.1f MB): cópia de segurança %.1f ms; cp + sync %.1f ms\n",
                notas, tamanho / 1e6, copia, cp);
    return confere_orcamentos({{"cópia de segurança / (cp + sync)", razao(copia, cp), 3.0}}) ? 0 : 1;
}
