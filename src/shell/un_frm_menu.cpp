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
#include "un_frm_historico.h"
#include "un_frm_login.h"
#include "un_frm_notas.h"
#include "un_frm_importa_tabelas.h"
#include "un_frm_importa_xml.h"
#include "un_frm_sele.h"
#include "un_mesref.h"
#include "un_mesref_nov.h"
#include "un_frm_unidadesgestoras.h"
#include "un_sobre.h"
#include "un_manual.h"
#include "un_frm_restaura.h"
#include "un_frm_edicao.h"
#include "textos_janela.h"
#include "un_splash.h"

#include <algorithm>
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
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
    // Reached by Tab while the frame has the keyboard; a click leaves the keyboard where it was
    // (in the note window being typed). Enter presses the focused button.
    b->setFocusPolicy(Qt::TabFocus);
    b->setAutoDefault(true);
    return b;
}

// The window or MDI child a control belongs to.
QWidget* moldura(QWidget* w)
{
    while (w && !w->isWindow() && w->windowType() != Qt::SubWindow)
        w = w->parentWidget();
    return w;
}

// The mnemonic a control answers to inside its window: a button's own key (empty when the
// window took it away) or the letter of a label that leads to a field.
QKeySequence mnemonico(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return b->shortcut();
    if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
        return QKeySequence::mnemonic(l->text());
    return {};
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
    // The summary lies on the MDI area's background, at its top left: the area keeps its size
    // (the note windows are centred in it) and a window opened over it covers it.
    lbl_resumo = new QLabel(mdi->viewport());
    lbl_resumo->setObjectName(QStringLiteral("lbl_resumo"));
    lbl_resumo->setFont(fonte_verdana(10, true));
    lbl_resumo->move(12, 8);
    lbl_resumo->setVisible(false);
    // Reached by Tab and read as text by a screen reader (its name is the text it shows).
    lbl_resumo->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    lbl_resumo->setFocusPolicy(Qt::StrongFocus);
    lbl_resumo->setAccessibleDescription(QStringLiteral("Resumo do mês aberto"));

    monta_barra_ferramentas();
    monta_menu();
    monta_barra_status();
    // Sees Alt+letter before the shortcuts are matched (eventFilter).
    qApp->installEventFilter(this);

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
    // The keys of the menu's entries for the two unit commands, shown on the buttons' tips (and
    // read by a screen reader as their description).
    btb_abremes->setToolTip(QStringLiteral("Incluir Notas (F5)"));
    btb_fechames->setToolTip(QStringLiteral("Finalizar Mês (F9)"));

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
    mn_restaura = Menu011->addAction(QStringLiteral("Restaurar Cópia de Segurança..."));
    mn_restaura->setObjectName(QStringLiteral("mn_restaura"));
    mn_importatabelas = Menu011->addAction(QStringLiteral("Importar Tabelas Paradox..."));
    mn_importatabelas->setObjectName(QStringLiteral("mn_importatabelas"));
    mn_no02 = Menu011->addSeparator();
    mn_no02->setEnabled(false);
    mn_sair = Menu011->addAction(QStringLiteral("&Sair"));

    mn_notasfiscais = mainmenu->addMenu(QStringLiteral("&Notas Fiscais"));
    mn_notasfiscais->setObjectName(QStringLiteral("mn_notasfiscais"));
    mn_inclusaonotas = mn_notasfiscais->addAction(QStringLiteral("&Inclusão de Notas"));
    mn_alterames = mn_notasfiscais->addAction(QStringLiteral("Alterar Mês Aberto..."));
    ControleGeral1 = mn_notasfiscais->addAction(QStringLiteral("&Controle Geral"));
    ImportarXML1 = mn_notasfiscais->addAction(QStringLiteral("Importar &XML de Notas..."));
    GerarNovamente1 = mn_notasfiscais->addAction(QStringLiteral("&Gerar Novamente"));
    mn_historico = mn_notasfiscais->addAction(QStringLiteral("&Histórico de Fechamentos"));
    // After the entries that were there before them, so that those keep their places.
    mn_no03 = mn_notasfiscais->addSeparator();
    mn_no03->setEnabled(false);
    mn_incluirnotas = mn_notasfiscais->addAction(QStringLiteral("Incluir &Notas"));
    mn_incluirnotas->setShortcut(QKeySequence(Qt::Key_F5));
    mn_finalizames = mn_notasfiscais->addAction(QStringLiteral("&Finalizar Mês"));
    mn_finalizames->setShortcut(QKeySequence(Qt::Key_F9));
    N1 = mn_notasfiscais->addSeparator();
    N1->setEnabled(false);
    LimparBancodeDados1 = mn_notasfiscais->addAction(QStringLiteral("&Limpar Banco de Dados"));

    // "&Sobre" opens a menu whose first item is the about window: Alt+S and Enter.
    mn_menusobre = mainmenu->addMenu(QStringLiteral("&Sobre"));
    mn_menusobre->setObjectName(QStringLiteral("mn_menusobre"));
    mn_sobre = mn_menusobre->addAction(QStringLiteral("&Sobre"));
    mn_manual = mn_menusobre->addAction(QStringLiteral("&Manual"));
    mn_manual->setShortcut(QKeySequence(Qt::Key_F1));
    // F1 works in every window of the program, not only while the main window is active.
    mn_manual->setShortcutContext(Qt::ApplicationShortcut);

    const std::pair<QAction*, const char*> nomes[] = {
        {mn_login, "mn_login"},
        {mn_dadosunidade, "mn_dadosunidade"},
        {mn_no02, "mn_no02"},
        {mn_sair, "mn_sair"},
        {mn_incluirnotas, "mn_incluirnotas"},
        {mn_finalizames, "mn_finalizames"},
        {mn_no03, "mn_no03"},
        {mn_inclusaonotas, "mn_inclusaonotas"},
        {mn_alterames, "mn_alterames"},
        {ControleGeral1, "ControleGeral1"},
        {ImportarXML1, "ImportarXML1"},
        {GerarNovamente1, "GerarNovamente1"},
        {mn_historico, "mn_historico"},
        {N1, "N1"},
        {LimparBancodeDados1, "LimparBancodeDados1"},
        {mn_sobre, "mn_sobre"},
        {mn_manual, "mn_manual"},
    };
    for (const auto& [acao, nome] : nomes)
        acao->setObjectName(QString::fromLatin1(nome));

    conecta(mn_login, &QAction::triggered, &Tfrm_menu::mn_loginClick);
    conecta(mn_dadosunidade, &QAction::triggered, &Tfrm_menu::mn_dadosunidadeClick);
    conecta(mn_restaura, &QAction::triggered, &Tfrm_menu::mn_restauraClick);
    conecta(mn_importatabelas, &QAction::triggered, &Tfrm_menu::mn_importatabelasClick);
    conecta(mn_sair, &QAction::triggered, &Tfrm_menu::mn_sairClick);
    // The tool bar's commands, by the same handlers (their guard is the buttons' one).
    conecta(mn_incluirnotas, &QAction::triggered, &Tfrm_menu::btb_abremesClick);
    conecta(mn_finalizames, &QAction::triggered, &Tfrm_menu::btb_fechamesClick);
    // "&Inclusão de Notas" is bound to no command.
    conecta(mn_alterames, &QAction::triggered, &Tfrm_menu::mn_alteramesClick);
    conecta(ControleGeral1, &QAction::triggered, &Tfrm_menu::ControleGeral1Click);
    conecta(ImportarXML1, &QAction::triggered, &Tfrm_menu::ImportarXML1Click);
    conecta(GerarNovamente1, &QAction::triggered, &Tfrm_menu::GerarNovamente1Click);
    conecta(mn_historico, &QAction::triggered, &Tfrm_menu::mn_historicoClick);
    conecta(LimparBancodeDados1, &QAction::triggered, &Tfrm_menu::LimparBancodeDados1Click);
    conecta(mn_sobre, &QAction::triggered, &Tfrm_menu::mn_sobreClick);
    conecta(mn_manual, &QAction::triggered, &Tfrm_menu::mn_manualClick);

    define_comandos(false);
}

