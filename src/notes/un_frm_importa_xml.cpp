/*
 * Reads a batch of invoice files on a second thread, shows them as editable grid rows and saves
 * the ready ones for the open month. The thread puts parsed notes in a mutex-guarded queue; a
 * timer on the window's thread drains it in short slices into the ImportacaoNotas object, and the
 * model then announces the new rows to the grid. Corrections go from the cells through the model
 * back into that same object, which btb_gravarClick finally asks to save. The timer also marks the
 * reading state: stopping it ends the reading, and the thread must be joined before the window
 * goes.
 */
#include "un_frm_importa_xml.h"

#include "aplicacao_orve.h"
#include "confere_nota.h"
#include "dialogos.h"
#include "edit_mascara.h"
#include "janela_principal.h"
#include "montagem_janela.h"
#include "sessao.h"
#include "textos_janela.h"
#include "un_dm_dados.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QProgressBar>
#include <QShortcut>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

namespace orve {

// The QPointer turns null by itself when the window is destroyed, which is how abre_importacao_xml
// knows whether a review is already open.
QPointer<Tfrm_importa_xml> frm_importa_xml;

namespace {

// The reading gives the event loop back at least this often, so the window answers the
// clerk (the cancel button above all) while a large batch is read.
constexpr qint64 fatia_ms = 25;

const QString formato_data = QStringLiteral("dd/MM/yyyy");

// The length is passed along with the pointer because the mask is a view, whose characters need
// not end in a zero.
QString mascara_de_data()
{
    return QString::fromLatin1(mascara_data.data(), qsizetype(mascara_data.size()));
}

// Takes the month as MMYYYY: "032024" becomes "03/2024". The second mid asks for up to six
// characters and gets the four that remain; an empty month gives just "/".
QString mes_mostrado(const QString& mes)
{
    return mes.mid(0, 2) + QLatin1Char('/') + mes.mid(2, 6);
}

// The date cells of the grid are typed as the entry window's dates: through the date mask.
class DelegadoData final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* pai, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* edit = new EditMascara(mascara_de_data(), pai);
        edit->setFrame(false);
        return edit;
    }
    // Loads the EditRole value, so for the process date the editor starts from the row's own date
    // and not from the batch date the cell may be displaying. The cast relies on createEditor
    // above being the source of these editors.
    void setEditorData(QWidget* editor, const QModelIndex& indice) const override
    {
        static_cast<EditMascara*>(editor)->define_texto_mascara(indice.data(Qt::EditRole).toString());
    }
    // Hands over the text with its mask characters. The model decides whether to take it: a
    // refused note date makes setData return false and the cell keeps its old value.
    void setModelData(QWidget* editor, QAbstractItemModel* modelo, const QModelIndex& indice) const override
    {
        modelo->setData(indice, static_cast<EditMascara*>(editor)->texto_mascara(), Qt::EditRole);
    }
};

} // namespace

// What the reading thread hands over to the window's thread: the notes read, in the order of
// the files, and how the reading ended.
struct Tfrm_importa_xml::FilaLeitura {
    // Guards notas, falha and terminou, which both threads touch. Hold it just for the hand-over,
    // not while a file is read, or the window's thread would wait on the disk.
    std::mutex trava;
    std::deque<NotaXml> notas;
    std::exception_ptr falha; // what stopped the thread, rethrown on the window's thread
    bool terminou = false;
    // Set by the window's thread and polled by the reader between two files without the lock,
    // hence atomic. A file already being read is finished first.
    std::atomic<bool> parar{false};
};

// --- the grid's model -------------------------------------------------------------------------

ModeloImportacao::ModeloImportacao(ImportacaoNotas& importacao, QObject* parent)
    : QAbstractTableModel(parent), importacao_(importacao)
{
}

// Counts the rows announced to the view, not those held by the import: during a slice the import
// grows before mostra_novas has told the view. A valid parent gives 0 because table cells have no
// children.
int ModeloImportacao::rowCount(const QModelIndex& pai) const
{
    return pai.isValid() ? 0 : mostradas_;
}

