// The main window, the splash and the about window, through their real classes, with
// scripted dialogs, zero delays and a fixed clock.
#include "apoio_testes.h"
#include "aplicacao_orve.h"
#include "dialogos_roteirizados.h"
#include "digitos.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_historico.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"
#include "un_frm_sele.h"
#include "un_mesref.h"
#include "un_frm_unidadesgestoras.h"
#include "un_sobre.h"
#include "un_splash.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>
#include <memory>

using namespace orve;

namespace {

// The session of the main window under test.
Sessao& sessao() { return frm_menu->sessao(); }


const QDateTime agora_fixo(QDate(2024, 3, 5), QTime(9, 7, 3));

void processa_exclusoes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A note window in miniature: a field and a "&Sair", inside the frame's MDI area.
struct JanelaFilha {
    QWidget* conteudo = new QWidget;
    QLineEdit* campo = new QLineEdit(conteudo);
    QPushButton* sair = new QPushButton(QStringLiteral("&Sair"), conteudo);
    QMdiSubWindow* sub = nullptr;

    JanelaFilha(QMdiArea* area, const QString& titulo)
    {
        conteudo->setWindowTitle(titulo);
        sair->move(0, 30);
        sub = area->addSubWindow(conteudo);
        sub->show();
    }
};

// The item of `menu` for `acao` as an assistive technology sees it.
QAccessibleInterface* item_acessivel(QMenu* menu, QAction* acao)
{
    QAccessibleInterface* m = QAccessible::queryAccessibleInterface(menu);
    for (int i = 0; m && i < m->childCount(); ++i)
        if (m->child(i)->text(QAccessible::Name) == acao->text().remove(QLatin1Char('&')))
            return m->child(i);
    return nullptr;
}

} // namespace

class TesteMenu : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;
    QPointer<Tfrm_menu> menu_;

    // The four unit-dependent commands, in their order.
    QList<bool> comandos() const
    {
        return {menu_->btb_abremes->isEnabled(), menu_->btb_fechames->isEnabled(), menu_->mn_dadosunidade->isEnabled(),
                menu_->mn_notasfiscais->menuAction()->isEnabled()};
    }
    static QList<bool> todos(bool v) { return {v, v, v, v}; }

    // Lets the splash's timer fire (zero delay) and the closed splash go.
    void expira_splash()
    {
        QTRY_VERIFY(!frm_splash);
    }

    int excecoes_antes_ = 0;

    static AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