void Tfrm_menu::monta_barra_status()
{
    statusbar = statusBar();
    statusbar->setObjectName(QStringLiteral("statusbar"));
    statusbar->setSizeGripEnabled(false);
    const int larguras[3] = {60, 72, 50};
    const QString descricoes[3] = {QStringLiteral("Hora"), QStringLiteral("Data"), QStringLiteral("Unidade gestora")};
    for (int i = 0; i < 3; ++i) {
        auto* p = new QLabel(statusbar);
        p->setObjectName(QStringLiteral("painel%1").arg(i));
        p->setAlignment(Qt::AlignCenter);
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setMinimumWidth(larguras[i]);
        p->setAccessibleDescription(descricoes[i]);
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
        // The splash's expiry opens the confirmation window, once the database is open.
        conecta(frm_splash.data(), &Tfrm_splash::expirou, &Tfrm_menu::abre_login);
        if (!dm_)
            frm_splash->segura();
    }
    frm_splash->show();
}

void Tfrm_menu::define_dados(Tdm_dados& dm)
{
    dm_ = &dm;
    if (form_aberto(frm_splash))
        frm_splash->solta();
}

void Tfrm_menu::define_comandos(bool habilitados)
{
    btb_abremes->setEnabled(habilitados);
    btb_fechames->setEnabled(habilitados);
    mn_dadosunidade->setEnabled(habilitados);
    // The submenu and its item in the menu bar: QMenu passes its state on to menuAction().
    mn_notasfiscais->setEnabled(habilitados);
    // Its entries too: a disabled entry refuses its key and an assistive "press", which reach
    // it without opening the menu. The separators stay disabled.
    for (QAction* acao : mn_notasfiscais->actions())
        if (!acao->isSeparator())
            acao->setEnabled(habilitados);
}

