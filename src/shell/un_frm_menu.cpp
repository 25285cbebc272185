#include "un_frm_menu.h"

#include "aplicacao_orve.h"
#include "dialogos.h"
#include "digitos_texto.h"
#include "fechamento.h"
#include "limpeza.h"
#include "locale_orve.h"
#include "recursos.h"
#include "configuracao_motor.h"
#include "un_dm_dados.h"
#include "un_frm_login.h"
#include "un_frm_notas.h"
#include "un_frm_importa_xml.h"
#include "un_frm_sele.h"
#include "un_mesref.h"
#include "un_mesref_nov.h"
#include "un_frm_unidadesgestoras.h"
#include "un_sobre.h"
#include "textos_janela.h"
#include "un_splash.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace orve {

QPointer<Tfrm_menu> frm_menu;

namespace {

const QString titulo_inicial = QStringLiteral("ORVE - Orvenal. ");
const QString titulo_login = QStringLiteral("ORVE - Orvenal");

QPushButton* botao_grande(const QString& texto, int largura, const QIcon& icone, QWidget* pai)
{
    auto* b = new QPushButton(icone, texto, pai);
    b->setFont(fonte_verdana(8, true));
    b->setFixedSize(largura, 33);
    b->setIconSize(QSize(24, 24));
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// Every handler runs through the guard: a failure shows in the error box over this window.
template <class Emissor, class Sinal>
void Tfrm_menu::conecta(Emissor* emissor, Sinal sinal, void (Tfrm_menu::*acao)())
{
    conecta_tratando(emissor, sinal, this, dialogos_, acao);
}

Tfrm_menu::Tfrm_menu(Dialogos& dialogos, const QString& pasta_programa, Tempos tempos, Relogio relogio)
    : QMainWindow(nullptr), dialogos_(dialogos), pasta_programa_(pasta_programa), tempos_(tempos),
      relogio_(relogio ? std::move(relogio) : Relogio([] { return QDateTime::currentDateTime(); }))
{
    frm_menu = this;
    orve_inicia_recursos();
    setObjectName(QStringLiteral("frm_menu"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo_inicial);

    mdi = new QMdiArea(this);
    mdi->setObjectName(QStringLiteral("mdi"));
    mdi->setBackground(Qt::white);
    setCentralWidget(mdi);

    monta_barra_ferramentas();
    monta_menu();
    monta_barra_status();

    timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("timer"));
    timer->setInterval(tempos_.relogio_ms);
    conecta(timer, &QTimer::timeout, &Tfrm_menu::timerTimer);
    timer->start();

    FormCreate();
}

Tfrm_menu::~Tfrm_menu() = default;


void Tfrm_menu::monta_barra_ferramentas()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setMinimumHeight(38);
    ToolBar1->setAutoFillBackground(true);
    ToolBar1->setBackgroundRole(QPalette::Window);

    QStyle* s = style();
    btb_abremes = botao_grande(QStringLiteral("Incluir Notas"), 152, s->standardIcon(QStyle::SP_FileDialogNewFolder), ToolBar1);
    btb_abremes->setObjectName(QStringLiteral("btb_abremes"));
    btb_fechames = botao_grande(QStringLiteral("Finalizar Mês"), 154, s->standardIcon(QStyle::SP_DialogSaveButton), ToolBar1);
    btb_fechames->setObjectName(QStringLiteral("btb_fechames"));
    btb_sair = botao_grande(QStringLiteral("&Sair"), 133, s->standardIcon(QStyle::SP_DialogCloseButton), ToolBar1);
    btb_sair->setObjectName(QStringLiteral("btb_sair"));

    // One band per button, as three separate bars side by side.
    ToolBar1->addWidget(btb_abremes);
    ToolBar1->addSeparator();
    ToolBar1->addWidget(btb_fechames);
    ToolBar1->addSeparator();
    ToolBar1->addWidget(btb_sair);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Alt+S belongs to the menu bar's "&Sobre": the button keeps its underlined S but takes no
    // shortcut, so the first press of Alt+S acts instead of being shared between the two.
    btb_sair->setShortcut(QKeySequence());

    conecta(btb_abremes, &QPushButton::clicked, &Tfrm_menu::btb_abremesClick);
    conecta(btb_fechames, &QPushButton::clicked, &Tfrm_menu::btb_fechamesClick);
    conecta(btb_sair, &QPushButton::clicked, &Tfrm_menu::btb_sairClick);
}

void Tfrm_menu::monta_menu()
{
    QMenuBar* mainmenu = menuBar();
    mainmenu->setObjectName(QStringLiteral("mainmenu"));

    Menu011 = mainmenu->addMenu(QStringLiteral("&Unidades Gestoras"));
    Menu011->setObjectName(QStringLiteral("Menu011"));
    mn_login = Menu011->addAction(QStringLiteral("Efetuar Login"));
    mn_dadosunidade = Menu011->addAction(QStringLiteral("&Dados da Unidade"));
    mn_no02 = Menu011->addSeparator();
    mn_no02->setEnabled(false);
    mn_sair = Menu011->addAction(QStringLiteral("&Sair"));

    mn_notasfiscais = mainmenu->addMenu(QStringLiteral("&Notas Fiscais"));
    mn_notasfiscais->setObjectName(QStringLiteral("mn_notasfiscais"));
    mn_inclusaonotas = mn_notasfiscais->addAction(QStringLiteral("&Inclusão de Notas"));
    ControleGeral1 = mn_notasfiscais->addAction(QStringLiteral("&Controle Geral"));
    ImportarXML1 = mn_notasfiscais->addAction(QStringLiteral("Importar &XML de Notas..."));
    GerarNovamente1 = mn_notasfiscais->addAction(QStringLiteral("&Gerar Novamente"));
    N1 = mn_notasfiscais->addSeparator();
    N1->setEnabled(false);
    LimparBancodeDados1 = mn_notasfiscais->addAction(QStringLiteral("&Limpar Banco de Dados"));

    mn_sobre = mainmenu->addAction(QStringLiteral("&Sobre"));

    const std::pair<QAction*, const char*> nomes[] = {
        {mn_login, "mn_login"},
        {mn_dadosunidade, "mn_dadosunidade"},
        {mn_no02, "mn_no02"},
        {mn_sair, "mn_sair"},
        {mn_inclusaonotas, "mn_inclusaonotas"},
        {ControleGeral1, "ControleGeral1"},
        {ImportarXML1, "ImportarXML1"},
        {GerarNovamente1, "GerarNovamente1"},
        {N1, "N1"},
        {LimparBancodeDados1, "LimparBancodeDados1"},
        {mn_sobre, "mn_sobre"},
    };
    for (const auto& [acao, nome] : nomes)
        acao->setObjectName(QString::fromLatin1(nome));

    conecta(mn_login, &QAction::triggered, &Tfrm_menu::mn_loginClick);
    conecta(mn_dadosunidade, &QAction::triggered, &Tfrm_menu::mn_dadosunidadeClick);
    conecta(mn_sair, &QAction::triggered, &Tfrm_menu::mn_sairClick);
    // "&Inclusão de Notas" is bound to no command.
    conecta(ControleGeral1, &QAction::triggered, &Tfrm_menu::ControleGeral1Click);
    conecta(ImportarXML1, &QAction::triggered, &Tfrm_menu::ImportarXML1Click);
    conecta(GerarNovamente1, &QAction::triggered, &Tfrm_menu::GerarNovamente1Click);
    conecta(LimparBancodeDados1, &QAction::triggered, &Tfrm_menu::LimparBancodeDados1Click);
    conecta(mn_sobre, &QAction::triggered, &Tfrm_menu::mn_sobreClick);

    define_comandos(false);
}

void Tfrm_menu::monta_barra_status()
{
    statusbar = statusBar();
    statusbar->setObjectName(QStringLiteral("statusbar"));
    statusbar->setSizeGripEnabled(false);
    const int larguras[3] = {60, 72, 50};
    for (int i = 0; i < 3; ++i) {
        auto* p = new QLabel(statusbar);
        p->setObjectName(QStringLiteral("painel%1").arg(i));
        p->setAlignment(Qt::AlignCenter);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setMinimumWidth(larguras[i]);
        if (i < 2)
            p->setFixedWidth(larguras[i]);
        // The last panel runs to the right end of the bar.
        statusbar->addWidget(p, i == 2 ? 1 : 0);
        paineis_[i] = p;
    }
}

void Tfrm_menu::FormCreate()
{
    reconstroi_tabelas(pasta_programa_);
    // The start-up pause blocks on purpose: nothing else happens meanwhile.
    if (tempos_.pausa_inicio_ms > 0)
        QThread::msleep(static_cast<unsigned long>(tempos_.pausa_inicio_ms));
    if (!form_aberto(frm_splash)) {
        frm_splash = new Tfrm_splash(this, tempos_.splash_ms, dialogos_);
        // The splash's expiry opens the confirmation window.
        conecta(frm_splash.data(), &Tfrm_splash::expirou, &Tfrm_menu::abre_login);
    }
    frm_splash->show();
}

void Tfrm_menu::define_comandos(bool habilitados)
{
    btb_abremes->setEnabled(habilitados);
    btb_fechames->setEnabled(habilitados);
    mn_dadosunidade->setEnabled(habilitados);
    // The submenu and its item in the menu bar: QMenu passes its state on to menuAction().
    mn_notasfiscais->setEnabled(habilitados);
}

void Tfrm_menu::habilita_menu()
{
    define_comandos(true);
}

void Tfrm_menu::desabilita_menu()
{
    define_comandos(false);
}

void Tfrm_menu::abre_login()
{
    abre_janela(frm_login, [this] { return new Tfrm_login(this, *this, dados(), sessao_); });
    define_titulo(titulo_login);
    define_painel(2, QString());
}

bool Tfrm_menu::valida_cnpj(const QString& texto) const
{
    return orve::valida_cnpj(texto);
}

bool Tfrm_menu::valida_inscricao(const QString& texto) const
{
    return orve::valida_inscricao(texto);
}

Tdm_dados& Tfrm_menu::dados() const
{
    if (!dm_)
        throw ErroBanco(QStringLiteral("O banco de dados não está aberto"));
    return *dm_;
}

QString Tfrm_menu::titulo() const
{
    return windowTitle();
}

void Tfrm_menu::define_titulo(const QString& titulo)
{
    setWindowTitle(titulo);
}

QString Tfrm_menu::painel(int indice) const
{
    return paineis_[indice]->text();
}

void Tfrm_menu::define_painel(int indice, const QString& texto)
{
    paineis_[indice]->setText(texto);
}

void Tfrm_menu::timerTimer()
{
    const QDateTime agora = relogio_();
    define_painel(1, texto_data(agora.date()));
    define_painel(0, texto_hora(agora.time()));
}

void Tfrm_menu::mn_loginClick()
{
    desabilita_menu();
    define_titulo(titulo_login);
    define_painel(2, QString());
    abre_login();
}

void Tfrm_menu::mn_dadosunidadeClick()
{
    abre_janela(frm_unidadesgestoras, [this] { return new Tfrm_unidadesgestoras(this, *this, dados(), sessao_, modo_cadastro(sessao_)); });
}

void Tfrm_menu::mn_sairClick()
{
    close();
}

void Tfrm_menu::btb_sairClick()
{
    if (dialogos_.confirmacao_sim_nao(QStringLiteral("Deseja Sair do sistema?"), this))
        close();
}

void Tfrm_menu::mn_sobreClick()
{
    abre_janela(frm_sobre, [this] { return new Tfrm_sobre(this); });
}

void Tfrm_menu::btb_abremesClick()
{
    // A month is open while REFERENCIAS holds a row; read the table as it is now.
    Dataset& referencias = *dados().qry_referencias;
    referencias.Refresh();
    if (referencias.RecordCount() >= 1)
        abre_inclusao_notas();
    else
        abre_janela(frm_mesref, [this] { return new Tfrm_mesref(this, *this, dados(), sessao_); });
}

void Tfrm_menu::abre_inclusao_notas()
{
    orve::abre_inclusao_notas(*this, dados(), sessao_);
}

void Tfrm_menu::btb_fechamesClick()
{
    FechamentoMes(dados(), dialogos_, pasta_disquete(), sessao_.cnpj_unidade).fecha_mes();
}

void Tfrm_menu::gera_disquete(const QString& referencia, bool regerar)
{
    FechamentoMes(dados(), dialogos_, pasta_disquete(), sessao_.cnpj_unidade).gera_disquete(referencia, regerar);
}

void Tfrm_menu::ControleGeral1Click()
{
    // A listing hidden by "Modificar Dados" is still alive: it is shown again as it was.
    abre_janela(frm_sele_notas, [this] { return new Tfrm_sele_notas(this, *this, dados(), sessao_); });
}

void Tfrm_menu::ImportarXML1Click()
{
    abre_importacao_xml(*this, dados(), sessao_);
}

void Tfrm_menu::GerarNovamente1Click()
{
    abre_janela(frm_mesref_nov, [this] { return new Tfrm_mesref_nov(this, *this, dados(), sessao_); });
}

void Tfrm_menu::LimparBancodeDados1Click()
{
    // The program can't go on after a failed emptying: closing the main window ends it.
    if (limpa_banco_dados(dados(), dialogos_, this) == ResultadoLimpeza::Falhou)
        close();
}

void Tfrm_menu::closeEvent(QCloseEvent* evento)
{
    // The window frees itself (WA_DeleteOnClose); the windows it owns go with it, without
    // their own close handling.
    evento->accept();
}

} // namespace orve
