// Start-up, measured from outside as whole processes (the database checked at opening, and the
// engine's quick check started off the window thread once the main window shows): from the start of the process to the unit
// confirmation window shown and painted, with the start-up pause and the splash's life at zero
// (the shell's timings), on a database with only the installation data and on one with 10^5
// notes; beside it, in the same run and measured the same way, a plain Qt Widgets program that
// shows a main window with a menu bar and a status bar text (janela_minima). Budgets, ratios of
// medians taken in one run:
//   start-up (empty database)  <= 1.5 x the plain program
//   start-up (10^5 notes)      <= 1.5 x the plain program
//   start-up 10^5 / empty      <= 1.1
//
// The program measured is this one, started again as "bench_partida --partida <folder>": it
// runs the start-up order of the program entry (application, main window, data module, main
// window shown, event loop) on that program folder and, once the confirmation window has been
// painted, writes "pronto" on its standard output and ends. Runs of the three kinds are
// interleaved at random, so a load that comes and goes on the machine falls on all of them.
#include "abertura_banco.h"
#include "aplicacao_orve.h"
#include "copias.h"
#include "locale_orve.h"
#include "pasta_programa.h"
#include "trava_executavel.h"
#include "un_dm_dados.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"

#include "apoio_bench.h"
#include "massa_dados.h"
#include "vigia_pronto.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace orve;

namespace {

constexpr const char* opcao_partida = "--partida";

// ------------------------------------------------------------------------------------------
// The measured program: the start-up of the program entry, with no waits.

int partida(int argc, char** argv, const QString& pasta_programa)
{
    AplicacaoOrve app(argc, argv);
    // A dialog during start-up ends this run with a failure instead of waiting for an answer.
    DialogosProibidos proibidos;
    app.define_dialogos(&proibidos);
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(locale_orve());
    const TravaExecutavel trava;
    if (!verifica_pasta_programa(pasta_programa).isEmpty())
        return 3;
    // Ready: the confirmation window has been painted.
    VigiaPronto vigia([](const QObject* o) { return frm_login && o == frm_login.data(); });
    app.installEventFilter(&vigia);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(4); });

    QPointer<Tfrm_menu> menu = new Tfrm_menu(app.dialogos(), pasta_programa, Tempos::sem_espera());
    // The opening with its checks, and the quick check off the window thread once the
    // window shows, as the program entry does.
    const std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(pasta_programa, app.dialogos());
    if (!dm)
        return 5;
    menu->define_dados(*dm);
    menu->showMaximized();
    std::unique_ptr<VerificacaoFundo> verificacao;
    QTimer::singleShot(atraso_verificacao_ms, menu.data(), [&] { verificacao = verifica_em_segundo_plano(*dm, app.dialogos(), menu.data()); });
    const int resultado = QApplication::exec();

    app.removeEventFilter(&vigia);
    delete menu.data();
    return resultado;
}

// ------------------------------------------------------------------------------------------
// The measuring side.

// The years of a working unit: `notas` notes of 40 units over many months, all sent but the
// last month's, the units' rows and the open month.
void enche(int notas)
{
    constexpr int por_mes = 1000;
    const int meses = (notas + por_mes - 1) / por_mes;
    QString erro = teste::guarda_unidades(40, [](int u) {
        teste::UnidadeTeste t = teste::UnidadeTeste::vazia();
        t.descricao = QStringLiteral("UNIDADE %1").arg(u);
        t.cnpj = QStringLiteral("40718265%1").arg(u, 6, 10, QLatin1Char('0'));
        t.municipio = QStringLiteral("3550308");
        t.status = QStringLiteral("S");
        return t;
    });
    if (erro.isEmpty())
        erro = teste::guarda_notas(notas, [meses](int i) {
            const int mes = i / por_mes;
            teste::NotaTeste n;
            n.unidade = QStringLiteral("40718265%1").arg(i % 40, 6, 10, QLatin1Char('0'));
            n.processo = QStringLiteral("PROC-%1").arg(i);
            n.valor = 100 + i * 1.5;
            n.emitente = QStringLiteral("11222%1").arg(i % 997, 9, 10, QLatin1Char('0'));
            n.inscricao = QStringLiteral("110042490114");
            n.mes = QStringLiteral("%1%2").arg(mes % 12 + 1, 2, 10, QLatin1Char('0')).arg(2000 + mes / 12);
            n.gerado = mes == meses - 1 ? QStringLiteral("N") : QStringLiteral("S");
            n.nf = QString::number(i);
            return n;
        });
    if (erro.isEmpty())
        erro = teste::abre_mes_teste(QStringLiteral("%1%2").arg(meses % 12 + 1, 2, 10, QLatin1Char('0')).arg(2000 + meses / 12),
                                     QStringLiteral("40718265000000"));
    if (!erro.isEmpty())
        throw std::runtime_error(erro.toStdString());
}