void Tfrm_menu::habilita_menu()
{
    define_comandos(true);
    // A unit is started when the commands come back with a unit confirmed (panel 2 names it);
    // a data window closing gives them back too, after its changes.
    if (!painel(2).isEmpty())
        unidade_iniciada_ = true;
    atualiza_resumo();
}

void Tfrm_menu::atualiza_resumo()
{
    lbl_resumo->setVisible(unidade_iniciada_ && dm_);
    if (!lbl_resumo->isVisibleTo(this))
        return;
    // A store that can't be read shows so here, not in a message box every second.
    try {
        versao_resumo_ = dm_->versao_dados();
        const Tdm_dados::ResumoMes resumo = dm_->resumo_mes();
        const QString& m = resumo.mes_aberto;
        const QString mes = m.isEmpty() ? QStringLiteral("Nenhum mês aberto")
                          : QStringLiteral("Mês aberto: ") + (m.size() == 6 ? m.left(2) + QLatin1Char('/') + m.mid(2) : m);
        lbl_resumo->setText(mes + QStringLiteral("      Notas aguardando envio: ") + QString::number(resumo.notas_a_enviar));
    } catch (const ErroBanco&) {
        versao_resumo_ = {-1, -1};
        lbl_resumo->setText(QStringLiteral("Não foi possível ler o mês aberto e as notas a enviar."));
    }
    lbl_resumo->adjustSize();
    lbl_resumo->lower();
}

void Tfrm_menu::desabilita_menu()
{
    define_comandos(false);
}

