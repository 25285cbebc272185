/*
 * Lists the stored notes in a window of its own, where they can be searched, ordered, totalled,
 * exported, deleted and printed, or passed on to the correction window. One dataset,
 * tab_movimento, feeds the grid, the status line and the report; the export takes only its filter
 * and order and reads the rows by itself. The filter is always rebuilt from two remembered parts,
 * the view and the search criteria, so changing one keeps the other. The status line follows the
 * dataset's change signal, except while a flag holds it still. The main window's menu is disabled
 * from construction until the window closes.
 */
#include "un_frm_sele.h"

#include "aplicacao_orve.h"
#include "dialogos.h"
#include "edit_mascara.h"
#include "gravacao_nota.h"
#include "locale_orve.h"
#include "notas_listadas.h"
#include "planilha.h"
#include "progresso_tarefa.h"
#include "valor.h"
#include "janela_principal.h"
#include "modelo_grade.h"
#include "montagem_janela.h"
#include "recursos.h"
#include "textos_janela.h"
#include "un_frm_edicao.h"
#include "un_mesref.h"
#include "un_dm_dados.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>

#include <algorithm>

namespace orve {

// A QPointer, so it turns null by itself when the window deletes itself on closing.
QPointer<Tfrm_sele_notas> frm_sele_notas;

namespace {

// The sent state of a note. The filters below take "N" as not sent, and both "S" and "G" as sent.
const QString campo_gerado = QStringLiteral("mov_tp_gerado");

// Holds the status line still for the length of a scope.
class MesmasNotas {
public:
    // Guards on the same flag must not overlap: the destructor writes false instead of the former
    // value, so an inner guard would release the flag while the outer one still needs it.
    explicit MesmasNotas(bool& marca) : marca_(marca) { marca_ = true; }
    ~MesmasNotas() { marca_ = false; }
    MesmasNotas(const MesmasNotas&) = delete;
    MesmasNotas& operator=(const MesmasNotas&) = delete;

private:
    // A reference to the caller's flag, which must outlive the guard.
    bool& marca_;
};

// A picture of the desktop's theme, or one of Qt's own when the theme has none.
QIcon icone_do_tema(const char* nome, QStyle::StandardPixmap reserva, const QStyle* estilo)
{
    return QIcon::fromTheme(QString::fromLatin1(nome), estilo->standardIcon(reserva));
}

} // namespace

// The part of the filter that is present in every listing, whatever the search asks for. A note
// marked neither "S", "G" nor "N" would appear in neither view.
Filtro filtro_da_vista(VistaNotas vista)
{
    if (vista == VistaNotas::Enviadas)
        return Filtro::ou(Filtro::igual(campo_gerado, QStringLiteral("S")), Filtro::igual(campo_gerado, QStringLiteral("G")));
    return Filtro::igual(campo_gerado, QStringLiteral("N"));
}

// Starts from the view and narrows it with each criterion that was given; an absent one adds no
// condition. For example, the unsent view with number "780" and a minimum of 100 gives: state "N"
// and number "780" and value of at least 100. With no criteria the result is the view's own
// filter.
Filtro filtro_da_listagem(VistaNotas vista, const CriteriosListagem& c)
{
    Filtro f = filtro_da_vista(vista);
    if (!c.mes.isEmpty())
        f = Filtro::e(f, Filtro::igual(QStringLiteral("mov_dt_referencia"), c.mes));
    if (!c.cnpj.isEmpty())
        f = Filtro::e(f, Filtro::igual(QStringLiteral("mov_cd_cnpj"), c.cnpj));
    if (!c.numero.isEmpty())
        f = Filtro::e(f, Filtro::igual(QStringLiteral("mov_nr_nf"), c.numero));
    // The optional itself is tested, not its number, so a limit of 0 still counts as a limit. Both
    // limits are inclusive.
    if (c.valor_minimo)
        f = Filtro::e(f, Filtro::maior_ou_igual(QStringLiteral("mov_vl_valor"), *c.valor_minimo));
    if (c.valor_maximo)
        f = Filtro::e(f, Filtro::menor_ou_igual(QStringLiteral("mov_vl_valor"), *c.valor_maximo));
    return f;
}

// Only exactly 1 takes the singular: 0 and 2 both give "notas". The count is written by the
// program's locale and the total by texto_moeda.
QString Tfrm_sele_notas::texto_resumo(int notas, double total)
{
    return QStringLiteral("%1 %2, total %3")
        .arg(locale_orve().toString(notas), notas == 1 ? QStringLiteral("nota") : QStringLiteral("notas"), texto_moeda(total));
}

// The order of the steps matters. The dataset is opened before the grid model is built on it, the
// first view is checked before the radio buttons are connected, and the signals are connected only
// once the widgets their handlers use exist. FormCreate comes last, so the main menu is held back
// only after everything before it has gone through.
Tfrm_sele_notas::Tfrm_sele_notas(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_sele_notas"));
    // Closing destroys the window, and with it the dataset and the grid model, which are its
    // children. Code that must keep the listing alive has to hide it instead.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Listagem de Notas Fiscais"));
    const QFont fonte = fonte_formulario();
    setFont(fonte);

    // The listing's own cursor on MOVIMENTO, always filtered by the sent state.
    tab_movimento = new Dataset(QString::fromLatin1(nome_banco), QStringLiteral("tab_movimento"), this);
    tab_movimento->setTableName(QStringLiteral("movimento"));
    tab_movimento->FieldByName(u"mov_vl_valor").setMoeda(true);
    // Set before Open, so the first read already brings the unsent notes alone, in agreement with
    // the radio button checked below.
    tab_movimento->setFilter(filtro_da_vista(VistaNotas::NaoEnviadas));
    tab_movimento->Open();

    GroupBox1 = new QGroupBox(QStringLiteral("Notas Fiscais (Não Enviadas)"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, 669, 275);

    dbgrid_movimento_atual = new QTableView(GroupBox1);
    lista_em_ordem_de_tabulacao(dbgrid_movimento_atual, QStringLiteral("Notas Fiscais"));
    dbgrid_movimento_atual->setObjectName(QStringLiteral("dbgrid_movimento_atual"));
    dbgrid_movimento_atual->setGeometry(2, 15, 511, 250);
    const Qt::Alignment esquerda = Qt::AlignLeft, centro = Qt::AlignHCenter;
    // Builds one column description. The cells and the title are aligned separately, because some
    // columns centre their values under a left-aligned title.
    auto coluna = [](const char* campo, const QString& titulo, int largura, Qt::Alignment celulas, Qt::Alignment no_titulo) {
        ColunaGrade c;
        c.campo = QString::fromLatin1(campo);
        c.titulo = titulo;
        c.largura = largura; // -1: the field's default width
        c.alinhamento = celulas;
        c.alinhamento_titulo = no_titulo;
        return c;
    };
    // The position in this list is the column number used elsewhere: ordena_pela_coluna receives
    // it from the header, and exporta writes its cells in this order and passes the same index
    // back to the model. A column added here therefore also appears in the export.
    ds_movimento = new ModeloGrade(tab_movimento,
                                   {
                                       coluna("mov_cd_cnpj", QStringLiteral("CNPJ"), -1, esquerda, esquerda),
                                       coluna("mov_nr_nf", QStringLiteral("Nº. Nota F."), 80, centro, centro),
                                       coluna("mov_vl_valor", QStringLiteral("Valor Nota F."), 80, centro, centro),
                                       coluna("mov_dt_notaf", QStringLiteral("Data Nota F."), -1, esquerda, esquerda),
                                       coluna("mov_tp_retificadora", QStringLiteral("Retificadora?"), 80, centro, centro),
                                       coluna("mov_nr_inscricao", QStringLiteral("Insc. Estadual"), 95, centro, esquerda),
                                       coluna("mov_nr_processo", QStringLiteral("Nº. Processo"), 95, centro, esquerda),
                                   },
                                   this);
    dbgrid_movimento_atual->horizontalHeader()->setFont(fonte);
    vincula_grade(dbgrid_movimento_atual, ds_movimento, principal_.dialogos());

    GroupBox3 = new QGroupBox(QStringLiteral("Notas:"), GroupBox1);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(520, 8, 137, 65);
    RadioButton1 = new QRadioButton(QStringLiteral("Enviadas"), GroupBox3);
    RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    RadioButton1->setGeometry(27, 17, 76, 17);
    RadioButton2 = new QRadioButton(QStringLiteral("Não Enviadas"), GroupBox3);
    RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    RadioButton2->setGeometry(27, 38, 89, 17);
    // Checked while no handler is connected yet, so it does not apply a view; the filter set above
    // already matches it.
    RadioButton2->setChecked(true);
    // A font wider than the layout's own would cut the captions: they keep their whole text,
    // within the group box.
    for (QRadioButton* r : {RadioButton1, RadioButton2})
        r->resize(std::clamp(r->sizeHint().width(), r->width(), GroupBox3->width() - r->x() - 4), r->height());

    GroupBox2 = new QGroupBox(QStringLiteral("Controle de Notas"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(520, 72, 137, 193);
    const QStyle* s = style();
    auto botao = [this](const char* nome, const QString& texto, int y, const QIcon& figura) {
        return botao_em(GroupBox2, nome, texto, figura, QRect(8, y, 120, 25));
    };
    BitBtn1 = botao("BitBtn1", QStringLiteral("Modificar Dados"), 24, icone(Icone::Alterar));
    BitBtn2 = botao("BitBtn2", QStringLiteral("Excluir Nota F."), 56, icone_do_tema("edit-delete", QStyle::SP_TrashIcon, s));
    BitBtn3 = botao("BitBtn3", QStringLiteral("Vizualizar Nota F."), 88,
                    icone_do_tema("document-print-preview", QStyle::SP_FileDialogContentsView, s));
    BitBtn4 = botao("BitBtn4", QStringLiteral("Imprimir"), 120, icone_do_tema("document-print", QStyle::SP_DialogSaveButton, s));
    BitBtn5 = botao("BitBtn5", QStringLiteral("&Sair"), 152, icone(Icone::Sair));
    // The listing holds nothing pending: Escape leaves it as "&Sair" does.
    sair_com_escape(this, BitBtn5);

    // Each widget is chained to the one before it, so the order of this array is the order of the
    // Tab key. The search fields continue the chain further down.
    QWidget* ordem[] = {dbgrid_movimento_atual, RadioButton1, RadioButton2, BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5};
    for (size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    // Every handler runs through the guard: a failure shows in the error box over this window.
    using J = Tfrm_sele_notas;
    // The lambdas below keep referring to the main window's dialogs object itself, not to this
    // local name, so that object must outlive the listing.
    Dialogos& dialogos = principal_.dialogos();
    // A view is applied when its button becomes checked.
    conecta_tratando(RadioButton1, &QRadioButton::toggled, this, dialogos, [this] {
        // The signal also fires for the button that loses its check. Without this test one switch
        // would apply the view twice.
        if (RadioButton1->isChecked())
            RadioButton1Click();
    });
    conecta_tratando(RadioButton2, &QRadioButton::toggled, this, dialogos, [this] {
        if (RadioButton2->isChecked())
            RadioButton2Click();
    });
    conecta_tratando(BitBtn1, &QPushButton::clicked, this, dialogos, &J::BitBtn1Click);
    conecta_tratando(BitBtn2, &QPushButton::clicked, this, dialogos, &J::BitBtn2Click);
    conecta_tratando(BitBtn3, &QPushButton::clicked, this, dialogos, &J::BitBtn3Click);
    conecta_tratando(BitBtn4, &QPushButton::clicked, this, dialogos, &J::BitBtn4Click);
    conecta_tratando(BitBtn5, &QPushButton::clicked, this, dialogos, &J::BitBtn5Click);

    // Below the Part's layout: looking for notes, the count and total, the export.
    gb_procura = new QGroupBox(QStringLiteral("Procurar nas notas listadas"), this);
    gb_procura->setObjectName(QStringLiteral("gb_procura"));
    gb_procura->setGeometry(0, 277, 669, 74);
    // The buddy makes the letter marked with & in the caption move the focus to the field, since a
    // label cannot take the focus itself.
    auto rotulo = [this](const QString& texto, int x, int y, int largura, QWidget* amigo) {
        auto* l = new QLabel(texto, gb_procura);
        l->setGeometry(x, y, largura, 21);
        l->setBuddy(amigo);
        return l;
    };
    edt_mes = new EditMascara(QStringLiteral("!99/9999;0;_"), gb_procura);
    edt_mes->setObjectName(QStringLiteral("edt_mes"));
    edt_mes->setGeometry(44, 18, 62, 21);
    rotulo(QStringLiteral("&Mês:"), 8, 18, 34, edt_mes);
    edt_cnpj = new QLineEdit(gb_procura);
    edt_cnpj->setObjectName(QStringLiteral("edt_cnpj"));
    // Room for the punctuated form: 14 characters plus two dots, a slash and a dash make 18.
    edt_cnpj->setMaxLength(18);
    edt_cnpj->setGeometry(206, 18, 130, 21);
    edt_cnpj->setToolTip(QStringLiteral("CNPJ do emitente, com ou sem pontos, barra e traço"));
    rotulo(QStringLiteral("&CNPJ emitente:"), 116, 18, 88, edt_cnpj);
    edt_numero = new QLineEdit(gb_procura);
    edt_numero->setObjectName(QStringLiteral("edt_numero"));
    edt_numero->setGeometry(420, 18, 90, 21);
    rotulo(QStringLiteral("Nº &Nota F.:"), 346, 18, 72, edt_numero);
    edt_valor_de = new QLineEdit(gb_procura);
    edt_valor_de->setObjectName(QStringLiteral("edt_valor_de"));
    edt_valor_de->setGeometry(72, 45, 90, 21);
    edt_valor_de->setToolTip(QStringLiteral("Valor mínimo, como 1.234,50"));
    rotulo(QStringLiteral("&Valor de:"), 8, 45, 62, edt_valor_de);
    edt_valor_ate = new QLineEdit(gb_procura);
    edt_valor_ate->setObjectName(QStringLiteral("edt_valor_ate"));
    edt_valor_ate->setGeometry(206, 45, 90, 21);
    edt_valor_ate->setToolTip(QStringLiteral("Valor máximo, como 1.234,50"));
    rotulo(QStringLiteral("a&té:"), 172, 45, 32, edt_valor_ate);
    btn_filtrar = new QPushButton(QStringLiteral("&Filtrar"), gb_procura);
    btn_filtrar->setObjectName(QStringLiteral("btn_filtrar"));
    btn_filtrar->setGeometry(346, 44, 80, 25);
    btn_limpar = new QPushButton(QStringLiteral("&Limpar"), gb_procura);
    btn_limpar->setObjectName(QStringLiteral("btn_limpar"));
    btn_limpar->setGeometry(430, 44, 80, 25);
    btn_exportar = new QPushButton(QStringLiteral("&Exportar..."), gb_procura);
    btn_exportar->setObjectName(QStringLiteral("btn_exportar"));
    btn_exportar->setGeometry(528, 44, 128, 25);
    btn_exportar->setToolTip(QStringLiteral("Grava as notas listadas numa planilha (OpenDocument .ods ou CSV)"));
    // Enter on the focused button presses it.
    for (QPushButton* b : {btn_filtrar, btn_limpar, btn_exportar})
        b->setAutoDefault(true);
    lbl_resumo = new QLabel(this);
    lbl_resumo->setObjectName(QStringLiteral("lbl_resumo"));
    lbl_resumo->setGeometry(6, 353, 657, 18);

    // Starts with BitBtn5, the last widget of the first chain, so that Tab goes on from the
    // buttons into the search fields.
    QWidget* procura[] = {BitBtn5, edt_mes, edt_cnpj, edt_numero, edt_valor_de, edt_valor_ate, btn_filtrar, btn_limpar,
                          btn_exportar};
    for (size_t i = 1; i < std::size(procura); ++i)
        setTabOrder(procura[i - 1], procura[i]);
    // Enter in a search field runs the same handler as the button, so the field is tested in the
    // same way on both paths.
    for (QLineEdit* e : {static_cast<QLineEdit*>(edt_mes), edt_cnpj, edt_numero, edt_valor_de, edt_valor_ate})
        conecta_tratando(e, &QLineEdit::returnPressed, this, dialogos, &J::btn_filtrarClick);
    conecta_tratando(btn_filtrar, &QPushButton::clicked, this, dialogos, &J::btn_filtrarClick);
    conecta_tratando(btn_limpar, &QPushButton::clicked, this, dialogos, &J::btn_limparClick);
    conecta_tratando(btn_exportar, &QPushButton::clicked, this, dialogos, &J::btn_exportarClick);

    // A click on a column's title orders the notes by it.
    QHeaderView* titulos = dbgrid_movimento_atual->horizontalHeader();
    titulos->setSectionsClickable(true);
    // No column has been chosen yet, so no arrow is shown; the first click on a title turns it on.
    titulos->setSortIndicatorShown(false);
    // A plain connect has no failure handling of its own, so the body is wrapped by hand, as is
    // the one for the dataset's signal below.
    connect(titulos, &QHeaderView::sectionClicked, this, [this, &dialogos](int secao) {
        executa_tratando(dialogos, this, [&] { ordena_pela_coluna(secao); });
    });
    // The count and total follow what the grid shows.
    connect(tab_movimento, &Dataset::alterado, this, [this, &dialogos](Alteracao tipo, int) {
        if (tipo == Alteracao::Selecao)
            executa_tratando(dialogos, this, [this] { atualiza_resumo(); });
    });
    // The dataset was opened before its signal was connected, so the first count and total have to
    // be asked for here.
    atualiza_resumo();

    // The height takes in the grid's box (down to 275), the search box (277 + 74 = 351) and the
    // status line (353 + 18 = 371), with 3 pixels left below. A change to one of these heights has
    // to be carried through to this number.
    setFixedSize(669, 374);
    // Centred on the screen.
    if (const QScreen* tela = owner ? owner->screen() : screen())
        move(tela->availableGeometry().center() - rect().center());

    // From here on the menu stays disabled until closeEvent gives it back.
    FormCreate();
}

Tfrm_sele_notas::~Tfrm_sele_notas() = default;

// Its counterpart is habilita_menu in closeEvent; the two must stay paired, or the main window
// would be left without its menu.
void Tfrm_sele_notas::FormCreate()
{
    principal_.desabilita_menu();
}

// Switches between sent and unsent notes while keeping the search criteria in force. The caption
// is passed in because it goes on the group box around the grid.
void Tfrm_sele_notas::aplica_vista(VistaNotas vista, const QString& legenda)
{
    // Remembered for btn_filtrarClick and btn_limparClick, which rebuild the whole filter and
    // would otherwise lose the chosen view.
    vista_ = vista;
    GroupBox1->setTitle(legenda);
    // Correcting and deleting are offered for unsent notes only, so both buttons are disabled in
    // the sent view.
    const bool nao_enviadas = vista == VistaNotas::NaoEnviadas;
    BitBtn1->setEnabled(nao_enviadas);
    BitBtn2->setEnabled(nao_enviadas);
    {
        // The status line is brought up to date once, by the refresh.
        MesmasNotas adiado(mesmas_notas_);
        tab_movimento->setFilter(filtro_da_listagem(vista, criterios_));
    }
    // Must stay outside the block above: the flag is down again here, so the change that the
    // refresh reports reaches atualiza_resumo. Inside the block, the line would keep the count and
    // total of the former view.
    tab_movimento->Refresh();
}

// Called through the dataset's signal, and once directly by the constructor. It takes the figures
// from the dataset, so they cover the filtered notes and not only the rows visible in the grid.
void Tfrm_sele_notas::atualiza_resumo()
{
    if (mesmas_notas_)
        return; // a new order of the same notes: count and total stay
    // With the dataset closed there is nothing to count, so the line is left blank instead of
    // showing figures that no longer apply.
    if (!tab_movimento->Active()) {
        lbl_resumo->clear();
        return;
    }
    lbl_resumo->setText(texto_resumo(tab_movimento->RecordCount(), tab_movimento->soma(u"mov_vl_valor")));
}

// Collects the criteria in a local copy and stores them only after every test has passed. An
// invalid month or value therefore leaves the former criteria and the rows on screen as they were,
// with the focus on the field to correct.
void Tfrm_sele_notas::btn_filtrarClick()
{
    CriteriosListagem c;
    c.mes = apara(edt_mes->texto_mascara());
    // An empty month means no month criterion; one that is only partly typed is refused instead of
    // being searched for as it stands.
    if (!c.mes.isEmpty() && !mes_completo(c.mes)) {
        principal_.dialogos().mensagem(QStringLiteral("Mês inválido: digite o mês e o ano (MM/AAAA)."), this);
        edt_mes->setFocus();
        return;
    }
    // The CNPJ as it is stored: its 14 characters, without the dots, slash and dash.
    c.cnpj = edt_cnpj->text().remove(QLatin1Char('.')).remove(QLatin1Char('/')).remove(QLatin1Char('-')).trimmed().toUpper();
    // Only the blanks around it are removed. Zeros at the start stay, since the number is passed
    // to the filter as a text.
    c.numero = edt_numero->text().trimmed();
    // Reads one value field. An empty field succeeds and leaves the optional unset, which means no
    // limit on that side. Text that cannot be read is reported and selected, ready to be typed
    // over, and the result is false.
    const auto valor = [this](QLineEdit* e, std::optional<double>& destino) {
        const QString texto = e->text().trimmed();
        if (texto.isEmpty())
            return true;
        const QByteArray utf8 = texto.toUtf8();
        destino = le_valor({utf8.constData(), static_cast<size_t>(utf8.size())});
        if (destino)
            return true;
        principal_.dialogos().mensagem(QStringLiteral("Valor inválido: \"%1\". Digite o valor como 1.234,50.").arg(texto), this);
        e->setFocus();
        e->selectAll();
        return false;
    };
    // The second field is not read when the first one fails, so the user gets one message at a
    // time and the focus stays on the field it speaks of.
    if (!valor(edt_valor_de, c.valor_minimo) || !valor(edt_valor_ate, c.valor_maximo))
        return;
    criterios_ = c;
    // The new filter reads the selection afresh, as the table is now.
    tab_movimento->setFilter(filtro_da_listagem(vista_, criterios_));
}

// Drops the search and not the view: the filter is rebuilt from vista_ with empty criteria. The
// order chosen by a column title is not touched here either.
void Tfrm_sele_notas::btn_limparClick()
{
    edt_mes->limpa();
    for (QLineEdit* e : {edt_cnpj, edt_numero, edt_valor_de, edt_valor_ate})
        e->clear();
    // The remembered criteria must be emptied together with the fields; otherwise the next change
    // of view would bring back a search no longer shown on screen.
    criterios_ = {};
    tab_movimento->setFilter(filtro_da_listagem(vista_, criterios_));
}

void Tfrm_sele_notas::ordena_pela_coluna(int coluna)
{
    // Protects the indexing below from a section number that has no column behind it.
    if (coluna < 0 || coluna >= static_cast<int>(ds_movimento->colunas().size()))
        return;
    const QString& campo = ds_movimento->colunas()[static_cast<size_t>(coluna)].campo;
    // A reference to the order the dataset holds now, so it has to be compared before setOrdem
    // replaces that order.
    const std::optional<OrdemDataset>& atual = tab_movimento->ordem();
    // The same column again turns the order round.
    const bool decrescente = atual && atual->campo == campo && !atual->decrescente;
    {
        // Ordering changes neither how many notes there are nor their sum, so the recount is held
        // back while setOrdem runs.
        MesmasNotas mesmas(mesmas_notas_);
        // Note numbers go by their number, as the clerk reads them (780 before 1001).
        const bool numero = campo.compare(u"mov_nr_nf", Qt::CaseInsensitive) == 0;
        tab_movimento->setOrdem(OrdemDataset{campo, decrescente, numero});
    }
    QHeaderView* titulos = dbgrid_movimento_atual->horizontalHeader();
    // Drawn after setOrdem, so the arrow changes only once the new order has been accepted.
    titulos->setSortIndicatorShown(true);
    titulos->setSortIndicator(coluna, decrescente ? Qt::DescendingOrder : Qt::AscendingOrder);
}

namespace {

// A CNPJ of 14 characters written with its dots, slash and dash, so that a spreadsheet keeps it
// as a text (a number would lose its leading zeros).
QString cnpj_formatado(const QString& cnpj)
{
    // Any other length is returned unchanged, because the fixed positions below fit 14 characters
    // only. This also covers an empty CNPJ.
    if (cnpj.size() != 14)
        return cnpj;
    const QStringView c(cnpj);
    QString r;
    r.reserve(18);
    // The positions cut the text 2-3-3-4-2: "11222333000181" gives "11", "222", "333", "0001" and
    // "81", written as "11.222.333/0001-81".
    r.append(c.first(2)).append(u'.').append(c.sliced(2, 3)).append(u'.').append(c.sliced(5, 3)).append(u'/');
    r.append(c.sliced(8, 4)).append(u'-').append(c.sliced(12, 2));
    return r;
}

// The same from the stored UTF-8 into `saida`, when it is 14 characters of one byte each;
// false for any other text (the caller writes it through cnpj_formatado).
bool cnpj_formatado(QByteArrayView cnpj, QByteArray& saida)
{
    // The size here counts bytes. A character outside ASCII takes several of them, so 14 bytes
    // could be fewer than 14 characters and the cuts could fall inside one; such text is left to
    // the other version.
    if (cnpj.size() != 14 || std::any_of(cnpj.begin(), cnpj.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return false;
    // Emptied without giving up its memory, so a caller that passes the same buffer for row after
    // row does not allocate each time. The input must not be a view into this buffer.
    saida.resize(0);
    saida.append(cnpj.first(2)).append('.').append(cnpj.sliced(2, 3)).append('.').append(cnpj.sliced(5, 3)).append('/');
    saida.append(cnpj.sliced(8, 4)).append('-').append(cnpj.sliced(12, 2));
    return true;
}

} // namespace

// Writes the listed notes to the file and returns how many rows were written, or nothing when
// `continua` asked to stop. `continua` is optional; it is called once with 0 before the file is
// begun, and then after each row with the rows written so far and the expected total.
std::optional<int> Tfrm_sele_notas::exporta(const QString& arquivo, const std::function<bool(int, int)>& continua)
{
    const std::vector<ColunaGrade>& colunas = ds_movimento->colunas();
    // The listing's rows, under its filter and in its order, read once with only the grid's
    // columns: the grid's cursor stays where it is.
    QStringList nomes;
    // The fields are requested in the order of the grid's columns, so one index serves the
    // reading, the titles, the types and the model alike.
    for (const ColunaGrade& c : colunas)
        nomes << c.campo;
    NotasListadas leitura(nomes, tab_movimento->filter(), tab_movimento->ordem());

    enum class Forma { Valor, Data, Cnpj, Texto, Grade };
    QStringList titulos;
    std::vector<TipoColuna> tipos;
    std::vector<Forma> formas;
    for (size_t c = 0; c < colunas.size(); ++c) {
        titulos << colunas[c].titulo;
        // The cell type comes from the field read, not from the grid's column, so numbers and
        // dates are written as such and not as formatted text.
        const TipoCampo tipo = leitura.tipo(static_cast<int>(c));
        tipos.push_back(tipo == TipoCampo::Numero ? TipoColuna::Numero
                        : tipo == TipoCampo::Data ? TipoColuna::Data
                                                  : TipoColuna::Texto);
        // Texts as the grid shows them; the CNPJ with its punctuation, so a spreadsheet keeps it.
        const Campo* na_grade = tab_movimento->FindField(colunas[c].campo);
        // The order of these tests decides the form. Numbers and dates are settled first, so an
        // edit mask matters only for texts. The CNPJ is tested before the mask, so it gets its own
        // punctuation in any case. A text without a mask is copied as it was read.
        formas.push_back(tipos.back() == TipoColuna::Numero ? Forma::Valor
                         : tipos.back() == TipoColuna::Data ? Forma::Data
                         : colunas[c].campo == QLatin1String("mov_cd_cnpj") ? Forma::Cnpj
                         : na_grade && !na_grade->EditMask().isEmpty()      ? Forma::Grade
                                                                            : Forma::Texto);
    }
    // The count the listing shows: the progress' total.
    const int total = tab_movimento->RecordCount();
    // Asked before the file is begun, so stopping here leaves nothing to undo. It is also the call
    // that lets the caller set up its progress with the total.
    if (continua && !continua(0, total))
        return std::nullopt;
    // Row by row into the file; a failure or a stop leaves the target as it was.
    EscritaPlanilha planilha(arquivo, formato_do_arquivo(arquivo), titulos, tipos);
    // Declared outside the loop so that the same buffer is refilled on each row.
    QByteArray cnpj;
    while (leitura.proxima()) {
        for (size_t c = 0; c < colunas.size(); ++c) {
            const int i = static_cast<int>(c);
            double valor = 0;
            int ano = 0, mes = 0, dia = 0;
            switch (formas[c]) {
            case Forma::Valor:
                // When the reading yields no number the cell is left empty; writing the 0 held in
                // `valor` would pass for a real amount. Dates below follow the same rule. Every
                // column must write something, or the later cells of the row would move to the
                // left.
                if (leitura.numero(i, valor))
                    planilha.numero(valor);
                else
                    planilha.vazia();
                break;
            case Forma::Data:
                if (leitura.data(i, ano, mes, dia))
                    planilha.data(ano, mes, dia);
                else
                    planilha.vazia();
                break;
            case Forma::Texto:
                planilha.texto(leitura.texto(i));
                break;
            case Forma::Cnpj:
                // The usual CNPJ is formatted directly from its bytes. Other text is converted to
                // a QString first and, unless it has 14 characters, is written unchanged.
                if (cnpj_formatado(leitura.texto(i), cnpj))
                    planilha.texto(QByteArrayView(cnpj));
                else
                    planilha.texto(QStringView(cnpj_formatado(QString::fromUtf8(leitura.texto(i)))));
                break;
            case Forma::Grade:
                // The model formats the value, so the cell carries the field's mask just as on
                // screen.
                planilha.texto(QStringView(ds_movimento->texto_do_valor(i, leitura.valor(i))));
                break;
            }
        }
        planilha.fim_linha();
        // Asked after the row is finished, so the count passed on is of whole rows. Leaving here
        // skips conclui, and the target file is left untouched.
        if (continua && !continua(planilha.linhas(), total))
            return std::nullopt;
    }
    // Reached only after the last row has been written; this completes the file, so no path that
    // stops early may call it.
    planilha.conclui();
    return planilha.linhas();
}

// Asks for the file, runs exporta with a progress window and reports the result. A dialog closed
// without a name ends it before anything is written.
void Tfrm_sele_notas::btn_exportarClick()
{
    Dialogos& dialogos = principal_.dialogos();
    // The suggested folder is the user's documents; where that is unknown or does not exist, the
    // home folder is used.
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (pasta.isEmpty() || !QDir(pasta).exists())
        pasta = QDir::homePath();
    // The OpenDocument spreadsheet first: its cells keep their types, so a note number or a
    // registration such as "091391" stays a text with its zeros. A spreadsheet may read the
    // CSV's numbers-as-text as numbers.
    QString arquivo = dialogos.arquivo_para_salvar(
        QStringLiteral("Exportar Notas Fiscais"), QDir(pasta).filePath(QStringLiteral("notas_fiscais.ods")),
        QStringLiteral("Planilha OpenDocument (*.ods);;Planilha CSV (*.csv)"), this);
    if (arquivo.isEmpty())
        return;
    // exporta picks the format from the file name, so a name typed without an extension gets one
    // here: "notas" becomes "notas.ods".
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".ods");
    // A long export shows its progress, with "Cancelar"; a cancelled one writes nothing.
    std::unique_ptr<ProgressoTarefa> progresso;
    // The progress window is made on the first call because the total is known only inside
    // exporta. The captured locals are sound, as the callback is used only while exporta runs.
    const std::optional<int> linhas = exporta(arquivo, [&](int feitas, int total) {
        if (!progresso)
            progresso = std::make_unique<ProgressoTarefa>(QStringLiteral("Exportar Notas Fiscais"),
                                                          QStringLiteral("Gravando as notas listadas em \"%1\"...")
                                                              .arg(QFileInfo(arquivo).fileName()),
                                                          total, this);
        // False, once the user cancels, makes exporta stop at that row.
        return progresso->avanca(feitas);
    });
    // Taken down before the message, so that the result is not shown with the progress window
    // still open.
    progresso.reset();
    // No value means that the export was stopped, which the user already knows. An empty listing
    // is a different case: it returns 0 and is reported.
    if (!linhas)
        return;
    dialogos.mensagem(QStringLiteral("%1 exportadas para \"%2\".")
                          .arg(*linhas == 1 ? QStringLiteral("1 nota") : QStringLiteral("%1 notas").arg(*linhas),
                               QDir::toNativeSeparators(arquivo)),
                      this);
}

// Serves both radio buttons. It looks at the state of RadioButton1 instead of at which button
// called, so caption and view cannot disagree.
void Tfrm_sele_notas::RadioButton1Click()
{
    if (RadioButton1->isChecked())
        aplica_vista(VistaNotas::Enviadas, QStringLiteral("Notas Fiscais (Enviadas)"));
    else
        aplica_vista(VistaNotas::NaoEnviadas, QStringLiteral("Notas Fiscais (Não enviadas)"));
}

void Tfrm_sele_notas::RadioButton2Click()
{
    // Qt unchecks the other button of the group before the newly checked one reports its change,
    // so RadioButton1 already reads as unchecked here and the unsent view is applied.
    RadioButton1Click();
}

void Tfrm_sele_notas::BitBtn1Click()
{
    // The correction window belongs to the listing and goes with it. It lists the notes of
    // the open month, not the note selected here.
    if (!principal_.form_aberto(frm_notas_edicao))
        frm_notas_edicao = new Tfrm_notas_edicao(principal_, dm_, sessao_, this);
    // Hidden and not closed: closing would delete the listing, and the correction window with it,
    // and would enable the main menu again. When it is next shown, showEvent reads the notes
    // again.
    hide();
    traz_para_frente(frm_notas_edicao);
}

void Tfrm_sele_notas::BitBtn2Click()
{
    // "Sim" deletes the note: one Enter answers "Não".
    if (!principal_.dialogos().confirmacao_sim_nao(
            QStringLiteral("Você está prestes a Excluir uma Nota Fiscal, Continuar?"), this, BotaoPadrao::Nao))
        return;
    // The store deletes the note only while it is unsent: a close at another desk may have
    // put it on a diskette since the listing read it. The listing is read again either way.
    const ExclusaoNota resultado = exclui_nota(dm_, *tab_movimento);
    // A completed deletion needs no message; any other outcome is explained to the user.
    if (resultado != ExclusaoNota::Excluida)
        principal_.dialogos().mensagem(mensagem_exclusao(resultado), this);
}

// Gives the report without creating it, so the caller must be ready for null: it is made only when
// a preview or a print first needs it.
Tqr_nota* Tfrm_sele_notas::relatorio() const
{
    return qr_nota_;
}

// Makes the report on first use and returns the same one while it is alive. It is built on the
// listing's own dataset, so it works from the notes listed at that moment.
Tqr_nota& Tfrm_sele_notas::relatorio_criado()
{
    if (!principal_.form_aberto(qr_nota_))
        qr_nota_ = new Tqr_nota(this, *tab_movimento);
    return *qr_nota_;
}

void Tfrm_sele_notas::BitBtn3Click()
{
    Tqr_nota& relatorio = relatorio_criado();
    principal_.dialogos().visualiza_impressao(
        QStringLiteral("Relatório Sintético de Notas do Sistema"), [&relatorio](QPrinter& impressora) { relatorio.imprime(impressora); },
        this);
}

// Prints with a progress window that can cancel, or offers a PDF when there is no printer to be
// had.
void Tfrm_sele_notas::BitBtn4Click()
{
    Tqr_nota& relatorio = relatorio_criado();
    const std::unique_ptr<QPrinter> impressora = impressora_();
    // A null printer is an expected answer, not a failure: the report can still be saved as a
    // file.
    if (!impressora) {
        salva_como_pdf(relatorio);
        return;
    }
    // The range is the expected number of pages, so the bar moves one step for each page reported.
    QProgressDialog progresso(QStringLiteral("Imprimindo o relatório..."), QStringLiteral("Cancelar"), 0,
                              relatorio.paginas_previstas(), this);
    progresso.setWindowTitle(QStringLiteral("Imprimir"));
    // With a window-modal dialog, setValue also processes pending events. That is what lets a
    // click on "Cancelar" be noticed while the pages are being printed in this same thread.
    progresso.setWindowModality(Qt::WindowModal);
    // Qt would otherwise wait a few seconds before showing the dialog, and a short report would
    // print with no way to cancel it.
    progresso.setMinimumDuration(0);
    progresso.setValue(0);
    relatorio.Print(*impressora, [&progresso](int pagina) {
        progresso.setValue(pagina);
        // Returning false tells Print to stop; the question is put anew at each page.
        return !progresso.wasCanceled();
    });
}

// Asks first, since the user pressed "Imprimir" and did not ask for a file. Refusing, or closing
// the file dialog, ends it with nothing saved.
void Tfrm_sele_notas::salva_como_pdf(Tqr_nota& relatorio)
{
    Dialogos& dialogos = principal_.dialogos();
    if (!dialogos.confirmacao_sim_nao(
            QStringLiteral("Não há impressora instalada.\rDeseja salvar o relatório em um arquivo PDF?"), this))
        return;
    QString pasta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (pasta.isEmpty() || !QDir(pasta).exists())
        pasta = QDir::homePath();
    QString arquivo = dialogos.arquivo_para_salvar(QStringLiteral("Salvar Relatório em PDF"),
                                                         QDir(pasta).filePath(QStringLiteral("notas_fiscais.pdf")),
                                                         QStringLiteral("Arquivos PDF (*.pdf)"), this);
    if (arquivo.isEmpty())
        return;
    // A name typed without an extension gets one, so "notas" is saved as "notas.pdf".
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".pdf");
    // The message comes after the save, so a failure raised here goes to the guard's error box and
    // the success text is not shown.
    relatorio.salva_pdf(arquivo);
    dialogos.mensagem(QStringLiteral("Relatório salvo em \"%1\".").arg(QDir::toNativeSeparators(arquivo)), this);
}

void Tfrm_sele_notas::BitBtn5Click()
{
    // Goes through closeEvent like the title bar's close button, so the menu is given back on
    // either path.
    close();
}

// Tells the first showing from later ones. Spontaneous events come from the window system, for
// example when a minimised window is restored, and cause no new read.
void Tfrm_sele_notas::showEvent(QShowEvent* evento)
{
    QWidget::showEvent(evento);
    // Shown again after a correction: the notes may have been corrected, or sent by a month
    // close, meanwhile. The view and the selected note stay; the rows are read afresh, so a
    // note sent in between is neither listed as unsent nor deleted from here.
    if (mostrada_ && !evento->spontaneous())
        executa_tratando(principal_.dialogos(), this, [this] { tab_movimento->Refresh(); });
    // Set after the test, so the first showing skips the refresh: the constructor has only just
    // read the notes.
    mostrada_ = true;
}

void Tfrm_sele_notas::closeEvent(QCloseEvent* evento)
{
    // Wrapped so that a failure to enable the menu is shown and does not escape from the event
    // handler; the window closes all the same.
    executa_tratando(principal_.dialogos(), this, [this] { principal_.habilita_menu(); });
    evento->accept();
}

} // namespace orve
