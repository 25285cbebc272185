#include "un_frm_sele.h"

#include "aplicacao_orve.h"
#include "dialogos.h"
#include "janela_principal.h"
#include "modelo_grade.h"
#include "montagem_janela.h"
#include "recursos.h"
#include "textos_janela.h"
#include "un_frm_edicao.h"
#include "un_dm_dados.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>

namespace orve {

QPointer<Tfrm_sele_notas> frm_sele_notas;

namespace {

const QString campo_gerado = QStringLiteral("mov_tp_gerado");

// A picture of the desktop's theme, or one of Qt's own when the theme has none.
QIcon icone_do_tema(const char* nome, QStyle::StandardPixmap reserva, const QStyle* estilo)
{
    return QIcon::fromTheme(QString::fromLatin1(nome), estilo->standardIcon(reserva));
}

} // namespace

Filtro filtro_da_vista(VistaNotas vista)
{
    if (vista == VistaNotas::Enviadas)
        return Filtro::ou(Filtro::igual(campo_gerado, QStringLiteral("S")), Filtro::igual(campo_gerado, QStringLiteral("G")));
    return Filtro::igual(campo_gerado, QStringLiteral("N"));
}

Tfrm_sele_notas::Tfrm_sele_notas(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : QWidget(owner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                         | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_sele_notas"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Listagem de Notas Fiscais"));
    const QFont fonte = fonte_formulario();
    setFont(fonte);

    // The listing's own cursor on MOVIMENTO, always filtered by the sent state.
    tab_movimento = new Dataset(QString::fromLatin1(nome_banco), QStringLiteral("tab_movimento"), this);
    tab_movimento->setTableName(QStringLiteral("movimento"));
    tab_movimento->FieldByName(u"mov_vl_valor").setMoeda(true);
    tab_movimento->setFilter(filtro_da_vista(VistaNotas::NaoEnviadas));
    tab_movimento->Open();

    GroupBox1 = new QGroupBox(QStringLiteral("Notas Fiscais (Não Enviadas)"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 0, 669, 275);

    dbgrid_movimento_atual = new QTableView(GroupBox1);
    dbgrid_movimento_atual->setObjectName(QStringLiteral("dbgrid_movimento_atual"));
    dbgrid_movimento_atual->setGeometry(2, 15, 511, 250);
    const Qt::Alignment esquerda = Qt::AlignLeft, centro = Qt::AlignHCenter;
    auto coluna = [](const char* campo, const QString& titulo, int largura, Qt::Alignment celulas, Qt::Alignment no_titulo) {
        ColunaGrade c;
        c.campo = QString::fromLatin1(campo);
        c.titulo = titulo;
        c.largura = largura; // -1: the field's default width
        c.alinhamento = celulas;
        c.alinhamento_titulo = no_titulo;
        return c;
    };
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

    QWidget* ordem[] = {dbgrid_movimento_atual, RadioButton1, RadioButton2, BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5};
    for (size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    // Every handler runs through the guard: a failure shows in the error box over this window.
    using J = Tfrm_sele_notas;
    Dialogos& dialogos = principal_.dialogos();
    // A view is applied when its button becomes checked.
    conecta_tratando(RadioButton1, &QRadioButton::toggled, this, dialogos, [this] {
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

    setFixedSize(669, 275);
    // Centred on the screen.
    if (const QScreen* tela = owner ? owner->screen() : screen())
        move(tela->availableGeometry().center() - rect().center());

    FormCreate();
}

Tfrm_sele_notas::~Tfrm_sele_notas() = default;

void Tfrm_sele_notas::FormCreate()
{
    principal_.desabilita_menu();
}

void Tfrm_sele_notas::aplica_vista(VistaNotas vista, const QString& legenda)
{
    vista_ = vista;
    GroupBox1->setTitle(legenda);
    const bool nao_enviadas = vista == VistaNotas::NaoEnviadas;
    BitBtn1->setEnabled(nao_enviadas);
    BitBtn2->setEnabled(nao_enviadas);
    tab_movimento->setFilter(filtro_da_vista(vista));
    tab_movimento->Refresh();
}

void Tfrm_sele_notas::RadioButton1Click()
{
    if (RadioButton1->isChecked())
        aplica_vista(VistaNotas::Enviadas, QStringLiteral("Notas Fiscais (Enviadas)"));
    else
        aplica_vista(VistaNotas::NaoEnviadas, QStringLiteral("Notas Fiscais (Não enviadas)"));
}

void Tfrm_sele_notas::RadioButton2Click()
{
    RadioButton1Click();
}

void Tfrm_sele_notas::BitBtn1Click()
{
    // The correction window belongs to the listing and goes with it. It lists the notes of
    // the open month, not the note selected here.
    if (!principal_.form_aberto(frm_notas_edicao))
        frm_notas_edicao = new Tfrm_notas_edicao(principal_, dm_, sessao_, this);
    hide();
    traz_para_frente(frm_notas_edicao);
}

void Tfrm_sele_notas::BitBtn2Click()
{
    // "Sim" deletes the note: one Enter answers "Não".
    if (!principal_.dialogos().confirmacao_sim_nao(
            QStringLiteral("Você está prestes a Excluir uma Nota Fiscal, Continuar?"), this, BotaoPadrao::Nao))
        return;
    tab_movimento->Delete();
}

Tqr_nota* Tfrm_sele_notas::relatorio() const
{
    return qr_nota_;
}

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

void Tfrm_sele_notas::BitBtn4Click()
{
    Tqr_nota& relatorio = relatorio_criado();
    const std::unique_ptr<QPrinter> impressora = impressora_();
    if (!impressora) {
        salva_como_pdf(relatorio);
        return;
    }
    QProgressDialog progresso(QStringLiteral("Imprimindo o relatório..."), QStringLiteral("Cancelar"), 0,
                              relatorio.paginas_previstas(), this);
    progresso.setWindowTitle(QStringLiteral("Imprimir"));
    progresso.setWindowModality(Qt::WindowModal);
    progresso.setMinimumDuration(0);
    progresso.setValue(0);
    relatorio.Print(*impressora, [&progresso](int pagina) {
        progresso.setValue(pagina);
        return !progresso.wasCanceled();
    });
}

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
    if (QFileInfo(arquivo).suffix().isEmpty())
        arquivo += QStringLiteral(".pdf");
    relatorio.salva_pdf(arquivo);
    dialogos.mensagem(QStringLiteral("Relatório salvo em \"%1\".").arg(QDir::toNativeSeparators(arquivo)), this);
}

void Tfrm_sele_notas::BitBtn5Click()
{
    close();
}

void Tfrm_sele_notas::showEvent(QShowEvent* evento)
{
    QWidget::showEvent(evento);
    // Shown again after a correction: the notes may have been corrected, or sent by a month
    // close, meanwhile. The view and the selected note stay; the rows are read afresh, so a
    // note sent in between is neither listed as unsent nor deleted from here.
    if (mostrada_ && !evento->spontaneous())
        executa_tratando(principal_.dialogos(), this, [this] { tab_movimento->Refresh(); });
    mostrada_ = true;
}

void Tfrm_sele_notas::closeEvent(QCloseEvent* evento)
{
    executa_tratando(principal_.dialogos(), this, [this] { principal_.habilita_menu(); });
    evento->accept();
}

} // namespace orve