void Tfrm_menu::abre_login()
{
    unidade_iniciada_ = false;
    atualiza_resumo();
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
    // The summary follows every write to the tables: a note saved or deleted in any window, a
    // month opened, a close, a cleaning.
    if (unidade_iniciada_ && dm_) {
        std::pair<qint64, qint64> versao{-1, -1};
        try {
            versao = dm_->versao_dados();
        } catch (const ErroBanco&) {
        }
        if (versao != versao_resumo_)
            atualiza_resumo();
    }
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

void Tfrm_menu::mn_restauraClick()
{
    // The restore replaces every table under the windows: none may be editing then.
    if (form_aberto(frm_unidadesgestoras) || form_aberto(frm_notas_inclusao) || form_aberto(frm_notas_edicao) ||
        form_aberto(frm_sele_notas) || form_aberto(frm_mesref) || form_aberto(frm_mesref_nov) || form_aberto(frm_login)) {
        dialogos_.mensagem(QStringLiteral("Feche as janelas abertas antes de restaurar uma cópia de segurança."), this);
        return;
    }
    abre_janela(frm_restaura, [this] { return new Tfrm_restaura(this, *this, dados()); });
}

void Tfrm_menu::mn_importatabelasClick()
{
    // The import adds rows under the windows: none may be editing then.
    if (form_aberto(frm_unidadesgestoras) || form_aberto(frm_notas_inclusao) || form_aberto(frm_notas_edicao) ||
        form_aberto(frm_sele_notas) || form_aberto(frm_mesref) || form_aberto(frm_mesref_nov) ||
        form_aberto(frm_importa_xml) || form_aberto(frm_restaura)) {
        dialogos_.mensagem(QStringLiteral("Feche as janelas abertas antes de importar tabelas Paradox."), this);
        return;
    }
    abre_importacao_tabelas(*this, dados(), mn_dadosunidade->isEnabled());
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

void Tfrm_menu::mn_manualClick()
{
    // The window the user pressed F1 in: a note window inside the frame, another top-level
    // window of the program, or the frame itself.
    QString nome = objectName();
    if (QWidget* ativa = QApplication::activeWindow()) {
        nome = ativa->objectName();
        if (ativa == this && mdi->activeSubWindow())
            nome = mdi->activeSubWindow()->objectName();
    }
    const QString pagina = pagina_do_manual(nome);
    Tfrm_manual* manual = abre_janela(frm_manual, [this] { return new Tfrm_manual(this); });
    if (nome != manual->objectName())
        manual->mostra(pagina);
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
    atualiza_resumo();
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

void Tfrm_menu::mn_alteramesClick()
{
    const bool nova = !form_aberto(frm_mesref);
    Tfrm_mesref* janela = abre_alteracao_mes(*this, dados(), sessao_);
    if (janela && nova)
        conecta(janela, &Tfrm_mesref::mesAlterado, &Tfrm_menu::atualiza_resumo);
}

void Tfrm_menu::mn_historicoClick()
{
    abre_janela(frm_historico, [this] { return new Tfrm_historico(this, *this); });
}

void Tfrm_menu::LimparBancodeDados1Click()
{
    // The program can't go on after a failed emptying: closing the main window ends it.
    RespostasDaJanela respostas(dialogos_, this);
    if (limpa_banco_dados(dados(), respostas) == ResultadoLimpeza::Falhou)
        close();
}

QWidget* Tfrm_menu::janela_filha_ativa() const
{
    QWidget* ativa = QApplication::activeWindow();
    if (!ativa)
        return nullptr;
    // A window of its own already has its letters to itself: the menu bar's answer only while
    // the frame is the active window.
    if (ativa != this)
        return nullptr;
    auto* filha = qobject_cast<QMdiSubWindow*>(moldura(QApplication::focusWidget()));
    return filha && filha->mdiArea() == mdi ? filha : nullptr;
}

bool Tfrm_menu::menu_desabilitado(const QKeySequence& tecla) const
{
    // The menu bar would still mark a disabled menu as chosen and keep the keyboard, so that
    // the next key (Escape, a letter) goes to the bar instead of the window below.
    if (QApplication::activeWindow() != this || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    const QList<QAction*> itens = menuBar()->actions();
    return std::any_of(itens.begin(), itens.end(), [&](QAction* a) {
        return !a->isEnabled() && a->isVisible() && QKeySequence::mnemonic(a->text()) == tecla;
    });
}

bool Tfrm_menu::mnemonico_da_janela_filha(const QKeySequence& tecla)
{
    // Only a letter the menu bar also answers to needs settling; the others are the child's alone.
    const QList<QAction*> itens = menuBar()->actions();
    if (std::none_of(itens.begin(), itens.end(), [&](QAction* a) { return QKeySequence::mnemonic(a->text()) == tecla; }))
        return false;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return false;
    QWidget* janela = janela_filha_ativa();
    if (!janela)
        return false;
    QList<QWidget*> alvos;
    for (QWidget* w : janela->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && moldura(w) == janela && mnemonico(w) == tecla)
            alvos << w;
    if (alvos.isEmpty())
        return false;
    janela->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    // One control: pressed (a label: its field takes the keyboard). Several: each press moves
    // the keyboard on to the next, as the window's own keys would.
    if (alvos.size() == 1) {
        QWidget* alvo = alvos.first();
        if (auto* b = qobject_cast<QAbstractButton*>(alvo)) {
            if (b->focusPolicy() & Qt::TabFocus)
                b->setFocus(Qt::ShortcutFocusReason);
            b->animateClick();
        } else {
            static_cast<QLabel*>(alvo)->buddy()->setFocus(Qt::ShortcutFocusReason);
        }
        return true;
    }
    auto destino = [](QWidget* w) {
        auto* l = qobject_cast<QLabel*>(w);
        return l ? l->buddy() : w;
    };
    int atual = -1;
    for (int i = 0; i < alvos.size(); ++i)
        if (destino(alvos.at(i)) == QApplication::focusWidget())
            atual = i;
    destino(alvos.at((atual + 1) % alvos.size()))->setFocus(Qt::ShortcutFocusReason);
    return true;
}

bool Tfrm_menu::eventFilter(QObject* objeto, QEvent* evento)
{
    const QEvent::Type tipo = evento->type();
    if (tipo != QEvent::ShortcutOverride && tipo != QEvent::KeyPress)
        return QMainWindow::eventFilter(objeto, evento);
    auto* tecla = static_cast<QKeyEvent*>(evento);
    const Qt::KeyboardModifiers modificadores = tecla->modifiers() & ~Qt::KeypadModifier;
    if (tipo == QEvent::KeyPress) {
        const bool tomada = tecla_tomada_ && tecla->key() == tecla_tomada_ && modificadores == Qt::AltModifier;
        tecla_tomada_ = 0;
        if (tomada) {
            tecla->accept();
            return true;
        }
        return QMainWindow::eventFilter(objeto, evento);
    }
    // The override is asked before the shortcuts are matched: taking it here keeps the menu
    // bar's letter from acting.
    if (modificadores == Qt::AltModifier && tecla->key() != Qt::Key_Alt && !tecla->isAutoRepeat()
        && (mnemonico_da_janela_filha(QKeySequence(QKeyCombination(modificadores, Qt::Key(tecla->key()))))
            || menu_desabilitado(QKeySequence(QKeyCombination(modificadores, Qt::Key(tecla->key())))))) {
        tecla_tomada_ = tecla->key();
        tecla->accept();
        return true;
    }
    return QMainWindow::eventFilter(objeto, evento);
}

void Tfrm_menu::closeEvent(QCloseEvent* evento)
{
    // The window frees itself (WA_DeleteOnClose); the windows it owns go with it, without
    // their own close handling.
    evento->accept();
}

} // namespace orve
