// The note report drawn over 10^4 notes into an in-memory PDF, against the least work that
// draws the same page: a plain QPainter on the same PDF device writing the same texts at the
// same positions with the same fonts, the same lines and the same page breaks, the texts read
// beforehand. Both run in one process, their repetitions taking turns; the budget, checked at
// the end on the fastest repetition of each (real time; the medians are shown beside it):
//   report / plain QPainter <= 1.2
#include "aplicacao_orve.h"
#include "dataset.h"
#include "locale_orve.h"
#include "modelo_grade.h"
#include "un_dm_dados.h"
#include "un_qr_nota.h"

#include "ambiente_janelas.h"
#include "apoio_principal.h"
#include "massa_dados.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace orve;
using namespace orve::bench;

namespace {

constexpr int notas = 10000;
const QDateTime momento_fixo(QDate(2025, 1, 31), QTime(14, 5, 9));

// `n` unsent notes of the lengths users type, with the value shown as currency.
class Ambiente : public AmbienteJanelas {
public:
    explicit Ambiente(int n)
    {
        const QString erro = teste::guarda_notas(n, [](int i) {
            teste::NotaTeste nota;
            nota.processo = QStringLiteral("PROC-%1").arg(i);
            nota.valor = i * 1.5;
            nota.inscricao = QStringLiteral("110042490114");
            nota.retificadora = i % 3 ? QStringLiteral("N") : QStringLiteral("S");
            nota.nf = QString::number(100000 + i);
            return nota;
        });
        if (!erro.isEmpty())
            throw std::runtime_error(erro.toStdString());
        tabela = std::make_unique<Dataset>(QString::fromLatin1(nome_banco), QStringLiteral("tab_movimento"));
        tabela->setTableName(QStringLiteral("movimento"));
        tabela->FieldByName(u"mov_vl_valor").setMoeda(true);
        tabela->Open();
        relatorio = std::make_unique<Tqr_nota>(nullptr, *tabela, [] { return momento_fixo; });
    }
    ~Ambiente() { relatorio.reset(); tabela.reset(); }

    std::unique_ptr<Dataset> tabela;
    std::unique_ptr<Tqr_nota> relatorio;
};

std::unique_ptr<Ambiente> g_ambiente;

Ambiente& ambiente()
{
    if (!g_ambiente)
        g_ambiente = std::make_unique<Ambiente>(notas);
    return *g_ambiente;
}

void BM_relatorio(benchmark::State& st)
{
    Ambiente& a = ambiente();
    qint64 bytes = 0;
    for (auto _ : st) {
        QBuffer saida;
        saida.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&saida);
            if (a.relatorio->imprime(pdf).linhas != notas) {
                st.SkipWithError("o relatório não tem uma linha por nota");
                break;
            }
        }
        bytes = saida.size();
    }
    st.counters["bytes_pdf"] = double(bytes);
    st.SetItemsProcessed(st.iterations() * notas);
}

// One text of the page with its font and where it goes (device units of the PDF writer).
struct Texto {
    int fonte;
    QPointF onde;
    QString texto;
};

// The page exactly as the report lays it out, worked out before the timing: the header's
// texts, and for every row the detail's texts in display form.
struct PaginaSimples {
    std::vector<QFont> fontes;
    std::vector<Texto> cabecalho;
    std::vector<std::vector<Texto>> linhas;
    double k = 0, largura = 0, altura_cabecalho = 0, altura_detalhe = 0, pagina_x = 0, pagina_y = 0;
    int por_pagina = 0, fonte_pagina = 0;
};

PaginaSimples monta_pagina(Ambiente& a)
{
    const RelatorioBandas& r = a.relatorio->QuickRep1();
    QBuffer nada;
    nada.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&nada);
    pdf.setPageLayout(r.pagina);
    PaginaSimples s;
    s.k = pdf.logicalDpiY() / 25.4;
    s.largura = r.pagina.paintRect(QPageLayout::Millimeter).width();
    s.altura_cabecalho = r.cabecalho.altura;
    s.altura_detalhe = r.detalhe.altura;
    s.por_pagina = linhas_por_pagina(r);
    auto fonte = [&](const QFont& f) {
        for (size_t i = 0; i < s.fontes.size(); ++i)
            if (s.fontes[i] == f)
                return int(i);
        s.fontes.push_back(f);
        return int(s.fontes.size() - 1);
    };
    const QString momento = texto_data(momento_fixo.date()) + QLatin1Char(' ') + texto_hora(momento_fixo.time());
    for (const ItemBanda& item : r.cabecalho.itens) {
        const QFontMetricsF fm(item.fonte, &pdf);
        const double y = item.topo * s.k + fm.ascent();
        if (item.tipo == TipoItemBanda::NumeroPagina) {
            s.fonte_pagina = fonte(item.fonte);
            s.pagina_x = (item.esquerda + item.largura) * s.k;
            s.pagina_y = y;
            continue;
        }
        const QString t = item.tipo == TipoItemBanda::DataHoraImpressao ? momento : item.texto;
        const double x = item.alinhamento & Qt::AlignHCenter ? (s.largura * s.k - fm.horizontalAdvance(t)) / 2
                                                             : item.esquerda * s.k;
        s.cabecalho.push_back({fonte(item.fonte), QPointF(x, y), t});
    }
    std::vector<ColunaGrade> colunas;
    for (const ItemBanda& item : r.detalhe.itens) {
        ColunaGrade c;
        c.campo = item.texto;
        colunas.push_back(c);
    }
    const ModeloGrade campos(a.tabela.get(), colunas);
    for (int linha = 0; linha < notas; ++linha) {
        std::vector<Texto> textos;
        for (size_t c = 0; c < r.detalhe.itens.size(); ++c) {
            const ItemBanda& item = r.detalhe.itens[c];
            const QFontMetricsF fm(item.fonte, &pdf);
            textos.push_back({fonte(item.fonte), QPointF(item.esquerda * s.k, item.topo * s.k + fm.ascent()),
                              campos.texto(linha, int(c))});
        }
        s.linhas.push_back(std::move(textos));
    }
    return s;
}

