/*
 * Shows the records of a Dataset as a read-only table and keeps the grid's current row and the
 * dataset's cursor together. ModeloGrade turns field values into cell text and caches the row
 * count and the current row, which the dataset's signals refresh. LigacaoGrade carries the cursor
 * both ways: linhaAtualAlterada moves the grid's row, and a row picked in the grid goes to
 * setRecNo. A record being inserted appears as one extra row after the stored ones. vincula_grade
 * sets the model before it creates LigacaoGrade, which needs the view's selection model.
 */
#include "modelo_grade.h"

#include "aplicacao_orve.h"
#include "locale_orve.h"
#include "mascara.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace orve {

namespace {

// An empty value skips the mask, so an empty cell shows none of the mask's literals or blanks.
QString pela_mascara(const QString& mascara, const QString& valor)
{
    if (valor.isEmpty() || mascara.isEmpty())
        return valor;
    const Mascara m = Mascara::ler(mascara.toStdString());
    return QString::fromStdString(exibicao_do_valor(m, valor.toStdString()));
}

} // namespace

ModeloGrade::ModeloGrade(Dataset* dataset, std::vector<ColunaGrade> colunas, QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), colunas_(std::move(colunas))
{
    if (dataset_) {
        connect(dataset_, &Dataset::alterado, this, &ModeloGrade::ao_alterar);
        connect(dataset_, &Dataset::estadoAlterado, this, &ModeloGrade::ao_mudar_estado);
        connect(dataset_, &QObject::destroyed, this, &ModeloGrade::recomecar);
    }
    // The caches are filled directly, with no signal; a view linked later reads the starting row
    // through linhaAtual().
    linhas_ = contar_linhas();
    linha_atual_ = linhaAtual();
}

// With 5 records this gives 5 rows, or 6 during an insertion; an absent or closed dataset gives 0.
int ModeloGrade::contar_linhas() const
{
    if (!dataset_ || !dataset_->Active())
        return 0;
    return dataset_->RecordCount() + (dataset_->State() == EstadoDataset::Insercao ? 1 : 0);
}

// Reads the row live from the dataset, zero-based, with -1 for no row. During an insertion the row
// is RecordCount(): with 5 records the stored rows are 0 to 4 and the new one is 5, the extra row
// that contar_linhas adds.
int ModeloGrade::linhaAtual() const
{
    if (!dataset_ || !dataset_->Active())
        return -1;
    if (dataset_->State() == EstadoDataset::Insercao)
        return dataset_->RecordCount();
    return dataset_->IsEmpty() ? -1 : dataset_->RecNo();
}

// The count changes between the begin and end calls because rowCount answers from linhas_. The
// signal goes out even if the row number is the same as before, since a reset makes the view drop
// its current row and LigacaoGrade has to set it again.
void ModeloGrade::recomecar()
{
    beginResetModel();
    linhas_ = contar_linhas();
    endResetModel();
    linha_atual_ = linhaAtual();
    emit linhaAtualAlterada(linha_atual_);
}

// Only a Selecao change recounts the rows. Linha and Cursor work with the cached linhas_, so a
// change in the number of rows has to arrive as Selecao.
void ModeloGrade::ao_alterar(Alteracao tipo, int linha)
{
    switch (tipo) {
    case Alteracao::Selecao:
        recomecar();
        return;
    case Alteracao::Linha:
        if (linha >= 0 && linha < linhas_)
            emit dataChanged(index(linha, 0), index(linha, columnCount() - 1));
        break;
    case Alteracao::Cursor:
        break;
    }
    const int anterior = linha_atual_;
    linha_atual_ = linhaAtual();
    // A Cursor change is announced even when the row number stays the same; a Linha change is
    // announced only if the current row moved with it. Both the old and the new row's headers are
    // redrawn, so that the arrow leaves one and appears on the other.
    if (anterior != linha_atual_ || tipo == Alteracao::Cursor) {
        if (anterior >= 0 && anterior < linhas_)
            emit headerDataChanged(Qt::Vertical, anterior, anterior);
        if (linha_atual_ >= 0 && linha_atual_ < linhas_)
            emit headerDataChanged(Qt::Vertical, linha_atual_, linha_atual_);
        emit linhaAtualAlterada(linha_atual_);
    }
}

void ModeloGrade::ao_mudar_estado()
{
    // The row indicator tells browse, edit and insert apart.
    if (linha_atual_ >= 0 && linha_atual_ < linhas_)
        emit headerDataChanged(Qt::Vertical, linha_atual_, linha_atual_);
}

int ModeloGrade::rowCount(const QModelIndex& pai) const
{
    return pai.isValid() ? 0 : linhas_;
}

int ModeloGrade::columnCount(const QModelIndex& pai) const
{
    return pai.isValid() ? 0 : static_cast<int>(colunas_.size());
}

