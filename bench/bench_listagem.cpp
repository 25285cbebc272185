// The note listing (offscreen, through the real window) and its report. Budgets, ratios taken
// in one run and printed at the end:
//   opening the listing with 10^5 unsent notes <= 20 x opening it with 10^3
//   the report's cost per row with 10^4 rows   <= its cost per row with 10^2 rows
//   peak memory with 10^5 notes listed         <  2 x the program's memory with an empty listing
//   a search (value range) and an order by a column over 10^5 notes <= 2 x opening the listing
//   exporting 10^5 notes to CSV                <= 3 x writing the same CSV bytes with ofstream
// Switching views is measured and printed beside them.
#include "aplicacao_orve.h"
#include "dialogos.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"
#include "un_frm_sele.h"
#include "un_qr_nota.h"
#include "un_splash.h"

#include "ambiente_janelas.h"
#include "massa_dados.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace orve;

namespace {

// Sent notes beside the unsent ones, so that the other view is not empty.
constexpr int notas_enviadas = 100;

void processa_eventos()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// A program folder with `nao_enviadas` unsent notes of several units and months in MOVIMENTO
// (and `notas_enviadas` sent ones), the main window and the data module open on it.
class Ambiente : public AmbienteJanelas {
public:
    explicit Ambiente(int nao_enviadas)
    {
        enche(nao_enviadas);
        frm_menu->habilita_menu();
    }

    // Opens the listing as "&Controle Geral" does and lets it paint.
    Tfrm_sele_notas& abre()
    {
        frm_menu->ControleGeral1->trigger();
        processa_eventos();
        return *frm_sele_notas;
    }
    void fecha()
    {
        if (frm_sele_notas)
            frm_sele_notas->close();
        processa_eventos();
    }

private:
    void enche(int nao_enviadas)
    {
        const QString erro = teste::guarda_notas(nao_enviadas + notas_enviadas, [nao_enviadas](int i) {
            teste::NotaTeste n;
            n.unidade = i % 2 ? QStringLiteral("40718265000144") : QStringLiteral("40718265000306");
            n.processo = QStringLiteral("PROC-%1").arg(i);
            n.valor = i * 1.5;
            n.inscricao = QStringLiteral("110042490114");
            n.mes = QStringLiteral("%1%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(1990 + i % 11);
            n.gerado = i < nao_enviadas ? QStringLiteral("N") : QStringLiteral("S");
            n.nf = QString::number(i);
            return n;
        });
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
    }
};

std::unique_ptr<Ambiente> g_ambiente;
int g_notas = -1;

Ambiente& ambiente(int nao_enviadas)
{
    if (g_notas != nao_enviadas) {
        g_ambiente.reset();
        g_ambiente = std::make_unique<Ambiente>(nao_enviadas);
        g_notas = nao_enviadas;
    }
    return *g_ambiente;
}

void BM_abrir_listagem(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    for (auto _ : st) {
        Tfrm_sele_notas& l = a.abre();
        if (l.tab_movimento->RecordCount() != n) {
            st.SkipWithError("a listagem não mostra as notas não enviadas");
            break;
        }
        st.PauseTiming();
        a.fecha();
        st.ResumeTiming();
    }
}

// "Enviadas" and back to "Não Enviadas".
void BM_trocar_vista(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    Tfrm_sele_notas& l = a.abre();
    for (auto _ : st) {
        l.RadioButton1->setChecked(true);
        processa_eventos();
        l.RadioButton2->setChecked(true);
        processa_eventos();
    }
    if (l.tab_movimento->RecordCount() != n)
        st.SkipWithError("a listagem não voltou às notas não enviadas");
    a.fecha();
}

// The report of the unsent view written to a PDF file.
void BM_relatorio_pdf(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    Tfrm_sele_notas& l = a.abre();
    Tqr_nota relatorio(nullptr, *l.tab_movimento);
    const QString pdf = a.arquivo("relatorio.pdf");
    for (auto _ : st) {
        if (relatorio.salva_pdf(pdf).linhas != n) {
            st.SkipWithError("o relatório não tem uma linha por nota");
            break;
        }
    }
    st.SetItemsProcessed(st.iterations() * n);
    a.fecha();
}

// With the listing open on 10^5 notes: "Filtrar" on a value range that keeps half of them,
// then a click on the value column's title; the grid paints the first rows.
void BM_filtrar_ordenar(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    Tfrm_sele_notas& l = a.abre();
    QHeaderView* titulos = l.dbgrid_movimento_atual->horizontalHeader();
    for (auto _ : st) {
        l.edt_valor_ate->setText(QString::number(n * 3 / 4) + QStringLiteral(",00"));
        l.btn_filtrar->click();
        emit titulos->sectionClicked(1); // "Nº. Nota F."
        processa_eventos();
        if (l.tab_movimento->RecordCount() != n / 2 + 1) {
            st.SkipWithError("o filtro não deixou metade das notas");
            break;
        }
        st.PauseTiming();
        l.tab_movimento->setOrdem(std::nullopt);
        l.btn_limpar->click();
        processa_eventos();
        st.ResumeTiming();
    }
    a.fecha();
}

// "Exportar..." of the unsent view to a CSV file (the file named directly).
void BM_exportar_csv(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    Tfrm_sele_notas& l = a.abre();
    const QString csv = a.arquivo("notas.csv");
    for (auto _ : st) {
        if (l.exporta(csv) != n) {
            st.SkipWithError("a exportação não tem uma linha por nota");
            break;
        }
    }
    a.fecha();
}

// The yardstick: the bytes of that CSV written to a file with std::ofstream.
void BM_escrita_simples(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    const QString csv = a.arquivo("notas.csv");
    QFile f(csv);
    if (!f.open(QIODevice::ReadOnly)) {
        st.SkipWithError("a exportação não foi medida antes");
        return;
    }
    const QByteArray bytes = f.readAll();
    const std::string destino = a.arquivo("simples.csv").toStdString();
    for (auto _ : st) {
        std::ofstream saida(destino, std::ios::binary | std::ios::trunc);
        saida.write(bytes.constData(), bytes.size());
        saida.close();
        if (!saida) {
            st.SkipWithError("escrita simples falhou");
            break;
        }
    }
    st.SetBytesProcessed(st.iterations() * bytes.size());
}

// A second yardstick, shown beside the budget: the sqlite3 program writing the same columns of
// the same notes as ";"-separated text (no conversion of decimal marks or dates).
void BM_sqlite3_csv(benchmark::State& st)
{
    const int n = static_cast<int>(st.range(0));
    Ambiente& a = ambiente(n);
    const QString banco = QSqlDatabase::database(QString::fromLatin1(nome_banco)).databaseName();
    const QString destino = a.arquivo("sqlite3.csv");
    for (auto _ : st) {
        QProcess p;
        p.setStandardOutputFile(destino);
        p.start(QStringLiteral("sqlite3"),
                {QStringLiteral("-csv"), QStringLiteral("-separator"), QStringLiteral(";"), banco,
                 QStringLiteral("SELECT mov_cd_cnpj, mov_nr_nf, mov_vl_valor, mov_dt_notaf, mov_tp_retificadora, "
                                "mov_nr_inscricao, mov_nr_processo FROM MOVIMENTO WHERE mov_tp_gerado = 'N'")});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            st.SkipWithError("sqlite3 falhou");
            break;
        }
    }
}

BENCHMARK(BM_abrir_listagem)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_trocar_vista)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_relatorio_pdf)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_filtrar_ordenar)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_exportar_csv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_sqlite3_csv)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(BM_escrita_simples)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

