#pragma once
// The main window: the MDI frame with the menu, the tool bar, the status bar and its clock.
// Every other window is opened from here (or from a window opened here) by one rule: the
// window's reference is asked with form_aberto; a new instance is created only when the
// remembered one is gone; then it is shown.
#include "janela_principal.h"
#include "sessao.h"
#include "tempos.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QString>

class QLabel;
class QMdiArea;
class QStatusBar;
class QTimer;
class QToolBar;

namespace orve {

class Tdm_dados;
class Tfrm_menu;

// The main window's reference. The other windows' references live beside their classes. A
// reference is set when its window is created and never cleared by hand; they are QPointers,
// so a reference to a window that has been freed reads as null, and a new window that happens
// to get the storage of a freed one is never taken for it.
extern QPointer<Tfrm_menu> frm_menu;

// The other windows reach the main window only through the JanelaPrincipal it gives them.
class Tfrm_menu : public QMainWindow, public JanelaPrincipal {
    Q_OBJECT
public:
    // Becomes `frm_menu` and runs FormCreate: the rebuild of the table files of
    // `pasta_programa`, the start-up pause and the splash. The windows it opens receive
    // `dialogos`, the data module (handed over by define_dados once it is open) and the
    // session it owns. Frees itself when closed.
    Tfrm_menu(Dialogos& dialogos, const QString& pasta_programa, Tempos tempos = Tempos::programa(),
              Relogio relogio = {});
    ~Tfrm_menu() override;

    // --- what the windows are offered (JanelaPrincipal) --------------------------------------
    QWidget* janela() override { return this; }
    Dialogos& dialogos() override { return dialogos_; }
    QMdiArea* area_mdi() const override { return mdi; }
    // The four unit-dependent commands, in this order: "Incluir Notas", "Finalizar Mês",
    // "&Dados da Unidade", "&Notas Fiscais" (with each entry of that menu, so that a disabled
    // entry can't be run by its key or by an assistive technology).
    void habilita_menu() override;
    void desabilita_menu() override;
    QString titulo() const override;
    void define_titulo(const QString& titulo) override;
    QString painel(int indice) const override;
    void define_painel(int indice, const QString& texto) override;

    const Tempos& tempos() const { return tempos_; }

    // The data module the windows work on; the program opens it after the main window. It
    // must outlive the main window. Until it is handed over the splash's expiry waits (the
    // opening's questions may be up, and the confirmation window needs the data): an expiry
    // due meanwhile follows at once.
    void define_dados(Tdm_dados& dm);
    // Throws ErroBanco while no data module was handed over.
    Tdm_dados& dados() const;
    // The session of this run (the working unit and the open month).
    Sessao& sessao() { return sessao_; }
    const Sessao& sessao() const { return sessao_; }

    // The check digits, as the main window offers them (see digitos_texto.h).
    bool valida_cnpj(const QString& texto) const;
    bool valida_inscricao(const QString& texto) const;

    // Opens (or brings forward) the unit confirmation window; caption "ORVE - Orvenal",
    // status panel 2 cleared.
    void abre_login();
    // Opens (or brings forward) the note entry window of the open month.
    void abre_inclusao_notas();
    // Panel 2, verbatim ("UNIDADE GESTORA:      " + description, or empty).
    void define_painel_unidade(const QString& texto) { define_painel(2, texto); }

    // --- handlers ---------------------------------------------------------------------------
    void FormCreate();
    void timerTimer();
    void mn_loginClick();
    void mn_dadosunidadeClick();
    // "Restaurar Cópia de Segurança...": the list of the safety copies, once no window that
    // edits data is open.
    void mn_restauraClick();
    // "Importar Tabelas Paradox...": a unit's live tables, reviewed and brought in, once no
    // window that edits data is open.
    void mn_importatabelasClick();
    void mn_sairClick();
    void mn_sobreClick();
    // "&Manual" and F1 (from any window of the program): the user's manual, at the section of
    // the window that has the keyboard.
    void mn_manualClick();
    void btb_sairClick();
    // "Incluir Notas": the note entry window when a month is open, else the month window.
    void btb_abremesClick();
    // Commands whose windows come later: enabled as the table says, doing nothing yet.
    void btb_fechamesClick();
    // The diskette write of the month close and of the regeneration (work in FechamentoMes).
    void gera_disquete(const QString& referencia, bool regerar) override;
    void ControleGeral1Click();
    // "Importar XML de Notas...": the files or folder of invoices, then their review.
    void ImportarXML1Click();
    // "&Gerar Novamente": the regeneration window (one at a time).
    void GerarNovamente1Click();
    // "Alterar Mês Aberto...": while the open month has no note, the month window changes it;
    // the summary shows the new month.
    void mn_alteramesClick();
    // "&Histórico de Fechamentos": the record of closes (one window at a time).
    void mn_historicoClick();
    // "&Limpar Banco de Dados": empties the notes and the open month after a warning; when
    // that fails the program ends (the main window closes).
    void LimparBancodeDados1Click();