int ModeloImportacao::columnCount(const QModelIndex& pai) const
{
    return pai.isValid() ? 0 : Colunas;
}

QVariant ModeloImportacao::data(const QModelIndex& indice, int papel) const
{
    if (!indice.isValid() || indice.row() >= mostradas_)
        return {};
    const LinhaImportacao& l = importacao_.linhas().at(static_cast<size_t>(indice.row()));
    const NotaXml& n = l.nota;
    // An empty QVariant draws no box at all, so the box appears just on rows whose registration is
    // invalid.
    if (papel == Qt::CheckStateRole && indice.column() == AceitaInscricao)
        return l.estado == EstadoImportacao::InscricaoInvalida ? QVariant(l.aceita_inscricao ? Qt::Checked : Qt::Unchecked)
                                                                : QVariant();
    // The enum order matters here: the comparison covers Arquivo and Situacao, the first two
    // columns.
    if (papel == Qt::ToolTipRole && indice.column() <= Situacao)
        return n.arquivo + QLatin1Char('\n') + ImportacaoNotas::texto_estado(l);
    if (papel != Qt::DisplayRole && papel != Qt::EditRole)
        return {};
    switch (indice.column()) {
    case Arquivo:
        // Keeps what follows the last slash: "lote/marco/n1.xml" shows as "n1.xml". The tooltip
        // gives the full path.
        return n.arquivo.section(QLatin1Char('/'), -1);
    case Situacao:
        return ImportacaoNotas::texto_estado(l);
    case Cnpj:
        return n.cnpj;
    case Inscricao:
        return n.inscricao;
    case AceitaInscricao:
        return {};
    case Numero:
        return n.numero;
    case Data:
        // A file that could not be read leaves date and value blank, so a default such as 0.00 is
        // not taken for something found in the file.
        return n.lida ? n.data.toString(formato_data) : QString();
    case Valor:
        return n.lida ? QLocale().toString(n.valor, 'f', 2) : QString();
    case Processo:
        // Display falls back to the batch's number when the row has none of its own, while
        // EditRole returns the row's own value even if empty. Opening the editor therefore does
        // not copy the batch value into the row. The process date below works the same way.
        return papel == Qt::EditRole || !l.processo.isEmpty() ? l.processo : importacao_.processo_do_lote();
    case DataProcesso:
        return papel == Qt::EditRole || !l.data_processo.isEmpty() ? l.data_processo : importacao_.data_processo_do_lote();
    case Emitente:
        return n.nome;
    default:
        return {};
    }
}

QVariant ModeloImportacao::headerData(int secao, Qt::Orientation orientacao, int papel) const
{
    if (orientacao != Qt::Horizontal || papel != Qt::DisplayRole)
        return QAbstractTableModel::headerData(secao, orientacao, papel);
    // The titles stand in the order of the Coluna enum; a column added or moved there must be
    // added or moved here too. value() yields an empty title for a section outside the list.
    static const QStringList titulos{QStringLiteral("Arquivo"),       QStringLiteral("Situação"),
                                     QStringLiteral("CNPJ"),          QStringLiteral("Insc. Estadual"),
                                     QStringLiteral("Aceitar I.E."),  QStringLiteral("Nº. Nota F."),
                                     QStringLiteral("Data Nota F."),  QStringLiteral("Valor Nota F."),
                                     QStringLiteral("Nº. Processo"),  QStringLiteral("Data Processo"),
                                     QStringLiteral("Emitente")};
    return titulos.value(secao);
}

Qt::ItemFlags ModeloImportacao::flags(const QModelIndex& indice) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(indice);
    if (!indice.isValid() || indice.row() >= mostradas_)
        return f;
    const LinhaImportacao& l = importacao_.linhas().at(static_cast<size_t>(indice.row()));
    // Unread files and rows already stored keep the plain flags. Since setData asks flags() first,
    // this one test also blocks changes to them made from code.
    if (!l.nota.lida || l.estado == EstadoImportacao::Gravada)
        return f;
    switch (indice.column()) {
    case Inscricao:
    case Data:
    case Processo:
    case DataProcesso:
        return f | Qt::ItemIsEditable;
    case AceitaInscricao:
        return l.estado == EstadoImportacao::InscricaoInvalida ? f | Qt::ItemIsUserCheckable : f;
    default:
        return f;
    }
}

