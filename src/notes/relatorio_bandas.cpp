#include "relatorio_bandas.h"

#include "dataset.h"
#include "erros.h"
#include "locale_orve.h"
#include "modelo_grade.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>

#include <array>
#include <cmath>
#include <memory>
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

// The resolution the report is measured at, whatever device draws it: the lines a value
// wraps into and the rows a page takes are the same on the printer, the preview and a PDF.
constexpr double dpi_medida = 1200;
constexpr double pontos_medida_por_mm = dpi_medida / 25.4;

// A device that only measures, at dpi_medida.
QImage dispositivo_de_medida()
{
    QImage imagem(1, 1, QImage::Format_Mono);
    const int pontos_por_metro = static_cast<int>(std::lround(dpi_medida / 0.0254));
    imagem.setDotsPerMeterX(pontos_por_metro);
    imagem.setDotsPerMeterY(pontos_por_metro);
    return imagem;
}

// One row of the detail as it is printed: the lines of each item's text and the band's height.
struct LinhaDetalhe {
    std::vector<QStringList> textos; // per detail item; empty for an item left blank
    double altura = 0;               // mm
};

// The report measured in millimetres: every item's font, the room a field's column leaves, and
// for a row of the dataset the lines each value takes. Widths of characters are taken once per
// report.
class Diagramacao {
public:
    Diagramacao(const RelatorioBandas& r, const QDateTime& momento)
        : r_(r), medida_(dispositivo_de_medida()), momento_(locale_momento(momento)), locale_(locale_orve()),
          formato_data_(locale_.dateFormat(QLocale::ShortFormat)),
          largura_(r.pagina.paintRect(QPageLayout::Millimeter).width())
    {
        prepara(r.cabecalho, cabecalho_);
        prepara(r.detalhe, detalhe_);
    }

    // What is measured once per item: its font, and for a field the width its column leaves
    // with the widths of the characters seen so far (all in mm).
    struct Medidas {
        explicit Medidas(const QFontMetricsF& m)
            : metricas(m), ascendente(m.ascent() / pontos_medida_por_mm),
              entrelinha(m.lineSpacing() / pontos_medida_por_mm)
        {
        }

        QFontMetricsF metricas;
        double ascendente; // mm from the top of a line to its baseline
        double entrelinha; // mm from one line to the next
        double limite = -1; // mm; -1: the item is not wrapped
        std::array<double, 256> latin1{}; // width of each Latin-1 character, 0 = not yet measured
        std::unordered_map<char16_t, double> outros;

        double largura(QChar c)
        {
            const char16_t u = c.unicode();
            if (u < latin1.size()) {
                double& w = latin1[u];
                if (w == 0)
                    w = std::max(metricas.horizontalAdvance(c) / pontos_medida_por_mm, 1e-9);
                return w;
            }
            auto it = outros.find(u);
            if (it == outros.end())
                it = outros.emplace(u, metricas.horizontalAdvance(c) / pontos_medida_por_mm).first;
            return it->second;
        }

        double largura(QStringView texto)
        {
            double soma = 0;
            for (const QChar c : texto)
                soma += largura(c);
            return soma;
        }
    };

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
        campos_ = std::make_unique<ModeloGrade>(&dados, std::move(colunas));
    }

    // The row the dataset stands on, or with `com_dados` false the band with its fields blank;
    // the labels of the band as they are.
    LinhaDetalhe linha(bool com_dados)
    {
        LinhaDetalhe l;
        l.textos.resize(r_.detalhe.itens.size());
        l.altura = r_.detalhe.altura;
        for (size_t i = 0; i < r_.detalhe.itens.size(); ++i) {
            const ItemBanda& item = r_.detalhe.itens[i];
            QString texto;
            if (item.tipo != TipoItemBanda::CampoDados)
                texto = texto_fixo(item, 1);
            else if (com_dados && colunas_.at(i) >= 0)
                texto = texto_do_campo(*campos_da_linha_[i], colunas_[i]);
            if (texto.isEmpty())
                continue;
            Medidas& m = detalhe_[i];
            if (m.limite < 0)
                l.textos[i] << texto;
            else
                quebra(texto, m, l.textos[i]);
            // The band grows by the lines a wrapped value adds below its first one.
            l.altura = std::max(l.altura, r_.detalhe.altura + (l.textos[i].size() - 1) * m.entrelinha);
        }
        return l;
    }

    // A text of the header or a label, on page `pagina`.
    QString texto_fixo(const ItemBanda& item, int pagina) const
    {
        switch (item.tipo) {
        case TipoItemBanda::Rotulo:
            return item.texto;
        case TipoItemBanda::DataHoraImpressao:
            return momento_;
        case TipoItemBanda::NumeroPagina:
            return QString::number(pagina);
        case TipoItemBanda::CampoDados:
            break;
        }
        return {};
    }

    std::vector<Medidas>& medidas(const Banda& banda) { return &banda == &r_.detalhe ? detalhe_ : cabecalho_; }
    double largura() const { return largura_; }
    double altura_util() const { return r_.pagina.paintRect(QPageLayout::Millimeter).height(); }

