#include "relatorio_bandas.h"

#include "dataset.h"
#include "erros.h"
#include "locale_orve.h"
#include "modelo_grade.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>

#include <array>
#include <unordered_map>
#include <utility>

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

// Room left between a field's value and the next column, in mm.
constexpr double folga_coluna = 0.5;

// Draws one report on one painter: millimetres to device units, band by band.
//
// Each field value is cut to its column: it ends before the next item of its band starts (the
// right margin for the last one), so a long value never runs into its neighbour or off the
// paper. Nothing is painted white under a value: the paper is white and, with every value
// kept in its own column, no item overlaps another, nor the line along the bottom of the row
// above. The font metrics and the width of each character are taken once per report.
class Desenhista {
public:
    Desenhista(QPainter& p, const RelatorioBandas& r, double pontos_por_mm, const QDateTime& momento)
        : p_(p), r_(r), k_(pontos_por_mm), momento_(locale_momento(momento)), locale_(locale_orve()),
          formato_data_(locale_.dateFormat(QLocale::ShortFormat))
    {
        const QRectF util = r.pagina.paintRect(QPageLayout::Millimeter);
        largura_ = util.width();
        caneta_ = QPen(Qt::black, 0.25 * k_);
        p_.setPen(caneta_);
        prepara(r.cabecalho, cabecalho_);
        prepara(r.detalhe, detalhe_);
    }

    // The detail's fields, shown as the grids show them.
    void liga_campos(Dataset& dados)
    {
        std::vector<ColunaGrade> colunas;
        for (const ItemBanda& item : r_.detalhe.itens) {
            colunas_.push_back(item.tipo == TipoItemBanda::CampoDados ? static_cast<int>(colunas.size()) : -1);
            campos_da_linha_.push_back(item.tipo == TipoItemBanda::CampoDados ? &dados.FieldByName(item.texto) : nullptr);
            if (item.tipo == TipoItemBanda::CampoDados) {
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
        std::vector<Medidas>& medidas = &banda == &r_.detalhe ? detalhe_ : cabecalho_;
        const bool da_linha = com_dados && &banda == &r_.detalhe;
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
                if (da_linha && colunas_.at(i) >= 0)
                    texto = texto_do_campo(*campos_da_linha_[i], colunas_[i]);
                break;
            }
            desenha_item(item, medidas[i], topo, texto);
        }
        if (banda.linha_inferior) {
            const double y = (topo + banda.altura) * k_;
            p_.drawLine(QPointF(0, y), QPointF(largura_ * k_, y));
        }
    }

private:
    // What is measured once per item: its font on this device, and for a field the width its
    // column leaves (device units) with the widths of the characters seen so far.
    struct Medidas {
        explicit Medidas(const QFontMetricsF& m) : metricas(m) {}

        QFontMetricsF metricas;
        double limite = -1; // -1: the item is not cut
        std::array<double, 256> latin1{}; // width of each Latin-1 character, 0 = not yet measured
        std::unordered_map<char16_t, double> outros;

        double largura(QChar c)
        {
            const char16_t u = c.unicode();
            if (u < latin1.size()) {
                double& w = latin1[u];
                if (w == 0)
                    w = std::max(metricas.horizontalAdvance(c), 1e-9);
                return w;
            }
            auto it = outros.find(u);
            if (it == outros.end())
                it = outros.emplace(u, metricas.horizontalAdvance(c)).first;
            return it->second;
        }
    };

    void prepara(const Banda& banda, std::vector<Medidas>& medidas)
    {
        medidas.reserve(banda.itens.size());
        for (const ItemBanda& item : banda.itens) {
            Medidas m(QFontMetricsF(item.fonte, p_.device()));
            if (item.tipo == TipoItemBanda::CampoDados && !(item.alinhamento & Qt::AlignHCenter)) {
                // Up to the nearest item of the band that starts further right on the same
                // line, or to the right margin.
                double fim = item.largura > 0 ? std::min(item.esquerda + item.largura, largura_) : largura_;
                for (const ItemBanda& outro : banda.itens)
                    if (&outro != &item && !(outro.alinhamento & Qt::AlignHCenter) && outro.esquerda > item.esquerda &&
                        std::abs(outro.topo - item.topo) < 1e-6)
                        fim = std::min(fim, outro.esquerda - folga_coluna);
                m.limite = std::max(0.0, fim - item.esquerda) * k_;
            }
            medidas.push_back(std::move(m));
        }
    }