bool ModeloImportacao::setData(const QModelIndex& indice, const QVariant& valor, int papel)
{
    // Also turns away an invalid index or a row not yet announced, because flags() gives those
    // neither of the two flags. The at() below thus gets an existing row.
    if (!(flags(indice) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    const int r = indice.row();
    const LinhaImportacao& l = importacao_.linhas().at(static_cast<size_t>(r));
    if (indice.column() == AceitaInscricao && papel == Qt::CheckStateRole)
        importacao_.aceita_inscricao(r, valor.toInt() == Qt::Checked);
    else if (papel != Qt::EditRole)
        return false;
    else if (indice.column() == Inscricao)
        importacao_.altera_inscricao(r, apara(valor.toString()).left(28));
    else if (indice.column() == Data && !importacao_.altera_data_nota(r, valor.toString())) {
        // The model has no access to dialogs, so it reports the refusal by signal and the window
        // shows it. Returning here skips dataChanged, as nothing in the row changed.
        emit entradaRecusada(QStringLiteral("Campo %1 com data inválida: \"%2\"")
                                 .arg(nome_campo_nota(6), apara(valor.toString())));
        return false;
    }
    else if (indice.column() == Processo)
        importacao_.altera_processo(r, apara(valor.toString()).left(24), l.data_processo);
    else if (indice.column() == DataProcesso)
        importacao_.altera_processo(r, l.processo, apara(valor.toString()));
    // The whole row is announced, not just the edited cell, because the state text, the tooltip
    // and the acceptance box are drawn from the same row. The window also recounts its summary on
    // this signal.
    emit dataChanged(index(r, 0), index(r, Colunas - 1));
    return true;
}

void ModeloImportacao::mostra_novas()
{
    const int lidas = importacao_.lidos();
    if (lidas <= mostradas_)
        return;
    // Both ends are inclusive: with 40 rows shown and 55 read, rows 40 to 54 are inserted. The
    // count must change between the begin and end calls, as the view asks for rowCount right
    // after.
    beginInsertRows({}, mostradas_, lidas - 1);
    mostradas_ = lidas;
    endInsertRows();
}

// A reset drops the grid's selection, its current cell and any open editor, and invalidates
// indexes taken earlier. Use it for changes that may touch many rows; dataChanged serves for one.
void ModeloImportacao::tudo_mudou()
{
    beginResetModel();
    mostradas_ = importacao_.lidos();
    endResetModel();
}

// --- the window -------------------------------------------------------------------------------

Tfrm_importa_xml* abre_importacao_xml(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
{
    if (frm_importa_xml)
        return principal.abre_janela(frm_importa_xml, [] { return static_cast<Tfrm_importa_xml*>(nullptr); });
    // The month is checked before the file dialog, so the clerk does not choose files that could
    // not be stored anywhere.
    Dataset& referencias = *dm.qry_referencias;
    referencias.Refresh();
    if (referencias.IsEmpty()) {
        principal.dialogos().mensagem(
            QStringLiteral("Não há mês de referência aberto: abra o mês em \"Incluir Notas\" antes de importar as notas."),
            principal.janela());
        return nullptr;
    }
    const QStringList escolhidos = principal.dialogos().arquivos_ou_pasta(
        QStringLiteral("Importar XML de Notas"), QStringLiteral("Notas fiscais eletrônicas (*.xml *.XML);;Todos os arquivos (*)"),
        principal.janela());
    if (escolhidos.isEmpty())
        return nullptr;
    return principal.abre_janela(frm_importa_xml,
                                 [&] { return new Tfrm_importa_xml(principal, dm, sessao, escolhidos); });
}

Tfrm_importa_xml::Tfrm_importa_xml(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao, const QStringList& arquivos)
    : QMdiSubWindow(nullptr), principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_importa_xml"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Importar XML de Notas"));
    principal_.desabilita_menu();

    Dataset& referencias = *dm_.qry_referencias;
    // Read again although abre_importacao_xml has just checked it, since the file dialog stood
    // open in between. The result goes into the shared session, and the import is created for that
    // month.
    referencias.Refresh();
    sessao_.mes_referencia = referencias.IsEmpty() ? QString() : referencias.FieldByName(u"ref_mesreferencia").AsString();
    importacao_ = std::make_unique<ImportacaoNotas>(dm_, sessao_.mes_referencia, sessao_.cnpj_unidade);

    // No fixed layout: the window grows with its frame, and the grid takes the room.
    auto* conteudo = new PainelJanela;
    conteudo->setFont(fonte_formulario());
    setWidget(conteudo);
    auto* externo = new QVBoxLayout(conteudo);
    externo->setContentsMargins(0, 0, 0, 0);
    GroupBox1 = new QGroupBox(QStringLiteral("Notas Lidas para o Mês %1").arg(mes_mostrado(sessao_.mes_referencia)), conteudo);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(fonte_verdana());
    externo->addWidget(GroupBox1);
    auto* coluna = new QVBoxLayout(GroupBox1);

    auto* processo = new QGridLayout;
    processo->setVerticalSpacing(2);
    Label1 = rotulo_em(GroupBox1, QStringLiteral("Número do &Processo (para o lote)"), QPoint(), "Label1");
    edt_processo = new QLineEdit(GroupBox1);
    edt_processo->setObjectName(QStringLiteral("edt_processo"));
    edt_processo->setFixedWidth(200);
    edt_processo->setMaxLength(24);
    Label1->setBuddy(edt_processo);
    Label2 = rotulo_em(GroupBox1, QStringLiteral("&Data do Processo"), QPoint(), "Label2");
    edt_dtprocesso = new EditMascara(mascara_de_data(), GroupBox1);
    edt_dtprocesso->setObjectName(QStringLiteral("edt_dtprocesso"));
    edt_dtprocesso->setFixedWidth(110);
    edt_dtprocesso->setCursorPosition(0);
    Label2->setBuddy(edt_dtprocesso);
    processo->addWidget(Label1, 0, 0);
    processo->addWidget(edt_processo, 1, 0);
    processo->addWidget(Label2, 0, 1);
    processo->addWidget(edt_dtprocesso, 1, 1);
    processo->setColumnStretch(2, 1);
    coluna->addLayout(processo);

    grade_notas = new QTableView(GroupBox1);
    grade_notas->setObjectName(QStringLiteral("grade_notas"));
    lista_em_ordem_de_tabulacao(grade_notas, QStringLiteral("Notas Lidas"));
    grade_notas->setSelectionBehavior(QAbstractItemView::SelectRows);
    grade_notas->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                 | QAbstractItemView::AnyKeyPressed);
    grade_notas->setMinimumSize(600, 200);
    // The model keeps a reference to the import, so importacao_ has to be created before this
    // point.
    modelo = new ModeloImportacao(*importacao_, this);
    grade_notas->setModel(modelo);
    grade_notas->setWordWrap(false);
    grade_notas->setColumnWidth(ModeloImportacao::Situacao, 190);
    // One delegate serves both date columns. The view does not take ownership of column delegates,
    // so the parent given here is what frees it.
    auto* delegado_data = new DelegadoData(grade_notas);
    grade_notas->setItemDelegateForColumn(ModeloImportacao::Data, delegado_data);
    grade_notas->setItemDelegateForColumn(ModeloImportacao::DataProcesso, delegado_data);
    coluna->addWidget(grade_notas, 1);

    auto* progresso = new QHBoxLayout;
    barra_progresso = new QProgressBar(GroupBox1);
    barra_progresso->setObjectName(QStringLiteral("barra_progresso"));
    btb_cancelar_leitura = botao_em(GroupBox1, "btb_cancelar_leitura", QStringLiteral("Parar a &Leitura"), QIcon(),
                                    QRect(0, 0, 210, 25), Qt::StrongFocus);
    // The rectangle given to botao_em does not bind the layout, which sets the geometry itself;
    // the minimum size keeps the button from shrinking.
    btb_cancelar_leitura->setMinimumSize(210, 25);
    progresso->addWidget(barra_progresso, 1);
    progresso->addWidget(btb_cancelar_leitura);
    coluna->addLayout(progresso);

    auto* fim = new QHBoxLayout;
    lbl_resumo = rotulo_em(GroupBox1, QString(), QPoint(), "lbl_resumo");
    btb_gravar = botao_em(GroupBox1, "btb_gravar", QStringLiteral("&Gravar Notas"), QIcon(), QRect(0, 0, 110, 25),
                          Qt::StrongFocus);
    btb_sair = botao_em(GroupBox1, "btb_sair", QStringLiteral("&Sair"), QIcon(), QRect(0, 0, 110, 25), Qt::StrongFocus);
    btb_gravar->setMinimumSize(110, 25);
    btb_sair->setMinimumSize(110, 25);
    fim->addWidget(lbl_resumo, 1);
    fim->addWidget(btb_gravar);
    fim->addWidget(btb_sair);
    coluna->addLayout(fim);

    using J = Tfrm_importa_xml;
    Dialogos& dialogos = principal_.dialogos();
    conecta_tratando(btb_gravar, &QPushButton::clicked, this, dialogos, &J::btb_gravarClick);
    conecta_tratando(btb_sair, &QPushButton::clicked, this, dialogos, &J::btb_sairClick);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    conecta_tratando(escape, &QShortcut::activated, this, dialogos, &J::sai_com_escape);
    conecta_tratando(btb_cancelar_leitura, &QPushButton::clicked, this, dialogos, &J::btb_cancelar_leituraClick);
    // Runs at each keystroke in either batch field and sends both. The grid is reset because each
    // row without a process of its own displays these values.
    const auto lote = [this] {
        importacao_->define_processo_do_lote(edt_processo->text(), edt_dtprocesso->texto_mascara());
        modelo->tudo_mudou();
    };
    conecta_tratando(edt_processo, &QLineEdit::textEdited, this, dialogos, lote);
    conecta_tratando(edt_dtprocesso, &QLineEdit::textEdited, this, dialogos, lote);
    conecta_tratando(modelo, &QAbstractItemModel::dataChanged, this, dialogos, [this] { atualiza_resumo(); });
    connect(modelo, &ModeloImportacao::entradaRecusada, this, [this](const QString& mensagem) {
        executa_tratando(principal_.dialogos(), this, [&] { principal_.dialogos().mensagem(mensagem, this); });
    });

    // The order counts from here: the file list gives the bar its total, the timer must exist
    // before inicia_leitura starts it, and inicia_leitura copies the list for the thread.
    importacao_->define_arquivos(arquivos_xml(arquivos));
    // A range of 0 to 0 would turn the bar into a busy indicator, so a choice with no files gets 0
    // to 1 instead.
    barra_progresso->setRange(0, std::max(1, importacao_->total()));
    barra_progresso->setValue(0);
    leitura_ = new QTimer(this);
    leitura_->setInterval(10);
    conecta_tratando(leitura_, &QTimer::timeout, this, dialogos, [this] { le_um_pouco(); });
    // Stays off until conclui_leitura enables it, whether the reading ended, failed or was
    // stopped.
    btb_gravar->setEnabled(false);
    inicia_leitura();
    atualiza_resumo();

    if (QMdiArea* area = principal_.area_mdi())
        area->addSubWindow(this);
    resize(sizeHint().expandedTo(QSize(780, 460)));
    edt_processo->setFocus();
}