private:
    void prepara(const Banda& banda, std::vector<Medidas>& medidas)
    {
        medidas.reserve(banda.itens.size());
        for (const ItemBanda& item : banda.itens) {
            Medidas m(QFontMetricsF(item.fonte, &medida_));
            if (item.tipo == TipoItemBanda::CampoDados && !(item.alinhamento & Qt::AlignHCenter)) {
                // Up to the nearest item of the band that starts further right on the same
                // line, or to the right margin.
                double fim = item.largura > 0 ? std::min(item.esquerda + item.largura, largura_) : largura_;
                for (const ItemBanda& outro : banda.itens)
                    if (&outro != &item && !(outro.alinhamento & Qt::AlignHCenter) && outro.esquerda > item.esquerda &&
                        std::abs(outro.topo - item.topo) < 1e-6)
                        fim = std::min(fim, outro.esquerda - folga_coluna);
                m.limite = std::max(0.0, fim - item.esquerda);
            }
            medidas.push_back(std::move(m));
        }
    }

    // `texto` in lines no wider than `m.limite`, each as long as fits; a line that ends inside
    // a word breaks after the last blank before it, when the line has one. Every character
    // stays, in its order: the lines joined give the text back. A line holds at least one
    // character (a surrogate pair whole), however narrow the column.
    static void quebra(const QString& texto, Medidas& m, QStringList& linhas)
    {
        qsizetype inicio = 0;
        while (inicio < texto.size()) {
            double largura = 0;
            qsizetype fim = inicio;
            qsizetype depois_do_branco = -1;
            while (fim < texto.size()) {
                const double w = m.largura(texto[fim]);
                if (largura + w > m.limite + 1e-9 && fim > inicio)
                    break;
                largura += w;
                ++fim;
                if (texto[fim - 1] == QLatin1Char(' ') && fim < texto.size())
                    depois_do_branco = fim;
            }
            if (fim < texto.size()) {
                // Never half a surrogate pair.
                if (texto[fim].isLowSurrogate())
                    fim = fim - 1 > inicio ? fim - 1 : fim + 1;
                else if (depois_do_branco > inicio && depois_do_branco < fim)
                    fim = depois_do_branco;
            }
            linhas << texto.mid(inicio, fim - inicio);
            inicio = fim;
        }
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

    const RelatorioBandas& r_;
    QImage medida_;
    QString momento_;
    // The program's locale and its short date format, taken once for the report: currency and
    // dates as texto_moeda and texto_data give them.
    QLocale locale_;
    QString formato_data_;
    double largura_ = 0;
    std::vector<Medidas> cabecalho_;
    std::vector<Medidas> detalhe_;
    std::unique_ptr<ModeloGrade> campos_;
    std::vector<const Campo*> campos_da_linha_; // per detail item: its field, null for no field
    std::vector<int> colunas_; // per detail item: its column in campos_, -1 for no field
};

// Draws the measured report on one painter: millimetres to device units, band by band.
// Nothing is painted white under a value: the paper is white and, with every value kept in its
// own column and every band as tall as its lines, no item overlaps another, nor the line along
// the bottom of the band above.
class Desenhista {
public:
    Desenhista(QPainter& p, Diagramacao& d, double pontos_por_mm) : p_(p), d_(d), k_(pontos_por_mm)
    {
        p_.setPen(QPen(Qt::black, 0.25 * k_));
    }

    // The page header, its top at the margin.
    void cabecalho(const Banda& banda, int pagina)
    {
        std::vector<Diagramacao::Medidas>& medidas = d_.medidas(banda);
        for (size_t i = 0; i < banda.itens.size(); ++i) {
            const ItemBanda& item = banda.itens[i];
            const QString texto = d_.texto_fixo(item, pagina);
            if (!texto.isEmpty())
                desenha_linha(item, medidas[i], item.topo, texto);
        }
        linha_inferior(banda, 0, banda.altura);
    }