// Looks the field up by name on each call, ignoring case, so nothing here depends on the order of
// the dataset's fields. Returns -1 when no field has the column's name, and the cell then shows
// empty.
int ModeloGrade::campo_da_coluna(int coluna) const
{
    if (!dataset_ || coluna < 0 || coluna >= columnCount())
        return -1;
    const QString& nome = colunas_[static_cast<size_t>(coluna)].campo;
    for (int i = 0; i < dataset_->FieldCount(); ++i)
        if (dataset_->Fields(i).nome().compare(nome, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString ModeloGrade::texto(int linha, int coluna) const
{
    const int i = campo_da_coluna(coluna);
    if (i < 0 || linha < 0 || linha >= linhas_)
        return {};
    try {
        return texto_do_valor(coluna, dataset_->valorNaLinha(linha, i));
    } catch (...) {
        // A row that can't be read shows empty; painting never fails.
        return {};
    }
}

// The column's own format comes first; FormaExibicao::Campo leaves the choice to the field:
// currency, then date, timestamp or masked text, and otherwise the field's own text.
QString ModeloGrade::texto_do_valor(int coluna, const QVariant& valor) const
{
    const int i = campo_da_coluna(coluna);
    if (i < 0)
        return {};
    {
        const Campo& campo = dataset_->Fields(i);
        const ColunaGrade& col = colunas_[static_cast<size_t>(coluna)];
        const bool vazio = valor.isNull() || (campo.tipo() == TipoCampo::Alfa && valor.toString().isEmpty());
        if (vazio)
            return {};
        switch (col.forma) {
        case FormaExibicao::Texto:
            return campo.texto(valor);
        case FormaExibicao::Mascara:
            return pela_mascara(col.mascara, campo.texto(valor));
        case FormaExibicao::Moeda:
            return texto_moeda(valor.toDouble());
        case FormaExibicao::DataCurta:
            return texto_data(valor.toDate());
        case FormaExibicao::Campo:
            break;
        }
        if (campo.moeda())
            return texto_moeda(valor.toDouble());
        if (campo.tipo() == TipoCampo::Data)
            return texto_data(valor.toDate());
        if (campo.tipo() == TipoCampo::Timestamp)
            return texto_data(valor.toDate()) + QLatin1Char(' ') + texto_hora(valor.toDateTime().time());
        if (campo.tipo() == TipoCampo::Alfa)
            return pela_mascara(campo.EditMask(), valor.toString());
        return campo.texto(valor);
    }
}

QVariant ModeloGrade::data(const QModelIndex& indice, int papel) const
{
    if (!indice.isValid())
        return {};
    switch (papel) {
    case Qt::DisplayRole:
        return texto(indice.row(), indice.column());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(colunas_[static_cast<size_t>(indice.column())].alinhamento | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant ModeloGrade::headerData(int secao, Qt::Orientation orientacao, int papel) const
{
    if (orientacao == Qt::Vertical) {
        // The row indicator: an arrow on the current row, "I" while it is edited, "*" on a
        // new row.
        if (papel != Qt::DisplayRole || !dataset_ || secao != linha_atual_)
            return papel == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        // The row comes from the cache but the state is read live, so a change of state needs just
        // the repaint that ao_mudar_estado asks for.
        switch (dataset_->State()) {
        case EstadoDataset::Edicao:
            return QStringLiteral("I");
        case EstadoDataset::Insercao:
            return QStringLiteral("*");
        default:
            return QString(QChar(0x25B6));
        }
    }
    if (secao < 0 || secao >= columnCount())
        return {};
    const ColunaGrade& col = colunas_[static_cast<size_t>(secao)];
    switch (papel) {
    case Qt::DisplayRole:
        return col.titulo;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(col.alinhamento_titulo | Qt::AlignVCenter);
    default:
        return {};
    }
}

// No cell has the editable flag, so values can't be changed through the grid.
Qt::ItemFlags ModeloGrade::flags(const QModelIndex& indice) const
{
    if (!indice.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

int ModeloGrade::largura(int coluna, const QFontMetrics& metricas) const
{
    if (coluna < 0 || coluna >= columnCount())
        return 0;
    const ColunaGrade& col = colunas_[static_cast<size_t>(coluna)];
    // Zero or more is a width in pixels taken as it is; a negative one asks for the calculation
    // below. With a "0" 7 pixels wide, a text field of 20 characters gets 20 * 7 + 4 = 144, and a
    // date 10 * 7 + 4 = 74.
    if (col.largura >= 0)
        return col.largura;
    // As many digits as the field shows: its width for text, ten for dates and numbers.
    int caracteres = 10;
    const int i = campo_da_coluna(coluna);
    if (i >= 0 && dataset_->Fields(i).tipo() == TipoCampo::Alfa)
        caracteres = dataset_->Fields(i).tamanho();
    return caracteres * metricas.horizontalAdvance(QLatin1Char('0')) + 4;
}

// --- the grid --------------------------------------------------------------------------------

namespace {

// Lines between rows, none between columns.
class DelegadoLinhas : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* pintor, const QStyleOptionViewItem& opcao, const QModelIndex& indice) const override
    {
        // The cell is painted first, so that its background, the selection's included, doesn't
        // cover the line.
        QStyledItemDelegate::paint(pintor, opcao, indice);
        const QWidget* w = opcao.widget;
        const QStyle* estilo = w ? w->style() : nullptr;
        const QColor cor = estilo ? QColor(static_cast<QRgb>(estilo->styleHint(QStyle::SH_Table_GridLineColor, &opcao, w)))
                                  : opcao.palette.color(QPalette::Mid);
        pintor->save();
        pintor->setPen(cor);
        pintor->drawLine(opcao.rect.bottomLeft(), opcao.rect.bottomRight());
        pintor->restore();
    }
};

// Ties a view's current row and the dataset's cursor together.
class LigacaoGrade : public QObject {
public:
    // The grid is the parent and frees this object with itself. The model and the dialogs are held
    // without ownership and must outlive it. The last two calls bring the view up to date with
    // what the model already holds.
    LigacaoGrade(QTableView* grade, ModeloGrade* modelo, Dialogos& dialogos)
        : QObject(grade), grade_(grade), modelo_(modelo), dialogos_(dialogos)
    {
        connect(modelo, &ModeloGrade::linhaAtualAlterada, this, &LigacaoGrade::segue_o_cursor);
        connect(modelo, &QAbstractItemModel::modelReset, this, &LigacaoGrade::ajusta_larguras);
        ligar_selecao();
        ajusta_larguras();
        segue_o_cursor(modelo->linhaAtual());
    }

private:
    void ligar_selecao()
    {
        if (QItemSelectionModel* selecao = grade_->selectionModel())
            connect(selecao, &QItemSelectionModel::currentRowChanged, this, &LigacaoGrade::ao_mudar_linha,
                    Qt::UniqueConnection);
    }

    // Runs again after each model reset, so a width the user dragged lasts until the next one.
    void ajusta_larguras()
    {
        const QFontMetrics metricas = grade_->fontMetrics();
        for (int c = 0; c < modelo_->columnCount(); ++c)
            grade_->setColumnWidth(c, modelo_->largura(c, metricas));
    }

    // The dataset's cursor moved: the grid's current row goes with it, without moving the
    // cursor back.
    void segue_o_cursor(int linha)
    {
        if (!grade_)
            return;
        // setCurrentIndex and clear emit currentRowChanged before they return; the flag makes
        // ao_mudar_linha ignore those changes, which did not come from the user.
        seguindo_ = true;
        QItemSelectionModel* selecao = grade_->selectionModel();
        if (selecao) {
            if (linha < 0) {
                selecao->clear();
            } else {
                // Keeps the column the user was in; with no current cell the column is -1 and
                // becomes 0.
                const QModelIndex indice = modelo_->index(linha, std::max(0, grade_->currentIndex().column()));
                selecao->setCurrentIndex(indice, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                grade_->scrollTo(indice);
            }
        }
        seguindo_ = false;
    }

    // The user moved the grid's current row: the cursor goes there.
    void ao_mudar_linha(const QModelIndex& atual)
    {
        if (seguindo_ || !atual.isValid() || !modelo_->dataset())
            return;
        Dataset* ds = modelo_->dataset();
        const int linha = atual.row();
        executa_tratando(dialogos_, [&] {
            // During an insertion the move is made even if RecNo() already equals the chosen row,
            // because the dataset is on the new record. The extra row itself is no target: with 5
            // records its index 5 is not below RecordCount().
            if (ds->Active() && (linha != ds->RecNo() || ds->State() == EstadoDataset::Insercao)
                && linha < ds->RecordCount())
                ds->setRecNo(linha);
        });
        // When the move failed or went elsewhere, the grid shows the dataset's row again once
        // the view is done with this change.
        if (modelo_->linhaAtual() != linha) {
            QPointer<LigacaoGrade> eu(this);
            // Setting the current row here would nest one change of the selection inside another.
            // The row is read when the timer fires, so it is the dataset's row at that moment.
            QTimer::singleShot(0, this, [eu] {
                if (eu)
                    eu->segue_o_cursor(eu->modelo_->linhaAtual());
            });
        }
    }

    QPointer<QTableView> grade_;
    ModeloGrade* modelo_;
    Dialogos& dialogos_;
    bool seguindo_ = false;
};

} // namespace

// Call it once for each grid, as every call adds another LigacaoGrade.
void vincula_grade(QTableView* grade, ModeloGrade* modelo, Dialogos& dialogos)
{
    grade->setModel(modelo);
    grade->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade->setSelectionMode(QAbstractItemView::SingleSelection);
    grade->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view's own grid would also draw lines between columns; DelegadoLinhas draws the
    // horizontal ones.
    grade->setShowGrid(false);
    grade->setItemDelegate(new DelegadoLinhas(grade));
    grade->setWordWrap(false);
    grade->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grade->horizontalHeader()->setHighlightSections(false);
    QHeaderView* indicador = grade->verticalHeader();
    indicador->setSectionResizeMode(QHeaderView::Fixed);
    // Row height and indicator width come from the grid's font at this moment, so the font has to
    // be set before this call.
    indicador->setDefaultSectionSize(grade->fontMetrics().height() + 4);
    indicador->setFixedWidth(grade->fontMetrics().horizontalAdvance(QChar(0x25B6)) + 8);
    indicador->setHighlightSections(false);
    new LigacaoGrade(grade, modelo, dialogos);
}

} // namespace orve