Tfrm_importa_xml::~Tfrm_importa_xml()
{
    para_leitor();
}

void Tfrm_importa_xml::inicia_leitura()
{
    fila_ = std::make_shared<FilaLeitura>();
    // The files are opened and read off the window's thread: a slow disk or a file that is
    // not a regular one never holds the window. The thread touches nothing but its copy of the
    // list and the queue; the database is looked up on the window's thread, as the rows come.
    leitor_.reset(QThread::create([fila = fila_, arquivos = importacao_->arquivos()] {
        try {
            for (const QString& arquivo : arquivos) {
                if (fila->parar.load())
                    break;
                NotaXml nota = le_arquivo_nota(arquivo);
                const std::lock_guard<std::mutex> trava(fila->trava);
                fila->notas.push_back(std::move(nota));
            }
        } catch (...) {
            // The lock taken in the loop was released as the exception left its scope, and this
            // one ends with the handler. That matters because the mutex is not recursive and is
            // locked once more below for terminou.
            const std::lock_guard<std::mutex> trava(fila->trava);
            fila->falha = std::current_exception();
        }
        const std::lock_guard<std::mutex> trava(fila->trava);
        fila->terminou = true;
    }));
    leitor_->setObjectName(QStringLiteral("leitura_xml"));
    leitor_->start();
    leitura_->start();
}