    // A detail row with its top `topo` mm below the margin.
    void detalhe(const Banda& banda, const LinhaDetalhe& linha, double topo)
    {
        std::vector<Diagramacao::Medidas>& medidas = d_.medidas(banda);
        for (size_t i = 0; i < banda.itens.size(); ++i) {
            const ItemBanda& item = banda.itens[i];
            double y = topo + item.topo;
            for (const QString& texto : linha.textos[i]) {
                desenha_linha(item, medidas[i], y, texto);
                y += medidas[i].entrelinha;
            }
        }
        linha_inferior(banda, topo, linha.altura);
    }

private:
    void linha_inferior(const Banda& banda, double topo, double altura)
    {
        if (!banda.linha_inferior)
            return;
        const double y = (topo + altura) * k_;
        p_.drawLine(QPointF(0, y), QPointF(d_.largura() * k_, y));
    }

    // One line of an item's text, its top `topo` mm below the margin.
    void desenha_linha(const ItemBanda& item, Diagramacao::Medidas& m, double topo, const QString& texto)
    {
        if (texto.isEmpty())
            return;
        if (!fonte_definida_ || !(fonte_ == item.fonte)) {
            fonte_definida_ = true;
            fonte_ = item.fonte;
            p_.setFont(fonte_);
        }
        double x = item.esquerda;
        if (item.alinhamento & Qt::AlignHCenter)
            x = (d_.largura() - m.largura(texto)) / 2;
        else if ((item.alinhamento & Qt::AlignRight) && item.largura > 0)
            x = item.esquerda + item.largura - m.largura(texto);
        p_.drawText(QPointF(x * k_, (topo + m.ascendente) * k_), texto);
    }

    QPainter& p_;
    Diagramacao& d_;
    double k_;
    QFont fonte_; // the painter's font, set only when an item asks for another
    bool fonte_definida_ = false;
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

// Whether a row `altura` mm tall, its top `topo` mm below the margin, fits above the bottom
// margin (with a hair of tolerance, so that a page that fits exactly is not lost to rounding).
bool cabe_na_pagina(double topo, double altura, double altura_util)
{
    return topo + altura <= altura_util + 1e-6;
}

} // namespace

int paginas_do_relatorio(const RelatorioBandas& relatorio, Dataset& dados)
{
    Diagramacao diagramacao(relatorio, QDateTime());
    diagramacao.liga_campos(dados);
    const double altura_util = diagramacao.altura_util();
    int paginas = 1;
    int na_pagina = 0;
    double topo = relatorio.cabecalho.altura;
    CaminhadaContida caminhada(dados);
    for (dados.First(); !dados.Eof(); dados.Next()) {
        const double altura = diagramacao.linha(true).altura;
        if (na_pagina > 0 && !cabe_na_pagina(topo, altura, altura_util)) {
            ++paginas;
            na_pagina = 0;
            topo = relatorio.cabecalho.altura;
        }
        topo += altura;
        ++na_pagina;
    }
    return paginas;
}

ResultadoImpressao imprime_relatorio(const RelatorioBandas& relatorio, Dataset& dados, QPagedPaintDevice& dispositivo,
                                     const QDateTime& momento, const ProgressoImpressao& progresso)
{
    if (!dispositivo.setPageLayout(relatorio.pagina))
        throw ErroComTexto(QStringLiteral("O papel do relatório não pôde ser definido no dispositivo de impressão."));
    QPainter p;
    if (!p.begin(&dispositivo))
        throw ErroComTexto(QStringLiteral("Não foi possível iniciar a impressão do relatório."));
    p.setRenderHint(QPainter::Antialiasing);

    Diagramacao diagramacao(relatorio, momento);
    diagramacao.liga_campos(dados);
    Desenhista desenhista(p, diagramacao, dispositivo.logicalDpiY() / 25.4);
    const double altura_util = diagramacao.altura_util();

    ResultadoImpressao r;
    r.paginas = 1;
    desenhista.cabecalho(relatorio.cabecalho, r.paginas);
    int na_pagina = 0;
    double topo = relatorio.cabecalho.altura;
    {
        CaminhadaContida caminhada(dados);
        for (dados.First(); !dados.Eof(); dados.Next()) {
            const LinhaDetalhe linha = diagramacao.linha(true);
            // A row never splits: one that does not fit above the bottom margin starts the next
            // page (a page takes at least one row).
            if (na_pagina > 0 && !cabe_na_pagina(topo, linha.altura, altura_util)) {
                if (progresso && !progresso(r.paginas))
                    return r;
                dispositivo.newPage();
                ++r.paginas;
                na_pagina = 0;
                topo = relatorio.cabecalho.altura;
                desenhista.cabecalho(relatorio.cabecalho, r.paginas);
            }
            desenhista.detalhe(relatorio.detalhe, linha, topo);
            topo += linha.altura;
            ++na_pagina;
            ++r.linhas;
        }
    }
    if (r.linhas == 0)
        desenhista.detalhe(relatorio.detalhe, diagramacao.linha(false), topo);
    p.end();
    if (progresso)
        progresso(r.paginas);
    return r;
}

} // namespace orve