    // The longest start of `texto` whose width fits `m.limite`, and its width.
    static std::pair<qsizetype, double> cabe(const QString& texto, Medidas& m)
    {
        double largura = 0;
        for (qsizetype i = 0; i < texto.size(); ++i) {
            const double w = m.largura(texto[i]);
            if (largura + w > m.limite) {
                // Never half a surrogate pair.
                if (i > 0 && texto[i - 1].isHighSurrogate())
                    --i;
                return {i, largura};
            }
            largura += w;
        }
        return {texto.size(), largura};
    }

    // The value of `campo` on the current row as the grids show it, read from the row the walk
    // stands on (the dataset's running read, much cheaper than a look-up by row number); a
    // field with an edit mask is laid out by the grids' own model.
    QString texto_do_campo(const Campo& campo, int coluna) const
    {
        const QVariant valor = campo.AsVariant();
        if (!campo.EditMask().isEmpty())
            return campos_->texto_do_valor(coluna, valor);
        if (valor.isNull())
            return {};
        if (campo.moeda())
            return locale_.toCurrencyString(valor.toDouble());
        switch (campo.tipo()) {
        case TipoCampo::Data:
            return locale_.toString(valor.toDate(), formato_data_);
        case TipoCampo::Timestamp:
            return texto_data(valor.toDate()) + QLatin1Char(' ') + texto_hora(valor.toDateTime().time());
        default:
            return campo.texto(valor);
        }
    }

    static QString locale_momento(const QDateTime& m)
    {
        return texto_data(m.date()) + QLatin1Char(' ') + texto_hora(m.time());
    }

    void desenha_item(const ItemBanda& item, Medidas& m, double topo_banda, QString texto)
    {
        if (texto.isEmpty())
            return;
        if (!fonte_definida_ || !(fonte_ == item.fonte)) {
            fonte_definida_ = true;
            fonte_ = item.fonte;
            p_.setFont(fonte_);
        }
        const double y = (topo_banda + item.topo) * k_;
        double x = item.esquerda * k_;
        if (m.limite >= 0) {
            const auto [cabem, largura] = cabe(texto, m);
            if (cabem < texto.size())
                texto.truncate(cabem);
            if ((item.alinhamento & Qt::AlignRight) && item.largura > 0)
                x = (item.esquerda + item.largura) * k_ - largura;
        } else if (item.alinhamento & Qt::AlignHCenter) {
            x = (largura_ * k_ - m.metricas.horizontalAdvance(texto)) / 2;
        } else if ((item.alinhamento & Qt::AlignRight) && item.largura > 0) {
            x = (item.esquerda + item.largura) * k_ - m.metricas.horizontalAdvance(texto);
        }
        if (!texto.isEmpty())
            p_.drawText(QPointF(x, y + m.metricas.ascent()), texto);
    }

    QPainter& p_;
    const RelatorioBandas& r_;
    double k_;
    double largura_ = 0;
    QString momento_;
    // The program's locale and its short date format, taken once for the report: currency and
    // dates as texto_moeda and texto_data give them.
    QLocale locale_;
    QString formato_data_;
    QPen caneta_;
    QFont fonte_; // the painter's font, set only when an item asks for another
    bool fonte_definida_ = false;
    std::vector<Medidas> cabecalho_;
    std::vector<Medidas> detalhe_;
    Dataset* dados_ = nullptr;
    std::unique_ptr<ModeloGrade> campos_;
    std::vector<const Campo*> campos_da_linha_; // per detail item: its field, null for no field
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