// Asks the reader to stop and blocks until it has, which can take as long as the file it is
// reading. Once the thread is gone a further call returns at once, so FormClose and the destructor
// can both call it.
void Tfrm_importa_xml::para_leitor()
{
    if (!leitor_)
        return;
    fila_->parar.store(true);
    leitor_->wait();
    leitor_.reset();
}

// Tells whether the window is still taking notes, not whether the thread runs: after a cancel this
// is false at once, though the reader may still be finishing a file.
bool Tfrm_importa_xml::lendo() const
{
    return leitura_->isActive();
}

// One timer tick: moves notes from the queue into the import until the queue is empty or the
// slice's time is up, then brings the grid, the bar and the summary up to date. Whatever remains
// waits for the next tick.
void Tfrm_importa_xml::le_um_pouco()
{
    QElapsedTimer relogio;
    relogio.start();
    bool terminou = false;
    std::exception_ptr falha;
    const auto proxima = [&]() -> std::optional<NotaXml> {
        const std::lock_guard<std::mutex> trava(fila_->trava);
        if (fila_->notas.empty()) {
            // The end and the failure are picked up just when the queue is empty, under the same
            // lock. The notes read before a failure thus become rows before the failure is raised,
            // and a slice cut short by time leaves both unset.
            terminou = fila_->terminou;
            falha = fila_->falha;
            return std::nullopt;
        }
        NotaXml n = std::move(fila_->notas.front());
        fila_->notas.pop_front();
        return n;
    };
    try {
        // The lookups of one slice share one read of the database: the engine takes and
        // gives back its file lock once per slice instead of twice per file. The window gets
        // the event loop back at least every few tens of milliseconds.
        importacao_->acrescenta_varias(proxima, [&] { return relogio.elapsed() < fatia_ms; });
    } catch (...) {
        // A failure of the store while looking the notes up ends the reading; the rows read
        // stay.
        conclui_leitura();
        throw;
    }
    modelo->mostra_novas();
    barra_progresso->setValue(importacao_->lidos());
    atualiza_resumo();
    if (falha) {
        conclui_leitura();
        std::rethrow_exception(falha);
    }
    // The second test ends the reading when the thread has stopped and its queue is drained, even
    // if the import does not count itself as complete.
    if (importacao_->concluida() || terminou)
        conclui_leitura();
}

