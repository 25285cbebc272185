#pragma once
// The grid model: the rows of a Dataset as a table model, one column per column definition.
// Values are read from the dataset as the grid asks for them (the dataset reads them from the
// table in pages), so a grid over any number of rows opens and scrolls at once. The model
// follows the dataset's change signal: a row's values, the current row, the whole selection.
// While a row is being inserted it shows as one more row after the last one.
//
// vincula_grade() sets a QTableView up as the system's grids are (whole rows, no editing,
// lines between rows only, a row indicator) and ties its current row to the dataset's cursor
// both ways.
#include "dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <vector>

class QFontMetrics;
class QTableView;

namespace orve {

class Dialogos;

// How a column shows its field's values.
enum class FormaExibicao {
    Campo,     // as the field shows itself: through its edit mask when it has one (the windows
               // may set it at any time), as currency for a currency field, dates in the
               // locale's short form, anything else as its text
    Texto,     // the field's text (Campo::AsString)
    Mascara,   // through the column's own edit mask
    Moeda,     // the locale's currency format
    DataCurta, // the locale's short date format
};

struct ColunaGrade {
    QString campo;  // field name, matched without regard to case
    QString titulo; // column title
    int largura = -1; // pixels; below 0: the field's default width (its display characters)
    Qt::Alignment alinhamento = Qt::AlignLeft;        // cells
    Qt::Alignment alinhamento_titulo = Qt::AlignLeft; // title
    FormaExibicao forma = FormaExibicao::Campo;
    QString mascara; // for FormaExibicao::Mascara: "pattern;flag;blank"
};

class ModeloGrade : public QAbstractTableModel {
    Q_OBJECT
public:
    ModeloGrade(Dataset* dataset, std::vector<ColunaGrade> colunas, QObject* parent = nullptr);

    Dataset* dataset() const { return dataset_; }
    const std::vector<ColunaGrade>& colunas() const { return colunas_; }

    int rowCount(const QModelIndex& pai = QModelIndex()) const override;
    int columnCount(const QModelIndex& pai = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

    // The text a cell shows (the report prints the same). Empty outside the rows and for a
    // field the dataset does not have. Never throws.
    QString texto(int linha, int coluna) const;
    // The text of `coluna` for `valor`, a value of its field (from any row): as texto shows it.
    QString texto_do_valor(int coluna, const QVariant& valor) const;
    // The row of the dataset's current row: the new row while inserting; -1 when the dataset
    // is closed or empty.
    int linhaAtual() const;
    // Width in pixels of a column, for a grid drawn with these font metrics.
    int largura(int coluna, const QFontMetrics& metricas) const;

signals:
    // The row of the dataset's current row changed, or the rows were read again.
    void linhaAtualAlterada(int linha);

private:
    void ao_alterar(Alteracao tipo, int linha);
    void ao_mudar_estado();
    void recomecar();
    int contar_linhas() const;
    int campo_da_coluna(int coluna) const; // index among the dataset's fields, -1 when absent

    QPointer<Dataset> dataset_;
    std::vector<ColunaGrade> colunas_;
    int linhas_ = 0;         // rows as the views last heard them
    int linha_atual_ = -1;   // current row as the views last heard it
};

// Sets up `grade` to show `modelo`: column widths and alignments, whole-row single selection,
// no editing, horizontal lines only, a row indicator. The grid's current row follows the
// dataset's cursor, and moving the grid's current row (a click, the arrow keys) moves the
// cursor there; a failure of that move (the post of a pending edit) goes to the error box
// through `dialogos` and the grid goes back to the dataset's row. `dialogos` must outlive
// the grid.
void vincula_grade(QTableView* grade, ModeloGrade* modelo, Dialogos& dialogos);

} // namespace orve
