#include "relatorio_bandas.h"

#include "dataset.h"
#include "erros.h"
#include "locale_orve.h"
#include "modelo_grade.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

namespace orve {

int linhas_por_pagina(const RelatorioBandas& relatorio)
{
    const double altura_util = relatorio.pagina.paintRect(QPageLayout::Millimeter).height();
    const double livre = altura_util - relatorio.cabecalho.altura;
    if (relatorio.detalhe.altura <= 0)
        return 1;
    // A hair of tolerance, so that a page that fits exactly is not lost to rounding.
    return std::max(1, static_cast<int>((livre + 1e-6) / relatorio.detalhe.altura));
}

namespace {

// Draws one report on one painter: millimetres to device units, band by band.
class Desenhista {
public:
    Desenhista(QPainter& p, const RelatorioBandas& r, double pontos_por_mm, const QDateTime& momento)
        : p_(p), r_(r), k_(pontos_por_mm), momento_(locale_momento(momento))
    {
        const QRectF util = r.pagina.paintRect(QPageLayout::Millimeter);
        largura_ = util.width();
        caneta_ = QPen(Qt::black, 0.25 * k_);
    }

    // The detail's fields, shown as the grids show them.
    void liga_campos(Dataset& dados)
    {
        std::vector<ColunaGrade> colunas;
        for (const ItemBanda& item : r_.detalhe.itens) {
            colunas_.push_back(item.tipo == TipoItemBanda::CampoDados ? static_cast<int>(colunas.size()) : -1);
            if (item.tipo == TipoItemBanda::CampoDados) {
                if (!dados.FindField(item.texto))
                    dados.FieldByName(item.texto); // raises the store's error for a missing field
                ColunaGrade coluna;
                coluna.campo = item.texto;
                coluna.titulo = item.nome;
                colunas.push_back(coluna);
            }
        }
        dados_ = &dados;
        campos_ = std::make_unique<ModeloGrade>(&dados, std::move(colunas));
    }

    // Draws `banda` with its top `topo` mm below the margin; `com_dados` false leaves the
    // field values blank.
    void desenha(const Banda& banda, double topo, int pagina, bool com_dados)
    {
        const QRectF area = mm(0, topo, largura_, banda.altura);
        p_.fillRect(area, Qt::white);
        for (size_t i = 0; i < banda.itens.size(); ++i) {
            const ItemBanda& item = banda.itens[i];
            QString texto;
            switch (item.tipo) {
            case TipoItemBanda::Rotulo:
                texto = item.texto;
                break;
            case TipoItemBanda::DataHoraImpressao:
                texto = momento_;
                break;
            case TipoItemBanda::NumeroPagina:
                texto = QString::number(pagina);
                break;
            case TipoItemBanda::CampoDados:
                if (com_dados && &banda == &r_.detalhe && colunas_.at(i) >= 0)
                    texto = campos_->texto(dados_->RecNo(), colunas_[i]);
                break;
            }
            desenha_item(item, topo, texto);
        }
        if (banda.linha_inferior) {
            p_.setPen(caneta_);
            const double y = (topo + banda.altura) * k_;
            p_.drawLine(QPointF(0, y), QPointF(largura_ * k_, y));
        }
    }

private:
    static QString locale_momento(const QDateTime& m)
    {
        return texto_data(m.date()) + QLatin1Char(' ') + texto_hora(m.time());
    }

    QRectF mm(double x, double y, double w, double h) const { return {x * k_, y * k_, w * k_, h * k_}; }

    void desenha_item(const ItemBanda& item, double topo_banda, const QString& texto)
    {
        if (texto.isEmpty())
            return;
        p_.setFont(item.fonte);
        const QFontMetricsF fm(item.fonte, p_.device());
        const double largura_texto = fm.horizontalAdvance(texto);
        const double y = (topo_banda + item.topo) * k_;
        double x = item.esquerda * k_;
        if (item.alinhamento & Qt::AlignHCenter)
            x = (largura_ * k_ - largura_texto) / 2;
        else if ((item.alinhamento & Qt::AlignRight) && item.largura > 0)
            x = (item.esquerda + item.largura) * k_ - largura_texto;
        // The text boxes are opaque: white under the text.
        p_.fillRect(QRectF(x, y, largura_texto, fm.height()), Qt::white);
        p_.setPen(Qt::black);
        p_.drawText(QPointF(x, y + fm.ascent()), texto);
    }

    QPainter& p_;
    const RelatorioBandas& r_;
    double k_;
    double largura_ = 0;
    QString momento_;
    QPen caneta_;
    Dataset* dados_ = nullptr;
    std::unique_ptr<ModeloGrade> campos_;
    std::vector<int> colunas_; // per detail item: its column in campos_, -1 for no field
};

// Holds the dataset's controls still during the walk and puts its cursor back afterwards.
class CaminhadaContida {
public:
    explicit CaminhadaContida(Dataset& d) : d_(d), controles_(d), posicao_(d.RecNo()) {}
    ~CaminhadaContida()
    {
        try {
            if (d_.Active())
                d_.setRecNo(posicao_);
        } catch (...) {
            // The report is done; a failure to put the cursor back leaves it where it is.
        }
    }
    CaminhadaContida(const CaminhadaContida&) = delete;
    CaminhadaContida& operator=(const CaminhadaContida&) = delete;

private:
    Dataset& d_;
    ControlesDesligados controles_;
    int posicao_;
};

} // namespace

ResultadoImpressao imprime_relatorio(const RelatorioBandas& relatorio, Dataset& dados, QPagedPaintDevice& dispositivo,
                                     const QDateTime& momento, const ProgressoImpressao& progresso)
{
    if (!dispositivo.setPageLayout(relatorio.pagina))
        throw ErroComTexto(QStringLiteral("O papel do relatório não pôde ser definido no dispositivo de impressão."));
    QPainter p;
    if (!p.begin(&dispositivo))
        throw ErroComTexto(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    p.setRenderHint(QPainter::Antialiasing);

    const double k = dispositivo.logicalDpiY() / 25.4;
    Desenhista desenhista(p, relatorio, k, momento);
    desenhista.liga_campos(dados);
    const int por_pagina = linhas_por_pagina(relatorio);
    const double cabecalho = relatorio.cabecalho.altura;
    const double detalhe = relatorio.detalhe.altura;

    ResultadoImpressao r;
    r.paginas = 1;
    desenhista.desenha(relatorio.cabecalho, 0, r.paginas, false);
    int na_pagina = 0;
    {
        CaminhadaContida caminhada(dados);
        for (dados.First(); !dados.Eof(); dados.Next()) {
            if (na_pagina == por_pagina) {
                if (progresso && !progresso(r.paginas))
                    return r;
                dispositivo.newPage();
                ++r.paginas;
                na_pagina = 0;
                desenhista.desenha(relatorio.cabecalho, 0, r.paginas, false);
            }
            desenhista.desenha(relatorio.detalhe, cabecalho + na_pagina * detalhe, r.paginas, true);
            ++na_pagina;
            ++r.linhas;
        }
    }
    if (r.linhas == 0)
        desenhista.desenha(relatorio.detalhe, cabecalho, r.paginas, false);
    p.end();
    if (progresso)
        progresso(r.paginas);
    return r;
}

} // namespace orve