// The common end of the reading for success, failure and cancel. The timer stops first so that no
// further tick adds rows; notes still in the queue are not taken. It does not wait for the thread,
// so the window stays responsive; para_leitor does that on closing.
void Tfrm_importa_xml::conclui_leitura()
{
    leitura_->stop();
    if (fila_)
        fila_->parar.store(true);
    importacao_->cancela(); // the files not read are left out
    modelo->mostra_novas();
    // Set again because cancela leaves files out, so the total may be lower than the one the bar
    // started with.
    barra_progresso->setRange(0, std::max(1, importacao_->total()));
    barra_progresso->setValue(importacao_->lidos());
    btb_cancelar_leitura->setEnabled(false);
    btb_gravar->setEnabled(true);
    // The columns fit their values.
    grade_notas->resizeColumnsToContents();
    atualiza_resumo();
    emit leituraConcluida();
}

void Tfrm_importa_xml::atualiza_resumo()
{
    lbl_resumo->setText(QStringLiteral("%1 de %2 arquivos lidos; %3 notas prontas para gravar.")
                            .arg(importacao_->lidos())
                            .arg(importacao_->total())
                            .arg(importacao_->prontas()));
}

void Tfrm_importa_xml::btb_cancelar_leituraClick()
{
    // A click arriving after the end does nothing, so leituraConcluida is not emitted a second
    // time.
    if (lendo())
        conclui_leitura();
}

