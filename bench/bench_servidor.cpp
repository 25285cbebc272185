// The live tables on a PostgreSQL server (over the local Unix socket) against the embedded
// SQLite file, in one run:
//   - saving one note through the real note entry window (offscreen): its tests, the duplicate
//     check and the insert in one transaction, and the refresh of a month of 1,000 notes, with
//     10^5 notes in MOVIMENTO;
//   - a whole month close of 10^4 unsent notes, the diskette folder a temporary folder.
// Budgets, printed at the end: server <= 3 x SQLite file, for the save and for the close.
//
// Durability differs: the file syncs at every commit (synchronous = EXTRA, as the program
// opens it), while a test server started by scripts/servidor_teste.sh runs with fsync off. So
// the file is measured twice, as the program opens it and with its syncs off too
// (synchronous = OFF), and the server is compared with both.
//
// Needs a server: ORVE_PG_HOST (the socket's folder) and ORVE_PG_USUARIO, as
//   . scripts/servidor_teste.sh && inicia_servidor_teste
// exports them. The benchmark creates its own databases there and drops them at the end.
#include "aplicacao_orve.h"
#include "dialogos.h"
#include "estrutura_tabelas.h"
#include "fechamento.h"
#include "historico_fechamentos.h"
#include "paradox.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"
#include "un_frm_notas.h"
#include "un_splash.h"

#include "apoio_bench.h"
#include "apoio_principal.h"
#include "apoio_programa.h"
#include "apoio_testes.h"
#include "massa_dados.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace orve;
using namespace orve::bench;

namespace {

constexpr int total_notas = 100000; // in MOVIMENTO when a note is saved
constexpr int notas_do_mes = 1000;  // of them, in the open month
constexpr int notas_fechamento = 10000;
// The value of the notes of the close, note i worth i * 1.25 - 50 (exact in binary).
constexpr double total_fechamento = 1.25 * (notas_fechamento * (notas_fechamento - 1.0) / 2) - 50.0 * notas_fechamento;
const QString mes_aberto = QStringLiteral("012001");
const QString unidade = QStringLiteral("40718265000144");
const QString emitente = QStringLiteral("40718265000306");

// How the live tables are held in a measure.
enum class Variante { Arquivo, ArquivoSemSync, Servidor };

const char* nome_variante(Variante v)
{
    switch (v) {
    case Variante::Arquivo:
        return "arquivo";
    case Variante::ArquivoSemSync:
        return "arquivo_sem_sync";
    case Variante::Servidor:
        return "servidor";
    }
    return "";
}

QSqlDatabase banco()
{
    return QSqlDatabase::database(QString::fromLatin1(nome_banco));
}

void executa(const QString& sql)
{
    QSqlQuery q(banco());
    if (!q.exec(sql))
        throw std::runtime_error((sql + QStringLiteral(": ") + q.lastError().text()).toStdString());
}

// A database of its own on the test server, dropped when it goes; the alias points at it
// meanwhile.
class BancoServidor {
public:
    BancoServidor() { teste::aponta_alias(teste::alias_servidor(banco_.nome())); }
    ~BancoServidor() { teste::aponta_alias({}); }

private:
    teste::BancoServidor banco_;
};

// After a bulk fill the server's planner is told what the tables hold (its autovacuum would
// do so shortly anyway), and the dead rows a reopened month leaves are cleaned, as they would
// be between two real closes.
void arruma_servidor()
{
    executa(QStringLiteral("VACUUM ANALYZE movimento"));
    executa(QStringLiteral("VACUUM ANALYZE cadastro"));
    executa(QStringLiteral("VACUUM ANALYZE referencias"));
}

// The syncs of the file's commits, as the program opens it (EXTRA) or off.
void define_sync(Variante v)
{
    if (v == Variante::Arquivo)
        executa(QStringLiteral("PRAGMA synchronous = EXTRA"));
    else if (v == Variante::ArquivoSemSync)
        executa(QStringLiteral("PRAGMA synchronous = OFF"));
}

bool no_servidor(Variante v)
{
    return v == Variante::Servidor;
}

// ---------------------------------------------------------------------------------------------
// Saving a note.

// The program folder with the main window, the data module and the note entry window open on
// a month of `notas_do_mes` notes, among `total_notas` in MOVIMENTO.
class AmbienteNota {
public:
    explicit AmbienteNota(bool servidor)
    {
        if (servidor)
            servidor_ = std::make_unique<BancoServidor>();
        new Tfrm_menu(dialogos_, pasta_.path(), Tempos::sem_espera());
        delete frm_splash.data();
        dm_ = std::make_unique<Tdm_dados>(pasta_.path());
        frm_menu->define_dados(*dm_);
        if (servidor != dm_->servidor().has_value())
            throw std::runtime_error("o módulo de dados não abriu o banco pedido");
        enche(servidor);
        frm_menu->sessao().cnpj_unidade = unidade;
        frm_menu->abre_inclusao_notas();
        janela_ = frm_notas_inclusao;
        if (!janela_ || dm_->tab_movimento_atual->RecordCount() != notas_do_mes)
            throw std::runtime_error("o mês não tem as notas esperadas");
    }
    ~AmbienteNota()
    {
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        dm_.reset();
    }
    AmbienteNota(const AmbienteNota&) = delete;
    AmbienteNota& operator=(const AmbienteNota&) = delete;