private slots:
    void init()
    {
        excecoes_antes_ = app().excecoes_na_rede();
        banco_ = std::make_unique<teste::BancoTemporario>();
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        menu_ = new Tfrm_menu(*dialogos_, banco_->pasta.caminho(), Tempos::sem_espera(), [] { return agora_fixo; });
        menu_->define_dados(*banco_->dm);
    }

    void cleanup()
    {
        delete menu_.data();
        processa_exclusoes();
        dialogos_.reset();
        banco_.reset();
        // Every failure was stopped by the guard of its handler.
        QCOMPARE(app().excecoes_na_rede(), excecoes_antes_);
    }

    void estado_logo_apos_o_inicio()
    {
        QCOMPARE(frm_menu.data(), menu_.data());
        QCOMPARE(menu_->titulo(), QStringLiteral("ORVE - Orvenal. "));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(menu_->painel(i), QString());
        QCOMPARE(comandos(), todos(false));
        for (QAction* a : {menu_->mn_login, menu_->mn_sair, menu_->mn_sobre, menu_->Menu011->menuAction()})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));
        // The entries of the disabled "&Notas Fiscais" are disabled with it.
        for (QAction* a : menu_->mn_notasfiscais->actions())
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        QVERIFY(menu_->btb_sair->isEnabled());
        QVERIFY(!menu_->mn_no02->isEnabled() && menu_->mn_no02->isSeparator());
        QVERIFY(!menu_->N1->isEnabled() && menu_->N1->isSeparator());
        QCOMPARE(menu_->btb_sair->text(), QStringLiteral("&Sair"));
        QCOMPARE(menu_->btb_fechames->text(), QStringLiteral("Finalizar Mês"));

        // The splash is up and the confirmation window not yet.
        QVERIFY(menu_->form_aberto(frm_splash));
        QVERIFY(frm_splash->isVisible());
        QCOMPARE(frm_splash->size(), QSize(364, 226));
        QVERIFY(frm_splash->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(frm_splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!frm_splash->Image1->pixmap().isNull());
        QCOMPARE(frm_splash->Image1->pixmap().size(), QSize(364, 226));
        QVERIFY(!menu_->form_aberto(frm_login));
    }

    void relogio_preenche_hora_e_data()
    {
        QTRY_COMPARE(menu_->painel(0), QStringLiteral("09:07:03"));
        QCOMPARE(menu_->painel(1), QStringLiteral("05/03/2024"));
        QCOMPARE(menu_->painel(2), QString());
    }

    void expiracao_do_splash_abre_o_login_uma_vez()
    {
        expira_splash();
        QVERIFY(menu_->form_aberto(frm_login));
        QVERIFY(frm_login->isVisible());
        QCOMPARE(frm_login->windowTitle(), QStringLiteral("Confirmação de Unidade Gestora"));
        QCOMPARE(frm_login->parent(), menu_.data());
        QCOMPARE(menu_->titulo(), QStringLiteral("ORVE - Orvenal"));
        QCOMPARE(comandos(), todos(false));
        QTest::qWait(0);
        QCOMPARE(menu_->findChildren<Tfrm_login*>().size(), 1);
    }

    // "Efetuar Login" before the splash expires: the expiry only brings that window forward,
    // and again resets the caption and panel 2, leaving the commands alone.
    void login_antes_da_expiracao()
    {
        menu_->mn_loginClick();
        QPointer<Tfrm_login> primeiro = frm_login;
        QVERIFY(menu_->form_aberto(primeiro));
        QCOMPARE(menu_->titulo(), QStringLiteral("ORVE - Orvenal"));

        // Meanwhile a unit is confirmed.
        menu_->define_titulo(QStringLiteral("ORVE - Orvenal (Unidade: ESCOLA X)."));
        menu_->define_painel_unidade(QStringLiteral("UNIDADE GESTORA:      ESCOLA X"));
        menu_->habilita_menu();

        expira_splash();
        QCOMPARE(frm_login.data(), primeiro.data());
        QCOMPARE(menu_->findChildren<Tfrm_login*>().size(), 1);
        QCOMPARE(menu_->titulo(), QStringLiteral("ORVE - Orvenal"));
        QCOMPARE(menu_->painel(2), QString());
        QCOMPARE(comandos(), todos(true));
    }

    void efetuar_login_desabilita_e_limpa()
    {
        expira_splash();
        frm_login->close();
        processa_exclusoes();
        QVERIFY(!frm_login);
        menu_->habilita_menu();
        menu_->define_painel_unidade(QStringLiteral("UNIDADE GESTORA:      ESCOLA X"));
        sessao().cnpj_unidade = QStringLiteral("40718265000144");

        menu_->mn_loginClick();
        QCOMPARE(comandos(), todos(false));
        QCOMPARE(menu_->titulo(), QStringLiteral("ORVE - Orvenal"));
        QCOMPARE(menu_->painel(2), QString());
        QVERIFY(menu_->form_aberto(frm_login));
        QCOMPARE(sessao().cnpj_unidade, QStringLiteral("40718265000144"));
    }

    void habilita_e_desabilita()
    {
        menu_->habilita_menu();
        QCOMPARE(comandos(), todos(true));
        QVERIFY(menu_->mn_notasfiscais->isEnabled()); // the submenu itself follows its item
        menu_->habilita_menu();
        QCOMPARE(comandos(), todos(true));
        menu_->desabilita_menu();
        QCOMPARE(comandos(), todos(false));
        QVERIFY(!menu_->mn_notasfiscais->isEnabled());
    }

    // The entries of "&Notas Fiscais" follow their menu, separators aside: a disabled one
    // says so to an assistive technology and neither its "press" nor a trigger runs it.
    void itens_seguem_o_menu_das_notas()
    {
        const QList<QAction*> itens = menu_->mn_notasfiscais->actions();
        for (bool habilitados : {true, false}) {
            if (habilitados)
                menu_->habilita_menu();
            else
                menu_->desabilita_menu();
            for (QAction* a : itens)
                QVERIFY2(a->isEnabled() == (habilitados && !a->isSeparator()), qPrintable(a->objectName()));
        }
        QAccessibleInterface* item = item_acessivel(menu_->mn_notasfiscais, menu_->ControleGeral1);
        QVERIFY(item);
        QVERIFY(item->state().disabled);
        if (QAccessibleActionInterface* acoes = item->actionInterface())
            acoes->doAction(QAccessibleActionInterface::pressAction());
        menu_->ControleGeral1->trigger();
        QTest::qWait(0);
        QVERIFY(!menu_->form_aberto(frm_sele_notas));

        menu_->habilita_menu();
        QVERIFY(!item_acessivel(menu_->mn_notasfiscais, menu_->ControleGeral1)->state().disabled);
        menu_->ControleGeral1->trigger();
        QVERIFY(menu_->form_aberto(frm_sele_notas));
    }

    // "Incluir Notas" and "Finalizar Mês" of the tool bar have their entries in "&Notas
    // Fiscais" and their keys, which act only while the buttons are enabled.
    void teclas_dos_comandos_da_barra_data()
    {
        QTest::addColumn<int>("tecla");
        QTest::addColumn<bool>("fecha"); // "Finalizar Mês": its first question; else the month window
        QTest::newRow("Incluir Notas") << int(Qt::Key_F5) << false;
        QTest::newRow("Finalizar Mês") << int(Qt::Key_F9) << true;
    }

    void teclas_dos_comandos_da_barra()
    {
        QFETCH(int, tecla);
        QFETCH(bool, fecha);
        delete frm_splash.data();
        menu_->show();
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        QAction* acao = fecha ? menu_->mn_finalizames : menu_->mn_incluirnotas;
        QCOMPARE(acao->shortcut(), QKeySequence(tecla));
        QVERIFY(menu_->mn_notasfiscais->actions().contains(acao));
        QPushButton* botao = fecha ? menu_->btb_fechames : menu_->btb_abremes;
        QVERIFY(botao->toolTip().contains(acao->shortcut().toString(QKeySequence::NativeText)));
        auto agiu = [&] { return fecha ? dialogos_->mostrados().size() == 1 : menu_->form_aberto(frm_mesref); };

        QTest::keyClick(menu_, Qt::Key(tecla));
        QTest::qWait(0);
        QVERIFY(!acao->isEnabled());
        QVERIFY(!agiu());
        QCOMPARE(dialogos_->mostrados().size(), 0);

        menu_->habilita_menu();
        QVERIFY(acao->isEnabled());
        if (fecha)
            dialogos_->responde_sim_nao(u"Deseja Continuar com o processo de fechamento de mês?", false);
        QTest::keyClick(menu_, Qt::Key(tecla));
        QVERIFY(agiu());
        QCOMPARE(dialogos_->pendentes(), 0);

        menu_->desabilita_menu();
        QCOMPARE(acao->isEnabled(), botao->isEnabled());
    }

    // The frame's own controls by Tab: the three buttons of the tool bar (Enter presses the
    // focused one) and the month summary, which a screen reader reads as its text.
    void barra_e_resumo_pelo_teclado()
    {
        delete frm_splash.data();
        menu_->show();
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        menu_->define_painel_unidade(QStringLiteral("UNIDADE GESTORA:      ESCOLA X"));
        menu_->habilita_menu();
        QVERIFY(menu_->lbl_resumo->isVisible());

        QSet<QWidget*> alcancados;
        menu_->btb_abremes->setFocus(Qt::TabFocusReason);
        for (int i = 0; i < 10 && QApplication::focusWidget(); ++i) {
            alcancados.insert(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{menu_->btb_abremes, menu_->btb_fechames, menu_->btb_sair, menu_->lbl_resumo})
            QVERIFY2(alcancados.contains(w), qPrintable(w->objectName()));

        QAccessibleInterface* resumo = QAccessible::queryAccessibleInterface(menu_->lbl_resumo);
        QCOMPARE(resumo->text(QAccessible::Name), menu_->lbl_resumo->text());
        QVERIFY(resumo->state().focusable);
        QVERIFY(!resumo->text(QAccessible::Description).isEmpty());

        menu_->btb_sair->setFocus(Qt::TabFocusReason);
        dialogos_->responde_sim_nao(QStringLiteral("Deseja Sair do sistema?"), false);
        QTest::keyClick(menu_->btb_sair, Qt::Key_Return);
        QCOMPARE(dialogos_->pendentes(), 0);
    }

    // Alt+S while a child window has the keyboard presses its "&Sair", not the menu bar's
    // "&Sobre", and the field that had the keyboard takes no letter.
    void alt_s_vai_para_a_janela_filha_data()
    {
        QTest::addColumn<bool>("mdi");
        QTest::newRow("janela dentro da principal") << true;
        QTest::newRow("janela por cima da principal") << false;
    }

    void alt_s_vai_para_a_janela_filha()
    {
        QFETCH(bool, mdi);
        delete frm_splash.data();
        menu_->show();
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        if (mdi) {
            JanelaFilha filha(menu_->mdi, QStringLiteral("Notas"));
            QSignalSpy saiu(filha.sair, &QPushButton::clicked);
            menu_->mdi->setActiveSubWindow(filha.sub);
            filha.campo->setFocus();
            QVERIFY(filha.campo->hasFocus());
            QTest::keyClick(filha.campo, Qt::Key_S, Qt::AltModifier);
            QVERIFY(!QApplication::activePopupWidget());
            QTRY_COMPARE(saiu.size(), 1);
            QCOMPARE(filha.campo->text(), QString());
        } else {
            menu_->mn_historicoClick();
            QPointer<Tfrm_historico> janela = frm_historico;
            // Activations still queued from the frame's showing come first.
            QTest::qWait(50);
            janela->activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), janela.data());
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : janela.data(), Qt::Key_S, Qt::AltModifier);
            QVERIFY(!QApplication::activePopupWidget());
            QTRY_VERIFY(!menu_->form_aberto(janela));
        }
        // With the frame's own controls holding the keyboard the letter is the menu bar's.
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        menu_->btb_sair->setFocus();
        QTest::keyClick(menu_->btb_sair, Qt::Key_S, Qt::AltModifier);
        QCOMPARE(QApplication::activePopupWidget(), menu_->mn_menusobre);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QCOMPARE(dialogos_->mostrados().size(), 0);
    }

    // While the notes menu is disabled (a note window is open) its Alt+N neither opens nor
    // marks it: the keyboard stays in the window's field, so the next key (Escape, a digit)
    // is the window's.
    void alt_de_menu_desabilitado_fica_na_janela()
    {
        delete frm_splash.data();
        menu_->show();
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        menu_->desabilita_menu();
        JanelaFilha filha(menu_->mdi, QStringLiteral("Notas"));
        menu_->mdi->setActiveSubWindow(filha.sub);
        filha.campo->setFocus();
        QVERIFY(filha.campo->hasFocus());
        QTest::keyClick(filha.campo, Qt::Key_N, Qt::AltModifier);
        QVERIFY(!QApplication::activePopupWidget());
        QCOMPARE(menu_->menuBar()->activeAction(), nullptr);
        QCOMPARE(QApplication::focusWidget(), filha.campo);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_7);
        QCOMPARE(filha.campo->text(), QStringLiteral("7"));
        // Enabled again, the same letter opens it.
        menu_->habilita_menu();
        QTest::keyClick(filha.campo, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(QApplication::activePopupWidget(), menu_->mn_notasfiscais);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    }

    // Ctrl+Tab goes from one window inside the frame to the next.
    void ctrl_tab_entre_as_janelas_da_principal()
    {
        delete frm_splash.data();
        menu_->show();
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        JanelaFilha primeira(menu_->mdi, QStringLiteral("Primeira"));
        JanelaFilha segunda(menu_->mdi, QStringLiteral("Segunda"));
        menu_->mdi->setActiveSubWindow(segunda.sub);
        segunda.campo->setFocus();
        QTest::keyPress(segunda.campo, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyRelease(segunda.campo, Qt::Key_Tab, Qt::ControlModifier);
        QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Control);
        QTRY_COMPARE(menu_->mdi->activeSubWindow(), primeira.sub);
        QVERIFY(primeira.sub->isAncestorOf(QApplication::focusWidget()));
    }

    // "Alterar Mês Aberto..." lies in "&Notas Fiscais", after "&Inclusão de Notas": reachable
    // exactly while the note commands are enabled.
    void alterar_mes_entre_os_comandos_das_notas()
    {
        const QList<QAction*> itens = menu_->mn_notasfiscais->actions();
        QCOMPARE(itens.first(), menu_->mn_inclusaonotas);
        QCOMPARE(itens.indexOf(menu_->mn_alterames), 1);
        QCOMPARE(menu_->mn_alterames->text(), QStringLiteral("Alterar Mês Aberto..."));
        QVERIFY(!menu_->mn_notasfiscais->menuAction()->isEnabled());
        QVERIFY(!menu_->mn_alterames->isEnabled());
        menu_->habilita_menu();
        QVERIFY(menu_->mn_notasfiscais->menuAction()->isEnabled());
        QVERIFY(menu_->mn_alterames->isEnabled());
        menu_->desabilita_menu();
        QVERIFY(!menu_->mn_notasfiscais->menuAction()->isEnabled());
        QVERIFY(!menu_->mn_alterames->isEnabled());
    }

    // "&Sobre" twice shows one window; once it is closed, a fresh one.
    void sobre_abre_uma_instancia()
    {
        menu_->mn_sobreClick();
        QPointer<Tfrm_sobre> primeiro = frm_sobre;
        menu_->mn_sobreClick();
        QCOMPARE(frm_sobre.data(), primeiro.data());
        QCOMPARE(menu_->findChildren<Tfrm_sobre*>().size(), 1);
        QVERIFY(primeiro->isVisible());

        QCOMPARE(primeiro->windowTitle(), QStringLiteral("Sobre"));
        QCOMPARE(primeiro->size(), QSize(249, 262));
        QVERIFY(primeiro->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(primeiro->GroupBox1->title(), QStringLiteral("ORVE - Orvenal v1.02"));
        QVERIFY(primeiro->RichEdit1->isReadOnly());
        const QStringList linhas = primeiro->RichEdit1->toPlainText().split(QLatin1Char('\n'));
        QCOMPARE(linhas.size(), 11);
        QCOMPARE(linhas.mid(0, 4), (QStringList{QStringLiteral("Orvenal."), QString(), QStringLiteral("Versão: 1.02"), QString()}));
        QCOMPARE(linhas.at(8), QString());
        QCOMPARE(linhas.at(9), QStringLiteral("Programador Responsável:"));
        QVERIFY(linhas.at(10).startsWith(QString(12, QLatin1Char(' '))) && linhas.at(10).at(12) != QLatin1Char(' '));

        // Escape closes it (nothing to lose there); closed but not yet deleted already counts
        // as gone.
        primeiro->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(primeiro));
        primeiro->RichEdit1->setFocus();
        QTest::keyClick(primeiro->RichEdit1, Qt::Key_Escape);
        QVERIFY(!primeiro->isVisible());
        QVERIFY(!menu_->form_aberto(primeiro));
        menu_->mn_sobreClick();
        QVERIFY(frm_sobre.data() != primeiro.data());
        QVERIFY(frm_sobre->isVisible());
        processa_exclusoes();
        QVERIFY(!primeiro);
        QCOMPARE(menu_->findChildren<Tfrm_sobre*>().size(), 1);
    }

    // Alt+S is shared by the menu's "&Sobre" and the tool button "&Sair": the first press acts,
    // and it is the menu bar's: it opens the "&Sobre" menu with its first item, the about
    // window, ready for Enter. The button keeps its caption and still acts when clicked.
    void alt_s_abre_o_sobre_na_primeira_vez()
    {
        delete frm_splash.data();
        menu_->show();
        menu_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(menu_));
        QTest::keyClick(menu_, Qt::Key_S, Qt::AltModifier);
        auto* aberto = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QCOMPARE(aberto, menu_->mn_menusobre);
        QCOMPARE(aberto->activeAction(), menu_->mn_sobre);
        QTest::keyClick(aberto, Qt::Key_Return);
        QVERIFY(menu_->form_aberto(frm_sobre));
        QCOMPARE(menu_->btb_sair->text(), QStringLiteral("&Sair"));
        QCOMPARE(dialogos_->mostrados().size(), 0);
    }

    void form_aberto_por_identidade()
    {
        QVERIFY(!menu_->form_aberto(nullptr));
        QVERIFY(!menu_->form_aberto(frm_sobre)); // never set
        menu_->mn_sobreClick();
        QPointer<Tfrm_sobre> janela = frm_sobre;
        QVERIFY(menu_->form_aberto(janela));
        // Another live window of the same class is not the one remembered.
        auto* outra = new Tfrm_sobre(menu_);
        outra->show();
        QVERIFY(menu_->form_aberto(outra));
        delete janela.data();
        QVERIFY(!janela);
        QVERIFY(!frm_sobre);
        QVERIFY(!menu_->form_aberto(frm_sobre));
        QVERIFY(menu_->form_aberto(menu_));
    }

    void dados_da_unidade_reusa_a_janela()
    {
        menu_->habilita_menu();
        menu_->mn_dadosunidadeClick();
        QPointer<Tfrm_unidadesgestoras> primeiro = frm_unidadesgestoras;
        QVERIFY(menu_->form_aberto(primeiro));
        QCOMPARE(primeiro->parent(), menu_.data());
        menu_->mn_dadosunidadeClick();
        QCOMPARE(frm_unidadesgestoras.data(), primeiro.data());
        QCOMPARE(menu_->findChildren<Tfrm_unidadesgestoras*>().size(), 1);
    }

    void sair_pela_barra_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::newRow("Não continua") << false;
        QTest::newRow("Sim fecha") << true;
    }

    void sair_pela_barra()
    {
        QFETCH(bool, sim);
        menu_->show();
        dialogos_->responde_sim_nao(QStringLiteral("Deseja Sair do sistema?"), sim);
        QTest::mouseClick(menu_->btb_sair, Qt::LeftButton);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(dialogos_->mostrados().last().dono.data(), menu_.data());
        processa_exclusoes();
        QCOMPARE(menu_.isNull(), sim);
        if (!sim)
            QVERIFY(menu_->isVisible());
    }

    // The menu's "&Sair" and the window's own close end at once, with no question, and take
    // the windows the main window owns with them, without their own close handling.
    void sair_sem_pergunta_data()
    {
        QTest::addColumn<bool>("pelo_menu");
        QTest::newRow("menu Sair") << true;
        QTest::newRow("botão de fechar") << false;
    }

    void sair_sem_pergunta()
    {
        QFETCH(bool, pelo_menu);
        menu_->show();
        expira_splash();
        menu_->mn_sobreClick();
        QVERIFY(frm_login && frm_sobre);
        if (pelo_menu)
            menu_->mn_sair->trigger();
        else
            menu_->close();
        processa_exclusoes();
        QVERIFY(!menu_);
        QVERIFY(!frm_menu);
        QVERIFY(!frm_login);
        QVERIFY(!frm_sobre);
    }

    void comandos_posteriores_nao_fazem_nada()
    {
        menu_->habilita_menu();
        const int filhos = menu_->findChildren<QWidget*>().size();
        // "Finalizar Mês" runs the month close: "No" at its first question ends it.
        dialogos_->responde_sim_nao(u"Deseja Continuar com o processo de fechamento de mês?", false);
        menu_->btb_fechames->click();
        menu_->mn_inclusaonotas->trigger();
        QCOMPARE(menu_->findChildren<QWidget*>().size(), filhos);
        QCOMPARE(dialogos_->mostrados().size(), 1);
    }

    void verificacao_do_cnpj_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<bool>("valido");
        QTest::addColumn<QString>("erro"); // the conversion error's text, empty when none
        QTest::newRow("dígitos") << QStringLiteral("40718265000144") << true << QString();
        QTest::newRow("com pontuação") << QStringLiteral("40.718.265/0001-44") << true << QString();
        QTest::newRow("dígito errado") << QStringLiteral("40718265000145") << false << QString();
        QTest::newRow("vazio") << QString() << false << QString();
        QTest::newRow("lacuna") << QStringLiteral("4071826 000144") << false << QStringLiteral("' ' is not a valid integer value");
        QTest::newRow("acento") << QStringLiteral("4071826é000144") << false << QStringLiteral("'é' is not a valid integer value");
        QTest::newRow("fora do Latin-1") << QStringLiteral("4071826€000144") << false << QStringLiteral("'?' is not a valid integer value");
        // One character per position: a character beyond the BMP still takes one.
        QTest::newRow("emoji no fim") << QStringLiteral("407182650001\U0001F600") << false << QString();
        QTest::newRow("acento no fim") << QStringLiteral("407182650001é4") << false << QString();
    }

    void verificacao_do_cnpj()
    {
        QFETCH(QString, texto);
        QFETCH(bool, valido);
        QFETCH(QString, erro);
        if (erro.isEmpty()) {
            QCOMPARE(menu_->valida_cnpj(texto), valido);
            return;
        }
        try {
            menu_->valida_cnpj(texto);
            QFAIL("devia levantar o erro de conversão");
        } catch (const ErroConversao& e) {
            QCOMPARE(texto_da_excecao(e), erro);
        }
    }

    void verificacao_da_inscricao()
    {
        QVERIFY(menu_->valida_inscricao(QStringLiteral("00000000710458")));
        QVERIFY(menu_->valida_inscricao(QStringLiteral("710458")));
        QVERIFY(!menu_->valida_inscricao(QStringLiteral("00000000710459")));
        QVERIFY(!menu_->valida_inscricao(QStringLiteral("7104é8")));
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteMenu teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_menu.moc"
