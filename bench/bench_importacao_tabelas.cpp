// The import of a unit's live tables from the command line, as a whole (start, review, safety
// copy, import, end), of 10^5 notes into a fresh database, against the sqlite3 command-line
// program importing the same rows from a CSV file (.import) into the same schema, both timed
// from outside as whole programs, each starting from the same empty database. Budgets, from
// one run:
//   VisualOrve --importar-tabelas of 10^5 notes <= 1.5 x sqlite3 .import of 10^5 notes
//   peak memory of the import of 10^5 notes - that of 10 notes <= 50 MB (the rows are streamed)
#include "estrutura_tabelas.h"
#include "un_dm_dados.h"

#include "apoio_bench.h"
#include "tabelas_unidade.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orve;
using namespace orve::teste;

namespace {

// A folder of tables with `n` notes, the same rows as a CSV file, and an empty database made
// by the program (its schema), copied into place before every run.
struct Carga {
    QTemporaryDir pasta;
    QString tabelas, csv, vazio, banco_pasta, banco;

    explicit Carga(int n)
    {
        tabelas = pasta.filePath(QStringLiteral("tabelas"));
        QDir().mkpath(tabelas);
        std::vector<QVariantList> notas;
        notas.reserve(static_cast<size_t>(n));
        QFile f(pasta.filePath(QStringLiteral("movimento.csv")));
        csv = f.fileName();
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        for (int i = 0; i < n; ++i) {
            const QDate d = QDate(2005, 1, 1).addDays(i % 700);
            const QString mes = QStringLiteral("%1%2").arg(d.month(), 2, 10, QLatin1Char('0')).arg(d.year());
            const QString gerado = i % 10 ? QStringLiteral("S") : QStringLiteral("N");
            const QString numero = QString::number(i + 1);
            notas.push_back({i + 1, QStringLiteral("40718265000144"), QStringLiteral("PROC-%1").arg(i % 977), d,
                             d.addDays(-3), 10.25 + i, QStringLiteral("11222333000181"), QStringLiteral("12345678901231"), mes,
                             QStringLiteral("N"), gerado, numero, QString()});
            f.write(QStringLiteral("%1,40718265000144,PROC-%2,%3,%4,%5,11222333000181,12345678901231,%6,N,%7,%8,,\n")
                        .arg(i + 1)
                        .arg(i % 977)
                        .arg(d.toString(Qt::ISODate), d.addDays(-3).toString(Qt::ISODate))
                        .arg(10.25 + i, 0, 'f', 2)
                        .arg(mes, gerado, numero)
                        .toUtf8());
        }
        f.close();
        const FormatoTabela formato{7, 1252, false};
        grava_tabela(tabelas + QStringLiteral("/movimento.DB"), campos_de(estrutura_movimento()), notas, formato);
        grava_tabela(tabelas + QStringLiteral("/cadastro.DB"), campos_de(estrutura_cadastro()),
                     {{QStringLiteral("Secretaria"), QStringLiteral("Rua A"), QStringLiteral("Centro"),
                       QStringLiteral("49000000"), QStringLiteral("SE"), QStringLiteral("Jose"), QStringLiteral("79"),
                       QString(), QString(), QString(), QStringLiteral("2800308"), QStringLiteral("40718265000144"),
                       QStringLiteral("S"), 1}},
                     formato);
        grava_tabela(tabelas + QStringLiteral("/referencias.DB"), campos_de(estrutura_referencias()), {}, formato);

        // The program's own empty database, made once as the first start makes it.
        banco_pasta = pasta.filePath(QStringLiteral("based"));
        QDir().mkpath(banco_pasta);
        QSettings motor(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVE"), QStringLiteral("motor"));
        motor.setValue(QStringLiteral("aliases/ORVEDBPX"), banco_pasta);
        motor.sync();
        {
            Tdm_dados dm(pasta.path());
            banco = dm.arquivo_banco();
        }
        vazio = pasta.filePath(QStringLiteral("vazio.sqlite"));
        if (!QFile::copy(banco, vazio))
            std::abort();
    }

    // The empty database in place, nothing else beside it.
    void zera()
    {
        QDir(banco_pasta).removeRecursively();
        QDir().mkpath(banco_pasta);
        if (!QFile::copy(vazio, banco))
            std::abort();
    }
};

std::map<int, std::unique_ptr<Carga>>& cargas()
{
    static std::map<int, std::unique_ptr<Carga>> c;
    return c;
}

Carga& carga(int n)
{
    auto& c = cargas()[n];
    if (!c)
        c = std::make_unique<Carga>(n);
    return *c;
}

// Runs a program to its end; its exit status and its peak resident memory in kB.
std::pair<int, long> roda(const std::vector<QByteArray>& argumentos, const QByteArray& entrada = {})
{
    const pid_t filho = ::fork();
    if (filho == 0) {
        const int nulo = ::open("/dev/null", O_WRONLY);
        ::dup2(nulo, 1);
        if (!entrada.isEmpty()) {
            const int in = ::open(entrada.constData(), O_RDONLY);
            ::dup2(in, 0);
        }
        std::vector<char*> args;
        for (const QByteArray& a : argumentos)
            args.push_back(const_cast<char*>(a.constData()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int situacao = 0;
    rusage uso{};
    if (filho < 0 || ::wait4(filho, &situacao, 0, &uso) != filho || !WIFEXITED(situacao))
        return {-1, 0};
    return {WEXITSTATUS(situacao), uso.ru_maxrss};
}

std::map<int, long> picos;

void BM_importacao(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Carga& c = carga(n);
    long pico = 0;
    for (auto _ : st) {
        st.PauseTiming();
        c.zera();
        st.ResumeTiming();
        const auto [status, kb] = roda({QByteArray(ORVE_PROGRAMA), QByteArrayLiteral("--importar-tabelas"),
                                        QFile::encodeName(c.tabelas), QByteArrayLiteral("--confirmar")});
        if (status != 0) {
            st.SkipWithError("a importação pela linha de comando falhou");
            break;
        }
        pico = std::max(pico, kb);
    }
    picos[n] = pico;
    st.counters["pico_kB"] = static_cast<double>(pico);
    st.SetItemsProcessed(st.iterations() * n);
}

void BM_sqlite3(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Carga& c = carga(n);
    const QString roteiro = c.pasta.filePath(QStringLiteral("importa.sql"));
    {
        QFile f(roteiro);
        if (!f.open(QIODevice::WriteOnly))
            std::abort();
        f.write(".bail on\nBEGIN;\n.import --csv " + QFile::encodeName(c.csv) + " movimento\nCOMMIT;\n");
    }
    for (auto _ : st) {
        st.PauseTiming();
        c.zera();
        st.ResumeTiming();
        const auto [status, kb] = roda({QByteArrayLiteral("sqlite3"), QByteArrayLiteral("-batch"), QFile::encodeName(c.banco)},
                                       QFile::encodeName(roteiro));
        if (status != 0) {
            st.SkipWithError("o programa sqlite3 não rodou (scripts/instala_dependencias.sh o instala)");
            break;
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
}

BENCHMARK(BM_importacao)->Arg(10)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BM_sqlite3)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

} // namespace

int main(int argc, char** argv)
{
    // The engine's configuration and data of this run only, never the user's; the program
    // started reads the same.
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
    cargas().clear();

    auto t = [&](const char* nome) { return relator.tempo(nome); };
    const double crescimento = picos.count(100000) && picos.count(10) && picos[100000] > 0 && picos[10] > 0
                                   ? (picos[100000] - picos[10]) / 1024.0
                                   : std::numeric_limits<double>::quiet_NaN();
    const bool ok = confere_orcamentos({
        {"importação 10^5 / sqlite3 .import 10^5", razao(t("BM_importacao/100000"), t("BM_sqlite3/100000")), 1.5},
        {"memória: pico 10^5 - pico 10 notas (MB)", crescimento, 50.0},
        {"importação 10 notas (ms)", t("BM_importacao/10"), 0},
    });
    return ok ? 0 : 1;
}