// The yardstick: the same texts and lines drawn by a bare QPainter.
void BM_qpainter_simples(benchmark::State& st)
{
    Ambiente& a = ambiente();
    const PaginaSimples s = monta_pagina(a);
    const QPageLayout pagina = a.relatorio->QuickRep1().pagina;
    qint64 bytes = 0;
    for (auto _ : st) {
        QBuffer saida;
        saida.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&saida);
            pdf.setPageLayout(pagina);
            QPainter p(&pdf);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::black, 0.25 * s.k));
            int atual = -1;
            auto escreve = [&](const Texto& t, double dy) {
                if (t.fonte != atual) {
                    atual = t.fonte;
                    p.setFont(s.fontes[size_t(atual)]);
                }
                p.drawText(t.onde + QPointF(0, dy), t.texto);
            };
            auto linha = [&](double y_mm) {
                p.drawLine(QPointF(0, y_mm * s.k), QPointF(s.largura * s.k, y_mm * s.k));
            };
            int numero = 0;
            for (int i = 0; i < notas; ++i) {
                const int na_pagina = i % s.por_pagina;
                if (na_pagina == 0) {
                    if (numero > 0)
                        pdf.newPage();
                    ++numero;
                    for (const Texto& t : s.cabecalho)
                        escreve(t, 0);
                    // The page number right-aligned in its box.
                    const QString n = QString::number(numero);
                    atual = s.fonte_pagina;
                    p.setFont(s.fontes[size_t(atual)]);
                    const QFontMetricsF fm(p.font(), &pdf);
                    p.drawText(QPointF(s.pagina_x - fm.horizontalAdvance(n), s.pagina_y), n);
                    linha(s.altura_cabecalho);
                }
                const double topo = s.altura_cabecalho + na_pagina * s.altura_detalhe;
                for (const Texto& t : s.linhas[size_t(i)])
                    escreve(t, topo * s.k);
                linha(topo + s.altura_detalhe);
            }
        }
        bytes = saida.size();
    }
    st.counters["bytes_pdf"] = double(bytes);
    st.SetItemsProcessed(st.iterations() * notas);
}

// The fastest of the repetitions is the one least disturbed by the other work of the machine.
double menor(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

BENCHMARK(BM_relatorio)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15)->ComputeStatistics("min", menor);
BENCHMARK(BM_qpainter_simples)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(15)->ComputeStatistics("min", menor);

} // namespace

orve::bench::Programa orve::bench::programa()
{
    Programa p;
    p.nome = "bench_relatorio";
    p.aplicacao = Aplicacao::Janelas;
    // The repetitions of the two benchmarks take turns, so that a change in the machine's load
    // weighs on both alike (a flag given on the command line still wins).
    p.intercalar = true;
    p.encerra = [] { g_ambiente.reset(); };
    p.orcamentos = [](const Relator& relator) -> std::vector<Orcamento> {
        const double relatorio = relator.tempo("BM_relatorio", "min");
        const double simples = relator.tempo("BM_qpainter_simples", "min");
        const double relatorio_mediana = relator.tempo("BM_relatorio");
        const double simples_mediana = relator.tempo("BM_qpainter_simples");
        std::printf("\nMedidas (10^4 linhas, tempo real): relatório %.1f ms (mediana %.1f), QPainter simples %.1f ms "
                    "(mediana %.1f)\n",
                    relatorio, relatorio_mediana, simples, simples_mediana);
        return {
            {"relatório / QPainter simples (mediana)", razao(relatorio_mediana, simples_mediana), 0},
            {"relatório / QPainter simples", razao(relatorio, simples), 1.2},
        };
    };
    return p;
}