// Saves the ready rows and then follows one of three outcomes: a date to correct opens that cell,
// a message is shown with its row selected, or the count of stored notes is reported.
void Tfrm_importa_xml::btb_gravarClick()
{
    Dialogos& dialogos = principal_.dialogos();
    // The button is disabled during the reading, but the method is public and can be called
    // directly.
    if (lendo()) {
        dialogos.mensagem(QStringLiteral("Aguarde o fim da leitura dos arquivos, ou pare a leitura."), this);
        return;
    }
    // Taken again from the edits because textEdited reports just what the user types, not text set
    // by code.
    importacao_->define_processo_do_lote(edt_processo->text(), edt_dtprocesso->texto_mascara());
    ImportacaoNotas::Resultado r;
    try {
        r = importacao_->grava([&](const QString& pergunta) { return dialogos.confirmacao_sim_nao(pergunta, this); });
    } catch (...) {
        // Rows may have changed before the save failed, so the grid is reset before the error goes
        // on to the caller.
        modelo->tudo_mudou();
        throw;
    }
    modelo->tudo_mudou();
    atualiza_resumo();
    if (r.corrigir_data) {
        // As the entry window sends the clerk back to the date: the row's date cell, open.
        const QModelIndex celula = modelo->index(r.linha, ModeloImportacao::Data);
        grade_notas->selectRow(r.linha);
        grade_notas->scrollTo(celula);
        grade_notas->setCurrentIndex(celula);
        grade_notas->setFocus();
        grade_notas->edit(celula);
        return;
    }
    if (!r.mensagem.isEmpty()) {
        dialogos.mensagem(r.mensagem, this);
        // A negative row means the message concerns no particular row, and the selection is left
        // alone.
        if (r.linha >= 0) {
            grade_notas->selectRow(r.linha);
            grade_notas->scrollTo(modelo->index(r.linha, 0));
        }
        return;
    }
    // Lets a list open on this table show the stored notes; a closed table is left closed.
    if (dm_.tab_movimento_atual->Active())
        dm_.tab_movimento_atual->Refresh();
    dialogos.mensagem(QStringLiteral("%1 notas gravadas no mês %2.").arg(r.gravadas).arg(mes_mostrado(sessao_.mes_referencia)),
                      this);
}

void Tfrm_importa_xml::btb_sairClick()
{
    close();
}

// Asks when files are still being read or ready rows are unsaved, and otherwise closes straight
// away. The question belongs here because closeEvent accepts the close without a condition.
void Tfrm_importa_xml::sai_com_escape()
{
    if ((lendo() || importacao_->prontas() > 0)
        && !principal_.dialogos().confirmacao_sim_nao(
            QStringLiteral("As notas lidas ainda não foram gravadas. Deseja sair sem gravá-las?"), this, BotaoPadrao::Nao))
        return;
    close();
}

void Tfrm_importa_xml::closeEvent(QCloseEvent* evento)
{
    executa_tratando(principal_.dialogos(), this, [this] { FormClose(); });
    evento->accept();
    QMdiSubWindow::closeEvent(evento);
}

// Stops the timer before joining the thread, so no tick starts work on a window that is closing.
// Enabling the menu undoes the constructor's desabilita_menu; the two must stay paired.
void Tfrm_importa_xml::FormClose()
{
    leitura_->stop();
    para_leitor();
    principal_.habilita_menu();
}

} // namespace orve
