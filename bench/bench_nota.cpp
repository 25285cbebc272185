// Saving one note through the real note entry window (offscreen): its tests, the duplicate
// check, the insert and the refresh of a month holding 1,000 notes, with 10^3, 10^5 and 10^6
// notes in MOVIMENTO. Measured against the duplicate scan that walks every row of MOVIMENTO
// through the table cursor, in the same run. Budgets, printed at the end:
//   save with 10^6 notes <= 1.5 x save with 10^3 notes
//   save with 10^6 notes <= 1/100 of the cursor scan of 10^6 rows
// The scan through a bare SQL walk of the same rows is printed for comparison.
#include "aplicacao_orve.h"
#include "dialogos.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"
#include "un_frm_notas.h"
#include "un_splash.h"

#include "ambiente_janelas.h"
#include "apoio_principal.h"
#include "apoio_programa.h"
#include "massa_dados.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

using namespace orve;
using namespace orve::bench;

namespace {

constexpr int notas_do_mes = 1000;
const QString mes = QStringLiteral("012001");
const QString emitente = QStringLiteral("40718265000306");

// A program folder with `total` notes in MOVIMENTO, `notas_do_mes` of them in the open month,
// and the note entry window open on that month.
class Ambiente : public AmbienteJanelas {
public:
    explicit Ambiente(int total)
    {
        enche(total);
        frm_menu->sessao().cnpj_unidade = QStringLiteral("40718265000144");
        frm_menu->abre_inclusao_notas();
        janela_ = frm_notas_inclusao;
        if (frm_menu->dados().tab_movimento_atual->RecordCount() != notas_do_mes)
            throw std::runtime_error("o mês não tem as notas esperadas");
    }
    Tfrm_notas_inclusao& janela() { return *janela_; }

private:
    void enche(int total)
    {
        // The open month first; the others spread over twelve years of months, sent.
        QString erro = teste::guarda_notas(total, [](int i) {
            const bool do_mes = i < notas_do_mes;
            teste::NotaTeste n;
            n.processo = QStringLiteral("PROC-%1").arg(i);
            n.valor = i * 1.5;
            n.emitente = i % 3 == 0 ? emitente : QStringLiteral("40718265000810");
            n.mes = do_mes ? mes : QStringLiteral("%1%2").arg(i % 12 + 1, 2, 10, QLatin1Char('0')).arg(1990 + i % 11);
            n.gerado = do_mes ? QStringLiteral("N") : QStringLiteral("S");
            n.nf = QString::number(i);
            return n;
        });
        if (erro.isEmpty())
            erro = teste::abre_mes_teste(mes);
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
        frm_menu->dados().qry_referencias->Refresh();
    }

    QPointer<Tfrm_notas_inclusao> janela_;
};

std::unique_ptr<Ambiente> g_ambiente;
int g_total = 0;

Ambiente& ambiente(int total)
{
    if (g_total != total) {
        g_ambiente.reset();
        g_ambiente = std::make_unique<Ambiente>(total);
        g_total = total;
    }
    return *g_ambiente;
}

// One note saved as the user saves it: "&Inserir N.F.", the fields, "&Gravar N.F.".
void BM_salvar(benchmark::State& st, int total)
{
    Tfrm_notas_inclusao& j = ambiente(total).janela();
    salva_notas_como_usuario(st, j, *frm_menu->dados().tab_movimento_atual, emitente, QStringLiteral("B"));
}

// The duplicate test as a walk of every row through the table cursor, for a note that is
// not there (the common case: every new note).
void BM_varredura(benchmark::State& st, int total)
{
    ambiente(total);
    Dataset& dupli = *frm_menu->dados().tab_movimento_dupli;
    const QString numero = QStringLiteral("nao-existe");
    for (auto _ : st) {
        bool achou = false;
        dupli.Refresh();
        for (dupli.First(); !dupli.Eof(); dupli.Next())
            if (dupli.FieldByName(u"mov_nr_nf").AsString() == numero
                && dupli.FieldByName(u"mov_cd_cnpj").AsString() == emitente) {
                achou = true;
                break;
            }
        benchmark::DoNotOptimize(achou);
    }
}

// The same walk as one bare SQL read of the two columns (a floor for any cursor).
void BM_varredura_sql(benchmark::State& st, int total)
{
    ambiente(total);
    const QString numero = QStringLiteral("nao-existe");
    for (auto _ : st) {
        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        q.setForwardOnly(true);
        q.exec(QStringLiteral("SELECT mov_nr_nf, mov_cd_cnpj FROM MOVIMENTO"));
        bool achou = false;
        while (q.next())
            if (q.value(0).toString() == numero && q.value(1).toString() == emitente) {
                achou = true;
                break;
            }
        benchmark::DoNotOptimize(achou);
    }
}

} // namespace

orve::bench::Programa orve::bench::programa()
{
    Programa p;
    p.nome = "bench_nota";
    p.aplicacao = Aplicacao::Janelas;
    p.locale_brasil = true;
    p.registra = [] {
        for (const int total : {1000, 100000, 1000000}) {
            const std::string n = std::to_string(total);
            // Each save ends in a commit that waits for the disk, so repeat and take the median.
            benchmark::RegisterBenchmark(("BM_salvar/" + n).c_str(), BM_salvar, total)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime()
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
            if (total == 1000000) {
                benchmark::RegisterBenchmark(("BM_varredura/" + n).c_str(), BM_varredura, total)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime()
                    ->Iterations(2);
                benchmark::RegisterBenchmark(("BM_varredura_sql/" + n).c_str(), BM_varredura_sql, total)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime()
                    ->Iterations(3);
            }
        }
    };
    p.encerra = [] { g_ambiente.reset(); };
    p.orcamentos = [](const Relator& relator) -> std::vector<Orcamento> {
        auto t = [&](const char* nome) { return relator.tempo(nome); };
        return {
            {"salvar 10^6 / salvar 10^3", razao(t("BM_salvar/1000000"), t("BM_salvar/1000")), 1.5},
            {"salvar 10^6 / varredura 10^6", razao(t("BM_salvar/1000000"), t("BM_varredura/1000000")), 0.01},
            {"varredura SQL pura 10^6 / salvar 10^6", razao(t("BM_varredura_sql/1000000"), t("BM_salvar/1000000")), 0},
        };
    };
    return p;
}