    Tfrm_notas_inclusao& janela() { return *janela_; }

private:
    // The open month first; the other notes spread over years of months, sent; on either engine
    // many rows to a statement in one transaction.
    void enche(bool servidor)
    {
        QString erro = teste::guarda_notas(total_notas, [](int i) {
            const bool do_mes = i < notas_do_mes;
            teste::NotaTeste n;
            n.unidade = unidade;
            n.processo = QStringLiteral("PROC-%1").arg(i);
            n.valor = i * 1.5;
            n.emitente = i % 3 == 0 ? emitente : QStringLiteral("40718265000810");
            n.mes = do_mes ? mes_aberto
                           : QStringLiteral("%1%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(1990 + i % 11);
            n.gerado = do_mes ? QStringLiteral("N") : QStringLiteral("S");
            n.nf = QString::number(i);
            return n;
        }, banco());
        if (erro.isEmpty())
            erro = teste::abre_mes_teste(mes_aberto, QStringLiteral(""), banco());
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
        if (servidor)
            arruma_servidor();
        frm_menu->dados().qry_referencias->Refresh();
    }

    QTemporaryDir pasta_;
    DialogosProibidos dialogos_;
    std::unique_ptr<BancoServidor> servidor_; // dropped after the data module closes
    std::unique_ptr<Tdm_dados> dm_;
    QPointer<Tfrm_notas_inclusao> janela_;
};

// One environment at a time, fresh for each variant (kept over its repetitions): none
// measures on what another left.
std::unique_ptr<AmbienteNota> g_nota;
std::optional<Variante> g_nota_variante;

AmbienteNota& ambiente_nota(Variante v)
{
    if (g_nota_variante != v) {
        g_nota.reset();
        g_nota_variante.reset();
        g_nota = std::make_unique<AmbienteNota>(no_servidor(v));
        g_nota_variante = v;
    }
    return *g_nota;
}

// One note saved as the user saves it: "&Inserir N.F.", the fields, "&Gravar N.F.".
void BM_salvar(benchmark::State& st, Variante v)
{
    Tfrm_notas_inclusao* j = nullptr;
    try {
        j = &ambiente_nota(v).janela();
        define_sync(v);
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
        return;
    }
    salva_notas_como_usuario(st, *j, *frm_menu->dados().tab_movimento_atual, emitente,
                             QStringLiteral("B%1-").arg(static_cast<int>(v)));
}

// ---------------------------------------------------------------------------------------------
// The month close.

// A program folder with its templates and a database holding `notas_fechamento` unsent notes
// of one unit, a month open, and a temporary folder standing for drive A:.
class AmbienteFechamento {
public:
    explicit AmbienteFechamento(bool servidor) : servidor_(servidor)
    {
        if (servidor)
            banco_servidor_ = std::make_unique<BancoServidor>();
        disquete_ = prepara_pasta_fechamento(pasta_.path());
        dm_ = std::make_unique<Tdm_dados>(pasta_.path());
        if (servidor != dm_->servidor().has_value())
            throw std::runtime_error("o módulo de dados não abriu o banco pedido");
        executa(QStringLiteral("INSERT INTO CADASTRO (cad_dc_unidade, cad_cd_cnpj, cad_status) "
                               "VALUES ('Secretaria de Educação', '%1', 'N')")
                    .arg(unidade));
        const QString erro = teste::guarda_notas(notas_fechamento, [](int i) {
            teste::NotaTeste n;
            n.unidade = unidade;
            n.processo = QStringLiteral("PROC-%1/2005").arg(i);
            n.dt_processo = QDate(2005, 1, 1).addDays(i % 365);
            n.dt_nf = QDate(2004, 12, 1).addDays(i % 365);
            n.valor = i * 1.25 - 50.0;
            n.inscricao = QString::fromUtf16(u"ISENTO nº %1").arg(i);
            n.mes = QStringLiteral("012005");
            n.nf = QStringLiteral("NF%1").arg(i);
            n.validade = QVariant();
            return n;
        }, banco());
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
    }
    ~AmbienteFechamento() { dm_.reset(); }
    AmbienteFechamento(const AmbienteFechamento&) = delete;
    AmbienteFechamento& operator=(const AmbienteFechamento&) = delete;

    Tdm_dados& dm() { return *dm_; }
    const QString& disquete() const { return disquete_; }

