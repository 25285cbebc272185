#pragma once
// A banded report drawn with QPainter: a page header printed at the top of every page and a
// detail band printed once for every row of a dataset, each band a list of items (fixed
// labels, the printing date and time, the page number, field values) placed in millimetres
// from the band's top left corner. One drawing routine serves every paged device: the
// printer, the print preview and a PDF file.
//
// A field's value is never cut: where it is wider than its column (up to the next item of the
// band, or the right margin), it goes on in further lines inside the column, and that row's
// detail band grows by those lines. A row that would not fit above the bottom margin starts the
// next page. The layout is measured once, in millimetres, the same on every device.
//
// The rows are walked with the dataset's bound controls held still and drawn page by page as
// they are read, so a long report never holds more than the page in hand.
#include <QDateTime>
#include <QFont>
#include <QPageLayout>
#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;

namespace orve {

class Dataset;

enum class TipoItemBanda {
    Rotulo,            // fixed text
    DataHoraImpressao, // the printing moment: short date, a blank, long time
    NumeroPagina,      // the page number alone
    CampoDados,        // a field of the current row, shown as the grids show it
};

struct ItemBanda {
    QString nome;
    TipoItemBanda tipo = TipoItemBanda::Rotulo;
    QString texto;        // the label's text, or the field's name
    double esquerda = 0;  // mm from the band's left edge; ignored when centred on the band
    double topo = 0;      // mm from the band's top edge
    double largura = 0;   // mm; 0 = the box sizes itself to its text
    QFont fonte;
    // Qt::AlignLeft, Qt::AlignRight (within its box) or Qt::AlignHCenter (centred on the band).
    Qt::Alignment alinhamento = Qt::AlignLeft;
};

struct Banda {
    QString nome;
    double altura = 0;          // mm, with one line per item; the band runs the full width
                                // between the margins; a detail band grows by the lines that
                                // a wrapped value adds
    bool linha_inferior = false; // a line along the band's bottom edge
    std::vector<ItemBanda> itens;
};

struct RelatorioBandas {
    QString nome;
    QPageLayout pagina; // paper, orientation, margins
    Banda cabecalho;    // on every page, the first included
    Banda detalhe;      // once per row; printed once, blank, when there are no rows
};

struct ResultadoImpressao {
    int paginas = 0;
    int linhas = 0; // detail lines with data
};

// Called after each finished page with its number; false stops the report there.
using ProgressoImpressao = std::function<bool(int pagina)>;

// Draws `relatorio` over the rows of `dados`, from its first row to its last, on
// `dispositivo`, whose page layout it sets. `momento` is the printing date and time. The
// dataset's controls are held still during the walk, and its current row is restored
// afterwards. Throws ErroComTexto when the device can't be painted on.
ResultadoImpressao imprime_relatorio(const RelatorioBandas& relatorio, Dataset& dados, QPagedPaintDevice& dispositivo,
                                     const QDateTime& momento, const ProgressoImpressao& progresso = {});

// Rows of detail that fit on one page when no value wraps.
int linhas_por_pagina(const RelatorioBandas& relatorio);

// Pages that imprime_relatorio makes of the rows of `dados` as they stand (at least one): the
// rows are walked and measured as the report lays them out, nothing is drawn. The dataset's
// controls are held still and its current row is restored.
int paginas_do_relatorio(const RelatorioBandas& relatorio, Dataset& dados);

} // namespace orve
