#pragma once
// The one main() of the benchmark programs (principal.cpp). A benchmark file gives what is its
// own through `programa()`: how it registers and prepares its benchmarks, what it frees and
// its budgets. The main does the rest alike for all of them:
//   - the engine configuration and data folders of this run only, never the user's;
//   - offscreen windows unless QT_QPA_PLATFORM says otherwise;
//   - the application (QCoreApplication, or the program's own with its style and texts);
//   - Google Benchmark's options, and the common ones below, read from the command line;
//   - the runs through the Relator, a failure of preparation said and ended with code 1;
//   - the budgets printed and checked: code 1 when one is exceeded or was not measured.
// Common options (before or among Google Benchmark's own --benchmark_* options):
//   --folga=F          every limit multiplied by F (a machine busy with other work)
//   --sem-orcamentos   the budgets printed only; the exit code ignores them
#include "apoio_bench.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <vector>

namespace orve::bench {

enum class Aplicacao {
    Nucleo,  // QCoreApplication: no window
    Janelas, // the program's application (AplicacaoOrve), for its windows offscreen
};

struct Programa {
    const char* nome = "bench";
    Aplicacao aplicacao = Aplicacao::Nucleo;
    // The repetitions of the benchmarks take turns (random interleaving), so that a change in
    // the machine's load weighs on all alike; the command line may still say otherwise.
    bool intercalar = false;
    // Numbers shown as in Brazil (1.234,5) by default.
    bool locale_brasil = false;
    // Before anything else, with the raw command line: a value ends the program with it (a
    // child process started by the benchmark itself, or a run without what it needs).
    std::function<std::optional<int>(int argc, char** argv)> antes;
    // Registers benchmarks by code (RegisterBenchmark), after the application exists.
    std::function<void()> registra;
    // Prepares what every run needs (databases, files); may throw std::exception.
    std::function<void()> prepara;
    // Frees what `prepara` and the runs left (before the application ends).
    std::function<void()> encerra;
    // The budgets, from the times the runs measured.
    std::function<std::vector<Orcamento>(const Relator&)> orcamentos;
    // A text printed before the runs.
    const char* aviso = nullptr;
};

// Defined by each benchmark program.
Programa programa();

// The temporary folder of this run (removed at its end): configuration, data, and whatever the
// benchmark puts under it.
QString pasta_execucao();
// Set by the main (nullptr when the run ends).
void define_pasta_execucao(QTemporaryDir* pasta);

// The common options, taken out of argv (argc shrinks); what they say. Used by the main.
struct OpcoesComuns {
    double folga = 1.0;
    bool sem_orcamentos = false;
    QString erro; // an option the main does not understand
};
OpcoesComuns le_opcoes_comuns(int& argc, char** argv);

// The budgets with the limits multiplied by `folga`.
std::vector<Orcamento> com_folga(std::vector<Orcamento> orcamentos, double folga);

} // namespace orve::bench