    // The month as it was before a close, the diskette folder empty.
    void reabre()
    {
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'N'"));
        executa(QStringLiteral("UPDATE CADASTRO SET cad_status = 'N'"));
        executa(QStringLiteral("DELETE FROM REFERENCIAS"));
        executa(QStringLiteral("INSERT INTO REFERENCIAS (ref_mesreferencia) VALUES ('012005')"));
        QDir d(disquete_);
        for (const QString& f : d.entryList(QDir::Files))
            d.remove(f);
        if (servidor_)
            arruma_servidor();
    }

private:
    bool servidor_;
    QTemporaryDir pasta_;
    std::unique_ptr<BancoServidor> banco_servidor_; // dropped after the data module closes
    std::unique_ptr<Tdm_dados> dm_;
    QString disquete_;
};

std::unique_ptr<AmbienteFechamento> g_fechamento;
std::optional<Variante> g_fechamento_variante;

AmbienteFechamento& ambiente_fechamento(Variante v)
{
    if (g_fechamento_variante != v) {
        g_nota.reset();
        g_nota_variante.reset();
        g_fechamento.reset();
        g_fechamento_variante.reset();
        g_fechamento = std::make_unique<AmbienteFechamento>(no_servidor(v));
        g_fechamento_variante = v;
    }
    return *g_fechamento;
}

void BM_fechamento(benchmark::State& st, Variante v)
{
    AmbienteFechamento* m = nullptr;
    try {
        m = &ambiente_fechamento(v);
        define_sync(v);
    } catch (const std::exception& e) {
        st.SkipWithError(e.what());
        return;
    }
    DialogosSilenciosos dialogos;
    for (auto _ : st) {
        st.PauseTiming();
        m->reabre();
        st.ResumeTiming();
        FechamentoMes f(m->dm(), dialogos, m->disquete(), QString());
        f.gera_disquete(QStringLiteral("NULL"), false);
        if (f.notas_gravadas().size() != static_cast<size_t>(notas_fechamento)) {
            st.SkipWithError("o fechamento não gravou todas as notas");
            break;
        }
        // What the close recorded: every note, their total and their month.
        st.PauseTiming();
        const std::vector<RegistroFechamento> registros = fechamentos_registrados();
        if (registros.empty() || registros.front().notas != notas_fechamento
            || registros.front().total != total_fechamento || registros.front().referencia != QStringLiteral("012005")) {
            st.SkipWithError("o registro do fechamento não confere");
            break;
        }
        st.ResumeTiming();
    }
    st.SetItemsProcessed(st.iterations() * notas_fechamento);
}

std::string nome(const char* medida, Variante v)
{
    return std::string(medida) + "/" + nome_variante(v);
}

} // namespace

orve::bench::Programa orve::bench::programa()
{
    Programa p;
    p.nome = "bench_servidor";
    p.aplicacao = Aplicacao::Janelas;
    p.locale_brasil = true;
    p.antes = [](int, char**) -> std::optional<int> {
        if (!qEnvironmentVariableIsEmpty("ORVE_PG_HOST"))
            return std::nullopt;
        std::printf("bench_servidor precisa de um servidor PostgreSQL: ORVE_PG_HOST (e ORVE_PG_USUARIO) não definidos.\n"
                    "Inicie o de teste: . scripts/servidor_teste.sh && inicia_servidor_teste\n");
        return 0;
    };
    p.registra = [] {
        const Variante variantes[] = {Variante::Arquivo, Variante::ArquivoSemSync, Variante::Servidor};
        for (const Variante v : variantes)
            // Each save ends in a commit (a disk wait on the file): repeated, the median taken.
            benchmark::RegisterBenchmark(nome("BM_salvar", v).c_str(), BM_salvar, v)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        for (const Variante v : variantes)
            benchmark::RegisterBenchmark(nome("BM_fechamento", v).c_str(), BM_fechamento, v)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->Iterations(2)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
    };
    p.aviso = "Durabilidade: o arquivo SQLite sincroniza o disco a cada confirmação (synchronous = EXTRA, como o\n"
              "programa o abre; medido também com synchronous = OFF); o servidor de teste roda com fsync = off,\n"
              "ou seja, sem esperar o disco.\n";
    p.encerra = [] {
        g_nota.reset();
        g_fechamento.reset();
    };
    p.orcamentos = [](const Relator& relator) -> std::vector<Orcamento> {
        auto t = [&](const char* medida, Variante v) { return relator.tempo(nome(medida, v)); };
        std::printf("\n(servidor com fsync = off; \"arquivo\" sincroniza o disco a cada confirmação, \"sem sync\" não)\n");
        return {
            {"salvar servidor / arquivo (EXTRA)", razao(t("BM_salvar", Variante::Servidor), t("BM_salvar", Variante::Arquivo)), 3.0},
            {"fechamento servidor / arquivo (EXTRA)",
             razao(t("BM_fechamento", Variante::Servidor), t("BM_fechamento", Variante::Arquivo)), 3.0},
            {"salvar servidor / arquivo sem sync",
             razao(t("BM_salvar", Variante::Servidor), t("BM_salvar", Variante::ArquivoSemSync)), 3.0},
            {"fechamento servidor / arquivo sem sync",
             razao(t("BM_fechamento", Variante::Servidor), t("BM_fechamento", Variante::ArquivoSemSync)), 3.0},
        };
    };
    return p;
}
