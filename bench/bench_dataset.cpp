// A dataset over MOVIMENTO with 10^5 notes, measured against reading every value of the table
// through one plain QSqlQuery in the same run. Budgets, checked at the end of the run:
//   opening a dataset and reading its first 30 rows   <= 0.1 x the QSqlQuery read
//   opening it and walking First..Eof, controls off,
//   reading every value of every row                  <= 1.5 x the QSqlQuery read
//   resident memory of the open dataset (after the
//   first 30 rows, and after the whole walk)          <= 16 MB more than the closed one
#include "dataset.h"
#include "un_dm_dados.h"

#include "apoio_principal.h"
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

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>
#include <unistd.h>

using namespace orve;
using namespace orve::bench;

namespace {

constexpr int notas = 100000;
constexpr int primeiras = 30;

QString banco() { return QString::fromLatin1(nome_banco); }

void grava_notas()
{
    const QString erro = teste::guarda_notas(notas, [](int i) {
        teste::NotaTeste n;
        n.processo = QStringLiteral("PROC-%1/2005").arg(i);
        n.dt_processo = QDate(2005, 1, 1).addDays(i % 365);
        n.dt_nf = QDate(2004, 12, 1).addDays(i % 365);
        n.valor = i * 1.25 - 50.0;
        n.inscricao = QString::fromUtf16(u"ISENTO nº %1").arg(i);
        n.mes = QStringLiteral("%1").arg(i % 12 + 1, 2, 10, QLatin1Char('0')) + QStringLiteral("2005");
        n.gerado = i % 3 ? QStringLiteral("N") : QStringLiteral("S");
        n.nf = QStringLiteral("NF%1").arg(i);
        n.validade = QStringLiteral(""); // alpha fields are never NULL
        return n;
    });
    if (!erro.isEmpty())
        throw std::runtime_error(erro.toStdString());
}

// Resident memory of the process in bytes, after handing freed heap back to the system so
// that the figure shows what is held.
long long residente()
{
    malloc_trim(0);
    std::ifstream statm("/proc/self/statm");
    long long total = 0, paginas = 0;
    statm >> total >> paginas;
    return paginas * sysconf(_SC_PAGESIZE);
}

std::unique_ptr<Dataset> novo_dataset()
{
    auto ds = std::make_unique<Dataset>(banco(), QStringLiteral("tab_medida"));
    ds->setTableName(QStringLiteral("movimento"));
    return ds;
}

void le_linha(Dataset& ds)
{
    for (int i = 0; i < ds.FieldCount(); ++i) {
        QVariant v = ds.valor(i);
        benchmark::DoNotOptimize(v);
    }
}

// The yardstick: every value of every row through one forward-only query.
void BM_qsqlquery(benchmark::State& st)
{
    long long lidos = 0;
    for (auto _ : st) {
        QSqlQuery q(QSqlDatabase::database(banco()));
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT rowid, * FROM MOVIMENTO")))
            std::abort();
        const int colunas = 14;
        while (q.next()) {
            for (int i = 0; i < colunas; ++i) {
                QVariant v = q.value(i);
                benchmark::DoNotOptimize(v);
            }
            ++lidos;
        }
    }
    if (lidos != static_cast<long long>(st.iterations()) * notas)
        st.SkipWithError("linhas inesperadas");
    st.SetItemsProcessed(lidos);
}

void BM_dataset_abre_30(benchmark::State& st)
{
    auto ds = novo_dataset();
    for (auto _ : st) {
        ds->Open();
        for (int i = 0; i < primeiras && !ds->Eof(); ++i) {
            le_linha(*ds);
            ds->Next();
        }
        st.PauseTiming();
        if (ds->RecordCount() != notas)
            st.SkipWithError("linhas inesperadas");
        ds->Close();
        st.ResumeTiming();
    }
}

void BM_dataset_percorre(benchmark::State& st)
{
    auto ds = novo_dataset();
    long long lidos = 0;
    for (auto _ : st) {
        ds->Open();
        {
            ControlesDesligados parados(*ds);
            for (ds->First(); !ds->Eof(); ds->Next()) {
                le_linha(*ds);
                ++lidos;
            }
        }
        st.PauseTiming();
        ds->Close();
        st.ResumeTiming();
    }
    if (lidos != static_cast<long long>(st.iterations()) * notas)
        st.SkipWithError("linhas inesperadas");
    st.SetItemsProcessed(lidos);
}

// Each figure is the least real time of several runs, the runs of the three benchmarks
// interleaved: on a shared machine other work only ever adds time, and it adds it to all three
// alike.
double menor(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
BENCHMARK(BM_qsqlquery)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ComputeStatistics("min", menor);
BENCHMARK(BM_dataset_abre_30)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ComputeStatistics("min", menor);
BENCHMARK(BM_dataset_percorre)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(9)->ComputeStatistics("min", menor);

struct Memoria {
    long long base = 0, depois_30 = 0, depois_tudo = 0;
};
std::unique_ptr<Tdm_dados> g_dm;
Memoria g_memoria;

} // namespace

orve::bench::Programa orve::bench::programa()
{
    Programa p;
    p.nome = "bench_dataset";
    // The three benchmarks' runs interleaved (see above), unless the command line says otherwise.
    p.intercalar = true;
    p.prepara = [] {
        g_dm = std::make_unique<Tdm_dados>(pasta_execucao());
        grava_notas();
        // Memory first, on a heap the benchmarks have not grown yet.
        auto ds = novo_dataset();
        g_memoria.base = residente();
        ds->Open();
        for (int i = 0; i < primeiras; ++i, ds->Next())
            le_linha(*ds);
        g_memoria.depois_30 = residente();
        {
            ControlesDesligados parados(*ds);
            for (; !ds->Eof(); ds->Next())
                le_linha(*ds);
        }
        g_memoria.depois_tudo = residente();
    };
    p.encerra = [] { g_dm.reset(); };
    p.orcamentos = [](const Relator& relator) -> std::vector<Orcamento> {
        const double consulta = relator.tempo("BM_qsqlquery", "min");
        const double abre = relator.tempo("BM_dataset_abre_30", "min");
        const double percorre = relator.tempo("BM_dataset_percorre", "min");
        const double mb = 1024.0 * 1024.0;
        const double memoria_30 = double(g_memoria.depois_30 - g_memoria.base) / mb;
        const double memoria_tudo = double(g_memoria.depois_tudo - g_memoria.base) / mb;

        std::printf("\nMedidas (%d notas):\n", notas);
        std::printf("  (tempo real; menor / mediana de %d execuções)\n", 9);
        std::printf("  QSqlQuery, todos os valores          %9.2f / %9.2f ms\n", consulta, relator.tempo("BM_qsqlquery", "median"));
        std::printf("  dataset, abrir e ler %d linhas       %9.2f / %9.2f ms\n", primeiras, abre,
                    relator.tempo("BM_dataset_abre_30", "median"));
        std::printf("  dataset, abrir e percorrer tudo      %9.2f / %9.2f ms\n", percorre,
                    relator.tempo("BM_dataset_percorre", "median"));
        std::printf("  memória do dataset aberto (%d linhas) %+8.2f MB\n", primeiras, memoria_30);
        std::printf("  memória do dataset percorrido        %+8.2f MB\n", memoria_tudo);
        return {
            {"abrir + 30 linhas / QSqlQuery", razao(abre, consulta), 0.1},
            {"percorrer / QSqlQuery", razao(percorre, consulta), 1.5},
            {"memória após 30 linhas (MB)", memoria_30, 16.0},
            {"memória após percorrer (MB)", memoria_tudo, 16.0},
        };
    };
    return p;
}
