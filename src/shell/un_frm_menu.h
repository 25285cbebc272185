#pragma once
// The main window: the MDI frame with the menu, the tool bar, the status bar and its clock.
// Every other window is opened from here (or from a window opened here) by one rule: the
// window's reference is asked with form_aberto; a new instance is created only when the
// remembered one is gone; then it is shown.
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

class Dialogos;
class Tfrm_menu;
class Tfrm_splash;
class Tfrm_login;
class Tfrm_unidadesgestoras;
class Tfrm_sobre;

// The window references. A reference is set when its window is created and never cleared by
// hand; they are QPointers, so a reference to a window that has been freed reads as null, and
// a new window that happens to get the storage of a freed one is never taken for it.
extern QPointer<Tfrm_menu> frm_menu;
extern QPointer<Tfrm_splash> frm_splash;
extern QPointer<Tfrm_login> frm_login;
extern QPointer<Tfrm_unidadesgestoras> frm_unidadesgestoras;
extern QPointer<Tfrm_sobre> frm_sobre;

class Tfrm_menu : public QMainWindow {
    Q_OBJECT
public:
    // Becomes `frm_menu` and runs FormCreate: the rebuild of the table files of
    // `pasta_programa`, the start-up pause and the splash. The windows it opens receive
    // `dialogos`. Frees itself when closed.
    Tfrm_menu(Dialogos& dialogos, const QString& pasta_programa, Tempos tempos = Tempos::programa(),
              Relogio relogio = {});
    ~Tfrm_menu() override;

    Dialogos& dialogos() const { return dialogos_; }
    const Tempos& tempos() const { return tempos_; }
    QMdiArea* area_mdi() const { return mdi; }

    // True exactly when `janela` is a window that is alive: not freed and not closed (a
    // closed window waiting for its deletion counts as gone). Null is not alive.
    bool form_aberto(const QObject* janela) const;

    // The four unit-dependent commands, in this order: "Incluir Notas", "Finalizar Mês",
    // "&Dados da Unidade", "&Notas Fiscais".
    void habilita_menu();
    void desabilita_menu();

    // Opens (or brings forward) the unit confirmation window; caption "ORVE - Orvenal",
    // status panel 2 cleared.
    void abre_login();
    // Opens (or brings forward) the note entry window of the open month.
    void abre_inclusao_notas();

    // Check digits, for the windows: the text goes over one byte per character (a character
    // outside Latin-1 becomes "?"), so a character that is not a digit raises the conversion
    // error; valida_inscricao never raises.
    bool valida_cnpj(const QString& texto) const;
    bool valida_inscricao(const QString& texto) const;

    // The caption and the status panels (0 time, 1 date, 2 the confirmed unit).
    QString titulo() const;
    void define_titulo(const QString& titulo);
    QString painel(int indice) const;
    void define_painel(int indice, const QString& texto);
    // Panel 2, verbatim ("UNIDADE GESTORA:      " + description, or empty).
    void define_painel_unidade(const QString& texto) { define_painel(2, texto); }

    // --- handlers ---------------------------------------------------------------------------
    void FormCreate();
    void timerTimer();
    void mn_loginClick();
    void mn_dadosunidadeClick();
    void mn_sairClick();
    void mn_sobreClick();
    void btb_sairClick();
    // "Incluir Notas": the note entry window when a month is open, else the month window.
    void btb_abremesClick();
    // Commands whose windows come later: enabled as the table says, doing nothing yet.
    void btb_fechamesClick();
    void ControleGeral1Click();
    void GerarNovamente1Click();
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
    QAction* mn_no02 = nullptr;
    QAction* mn_sair = nullptr;
    QMenu* mn_notasfiscais = nullptr;
    QAction* mn_inclusaonotas = nullptr;
    QAction* ControleGeral1 = nullptr;
    QAction* GerarNovamente1 = nullptr;
    QAction* N1 = nullptr;
    QAction* LimparBancodeDados1 = nullptr;
    QAction* mn_sobre = nullptr;
    QStatusBar* statusbar = nullptr;
    QTimer* timer = nullptr;

protected:
    void closeEvent(QCloseEvent* evento) override; // FormClose

private:
    void monta_barra_ferramentas();
    void monta_menu();
    void monta_barra_status();
    void define_comandos(bool habilitados);

    Dialogos& dialogos_;
    QString pasta_programa_;
    Tempos tempos_;
    Relogio relogio_;
    QLabel* paineis_[3] = {nullptr, nullptr, nullptr};
};

} // namespace orve