struct Memoria {
    long vazia_kb = -1; // the program with an empty listing open
    long pico_kb = -1;  // peak while 10^5 notes are listed and the views switched
};

Memoria mede_memoria()
{
    Memoria m;
    {
        Ambiente& a = ambiente(0);
        a.abre();
        m.vazia_kb = status_kb("VmRSS");
        a.fecha();
    }
    Ambiente& a = ambiente(100000);
    processa_eventos();
    if (!zera_pico())
        return m;
    Tfrm_sele_notas& l = a.abre();
    l.RadioButton1->setChecked(true);
    l.RadioButton2->setChecked(true);
    processa_eventos();
    m.pico_kb = status_kb("VmHWM");
    a.fecha();
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    AplicacaoOrve app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    Memoria memoria;
    Relator relator;
    try {
        memoria = mede_memoria();
        benchmark::RunSpecifiedBenchmarks(&relator);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listagem: %s\n", e.what());
        return 1;
    }
    g_ambiente.reset();
    benchmark::Shutdown();

    auto t = [&](const char* nome) { return relator.tempo(nome); };
    const double por_linha_100 = t("BM_relatorio_pdf/100") / 100;
    const double por_linha_10000 = t("BM_relatorio_pdf/10000") / 10000;
    std::printf("\nMedidas: trocar de vista %.2f ms (10^3), %.2f ms (10^5); memória %ld kB (lista vazia), "
                "pico %ld kB (10^5 notas)\n",
                t("BM_trocar_vista/1000"), t("BM_trocar_vista/100000"), memoria.vazia_kb, memoria.pico_kb);
    const bool ok = confere_orcamentos({
        {"abrir 10^5 / abrir 10^3", razao(t("BM_abrir_listagem/100000"), t("BM_abrir_listagem/1000")), 20.0},
        {"relatório por linha 10^4 / 10^2", razao(por_linha_10000, por_linha_100), 1.0},
        {"memória 10^5 notas / lista vazia", razao(double(memoria.pico_kb), double(memoria.vazia_kb)), 2.0, true},
        {"filtrar e ordenar 10^5 / abrir 10^5", razao(t("BM_filtrar_ordenar/100000"), t("BM_abrir_listagem/100000")), 2.0},
        {"exportar CSV 10^5 / escrita simples", razao(t("BM_exportar_csv/100000"), t("BM_escrita_simples/100000")), 3.0},
        {"sqlite3 -csv 10^5 / escrita simples", razao(t("BM_sqlite3_csv/100000"), t("BM_escrita_simples/100000")), 0.0},
        {"exportar CSV 10^5 / sqlite3 -csv", razao(t("BM_exportar_csv/100000"), t("BM_sqlite3_csv/100000")), 0.0},
    });
    return ok ? 0 : 1;
}