    // --- components -------------------------------------------------------------------------
    QMdiArea* mdi = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QPushButton* btb_abremes = nullptr;
    QPushButton* btb_fechames = nullptr;
    QPushButton* btb_sair = nullptr;
    QMenu* Menu011 = nullptr;
    QAction* mn_login = nullptr;
    QAction* mn_dadosunidade = nullptr;
    QAction* mn_restaura = nullptr;
    QAction* mn_importatabelas = nullptr;
    QAction* mn_no02 = nullptr;
    QAction* mn_sair = nullptr;
    QMenu* mn_notasfiscais = nullptr;
    QAction* mn_inclusaonotas = nullptr;
    QAction* mn_alterames = nullptr;
    QAction* ControleGeral1 = nullptr;
    QAction* ImportarXML1 = nullptr;
    QAction* GerarNovamente1 = nullptr;
    QAction* mn_historico = nullptr;
    // The tool bar's two unit commands in the menu, with their keys (F5 and F9): enabled and
    // disabled with the buttons they stand for.
    QAction* mn_no03 = nullptr;
    QAction* mn_incluirnotas = nullptr;
    QAction* mn_finalizames = nullptr;
    QAction* N1 = nullptr;
    QAction* LimparBancodeDados1 = nullptr;
    QMenu* mn_menusobre = nullptr; // "&Sobre": "&Sobre" and "&Manual"
    QAction* mn_sobre = nullptr;
    QAction* mn_manual = nullptr;
    // On the MDI area's background once a unit is started: the open month and the notes that wait for
    // the close. Hidden until then and again after "Efetuar Login".
    QLabel* lbl_resumo = nullptr;
    QStatusBar* statusbar = nullptr;
    QTimer* timer = nullptr;

    // Reads the open month and the notes waiting to be sent again and shows them (while a unit
    // is started). The clock calls it whenever the tables were written since the last read.
    void atualiza_resumo();

protected:
    void closeEvent(QCloseEvent* evento) override; // FormClose
    // Alt+letter while a child window has the keyboard: the child's own mnemonic wins over the
    // menu bar's (see mnemonico_da_janela_filha).
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void monta_barra_ferramentas();
    void monta_menu();
    void monta_barra_status();
    void define_comandos(bool habilitados);
    // The window whose mnemonics come before the menu bar's: the note window (MDI child) that
    // holds the keyboard. Null when the frame itself (its tool bar, its summary) has the
    // keyboard, or another window is active (the menu bar's letters don't reach that one).
    QWidget* janela_filha_ativa() const;
    // Presses (or, for a label, focuses the field of) the control of the active child window
    // whose mnemonic is `tecla`. False when no child window is active or none of its controls
    // has that mnemonic.
    bool mnemonico_da_janela_filha(const QKeySequence& tecla);
    // Alt+letter of a menu of the bar that is disabled: taken, so the bar neither opens nor
    // marks it.
    bool menu_desabilitado(const QKeySequence& tecla) const;
    template <class Emissor, class Sinal>
    void conecta(Emissor* emissor, Sinal sinal, void (Tfrm_menu::*acao)());

    Dialogos& dialogos_;
    QString pasta_programa_;
    Tempos tempos_;
    Relogio relogio_;
    Tdm_dados* dm_ = nullptr;
    Sessao sessao_;
    QLabel* paineis_[3] = {nullptr, nullptr, nullptr};
    bool unidade_iniciada_ = false;
    std::pair<qint64, qint64> versao_resumo_{-1, -1};
    // The key whose mnemonic a child window took: its key press that follows is swallowed, so a
    // field with the keyboard does not take the letter.
    int tecla_tomada_ = 0;
};

} // namespace orve