// A program folder (its database created as a first start creates it, with `notas` notes
// added) inside `raiz`.
QString prepara_pasta(const QTemporaryDir& raiz, const char* nome, int notas)
{
    const QString pasta = raiz.filePath(QString::fromLatin1(nome));
    if (!QDir().mkpath(QDir(pasta).filePath(QStringLiteral("saida"))))
        throw std::runtime_error("pasta do programa");
    for (const char* modelo : {"saida/cadastro.DB", "saida/movimento.DB"}) {
        QFile f(QDir(pasta).filePath(QString::fromLatin1(modelo)));
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("modelo do disquete");
    }
    Tdm_dados dm(pasta);
    if (notas > 0)
        enche(notas);
    return pasta;
}

std::string g_proprio;  // this program's file
std::string g_minima;   // janela_minima, beside it
QString g_pasta_vazia;  // installation data only
QString g_pasta_cheia;  // 10^5 notes

// Starts `argumentos` with the standard output on a pipe (and, when `calado`, the standard
// error on /dev/null); the time until the process writes its line, in seconds. Throws when it
// ends without it or fails.
double tempo_ate_pronto(const std::vector<std::string>& argumentos, bool calado = true)
{
    int canal[2];
    if (::pipe2(canal, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, canal[1], 1);
    if (calado)
        posix_spawn_file_actions_addopen(&acoes, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : argumentos)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const auto inicio = std::chrono::steady_clock::now();
    const int erro = ::posix_spawn(&pid, argv[0], &acoes, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    ::close(canal[1]);
    if (erro != 0) {
        ::close(canal[0]);
        throw std::runtime_error("posix_spawn: " + std::string(std::strerror(erro)));
    }
    std::string lido;
    char buf[64];
    while (lido.find('\n') == std::string::npos) {
        const ssize_t n = ::read(canal[0], buf, sizeof buf);
        if (n <= 0)
            break;
        lido.append(buf, static_cast<size_t>(n));
    }
    const auto fim = std::chrono::steady_clock::now();
    ::close(canal[0]);
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    if (lido.rfind("pronto", 0) != 0 || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        throw std::runtime_error(argumentos[0] + " não chegou à janela (estado " + std::to_string(estado) + ")");
    return std::chrono::duration<double>(fim - inicio).count();
}

void mede(benchmark::State& st, const std::vector<std::string>& argumentos)
{
    for (auto _ : st) {
        try {
            st.SetIterationTime(tempo_ate_pronto(argumentos));
        } catch (const std::exception& e) {
            st.SkipWithError(e.what());
            break;
        }
    }
}

void BM_partida(benchmark::State& st)
{
    const QString& pasta = st.range(0) == 0 ? g_pasta_vazia : g_pasta_cheia;
    mede(st, {g_proprio, opcao_partida, QFile::encodeName(pasta).toStdString()});
}

void BM_janela_minima(benchmark::State& st)
{
    mede(st, {g_minima});
}

constexpr int notas_cheia = 100000;

BENCHMARK(BM_partida)->Arg(0)->Arg(notas_cheia)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(11);
BENCHMARK(BM_janela_minima)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)->Repetitions(11);

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], opcao_partida) == 0) {
        const QString pasta = QFile::decodeName(argv[2]);
        int argc_filho = 1;
        return partida(argc_filho, argv, pasta);
    }

    // Every process started here, and this one, run offscreen on folders of their own.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir raiz;
    if (!raiz.isValid()) {
        std::fprintf(stderr, "bench_partida: pasta temporária\n");
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(raiz.filePath(QStringLiteral("dados"))));

    // Runs interleaved unless the command line says otherwise.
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
        char proprio[4096];
        const ssize_t t = ::readlink("/proc/self/exe", proprio, sizeof proprio - 1);
        if (t <= 0)
            throw std::runtime_error("/proc/self/exe");
        g_proprio.assign(proprio, static_cast<size_t>(t));
        g_minima = g_proprio.substr(0, g_proprio.rfind('/') + 1) + "janela_minima";
        g_pasta_vazia = prepara_pasta(raiz, "vazia", 0);
        g_pasta_cheia = prepara_pasta(raiz, "cheia", notas_cheia);
        // A first start of each, outside the measure: the files in the system's cache, and a
        // failure said at once.
        tempo_ate_pronto({g_minima}, false);
        tempo_ate_pronto({g_proprio, opcao_partida, QFile::encodeName(g_pasta_vazia).toStdString()}, false);
        tempo_ate_pronto({g_proprio, opcao_partida, QFile::encodeName(g_pasta_cheia).toStdString()}, false);
        benchmark::RunSpecifiedBenchmarks(&relator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_partida: %s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();

    const double vazia = relator.tempo("BM_partida/0");
    const double cheia = relator.tempo("BM_partida/100000");
    const double minima = relator.tempo("BM_janela_minima");
    std::printf("\nMedidas (medianas): partida %.1f ms (banco vazio), %.1f ms (10^5 notas); janela mínima %.1f ms\n",
                vazia, cheia, minima);
    const bool ok = confere_orcamentos({
        {"partida vazia / janela mínima", razao(vazia, minima), 1.5},
        {"partida 10^5 / janela mínima", razao(cheia, minima), 1.5},
        {"partida 10^5 / partida vazia", razao(cheia, vazia), 1.1},
    });
    return ok ? 0 : 1;
}
