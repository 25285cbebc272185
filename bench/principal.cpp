// The main() every benchmark program shares (apoio_principal.h says what it does).
#include "apoio_principal.h"

#include "aplicacao_orve.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

// Runs a benchmark program from the description programa() returns, calling its hooks in a fixed
// order: antes before anything is created, registra before Google Benchmark reads its flags,
// prepara just before the run, encerra after it even when the run threw, and orcamentos last, on
// the figures the reporter gathered. A value from antes ends the program at once with that exit
// code.
int main(int argc, char** argv)
{
    using namespace orve::bench;
    const Programa p = programa();
    if (p.antes)
        if (const std::optional<int> fim = p.antes(argc, argv))
            return *fim;

    QTemporaryDir raiz(QDir::tempPath() + QStringLiteral("/orve-bench-XXXXXX"));
    if (!raiz.isValid()) {
        std::fprintf(stderr, "%s: pasta temporária\n", p.nome);
        return 1;
    }
    define_pasta_execucao(&raiz);
    // Set before the application object exists, since Qt chooses its platform plugin while
    // constructing it.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("dados"))));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // The command line: ours taken out, interleaving put first (a later flag wins), the rest
    // to Google Benchmark, which must know every one left.
    std::vector<char*> argumentos(argv, argv + argc);
    argumentos.push_back(nullptr);
    int n = argc;
    const OpcoesComuns opcoes = le_opcoes_comuns(n, argumentos.data());
    if (!opcoes.erro.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n", p.nome, qPrintable(opcoes.erro));
        return 1;
    }
    // Drops the null terminator too, so the insertion and the count stay right: 3 arguments with
    // one taken out leave 2, interleaving makes 3, and n excludes the null pushed afterwards.
    argumentos.resize(static_cast<size_t>(n));
    std::string intercalar = "--benchmark_enable_random_interleaving=true";
    if (p.intercalar)
        argumentos.insert(argumentos.begin() + 1, intercalar.data());
    n = static_cast<int>(argumentos.size());
    argumentos.push_back(nullptr);

    // Qt keeps a reference to n and the argument array, so both must outlive app and the vector
    // must not grow from here on.
    std::unique_ptr<QCoreApplication> app;
    if (p.aplicacao == Aplicacao::Janelas)
        app = std::make_unique<orve::AplicacaoOrve>(n, argumentos.data());
    else
        app = std::make_unique<QCoreApplication>(n, argumentos.data());
    if (p.locale_brasil)
        QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));

    if (p.registra)
        p.registra();
    benchmark::Initialize(&n, argumentos.data());
    if (benchmark::ReportUnrecognizedArguments(n, argumentos.data()))
        return 1;
    if (p.aviso)
        std::printf("%s\n", p.aviso);

    Relator relator;
    int codigo = 0;
    try {
        if (p.prepara)
            p.prepara();
        benchmark::RunSpecifiedBenchmarks(&relator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", p.nome, e.what());
        codigo = 1;
    }
    // Called while app still exists, because what it releases may include windows.
    if (p.encerra)
        p.encerra();
    benchmark::Shutdown();
    if (codigo == 0 && p.orcamentos) {
        const bool ok = confere_orcamentos(com_folga(p.orcamentos(relator), opcoes.folga));
        if (opcoes.folga != 1.0)
            std::printf("  (limites multiplicados por %g)\n", opcoes.folga);
        // With sem_orcamentos the budgets are still checked, but a miss leaves the exit code 0.
        codigo = ok || opcoes.sem_orcamentos ? 0 : 1;
    }
    app.reset();
    define_pasta_execucao(nullptr);
    return codigo;
}
