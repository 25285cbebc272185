#pragma once
// The note entry window: a child of the main frame where the notes of the open reference
// month are entered and corrected, and listed in a grid. A note is stored only after its
// tests: every field filled, the issuer's CNPJ and state registration check digits, and no
// other stored note with the same number and issuer CNPJ.
//
// The correction window (Tfrm_notas_edicao) derives from it and replaces only the button
// enabling of ds_movimentoStateChange.
#include "un_dm_dados.h"

#include <QMdiSubWindow>
#include <QDate>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMdiArea;
class QPushButton;
class QTableView;

namespace orve {

class CaixaVinculada;
class EditVinculado;
class JanelaPrincipal;
class ModeloGrade;
struct Sessao;

class Tfrm_notas_inclusao : public QMdiSubWindow {
    Q_OBJECT
public:
    // Builds the window in the main window's MDI area and runs FormCreate (the unit commands
    // are held back, the month is read and the notes are filtered to it). It frees itself when
    // closed. The notes are those of `dm`; the month read is kept in `sessao`, whose unit and
    // month a saved note takes.
    Tfrm_notas_inclusao(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);
    ~Tfrm_notas_inclusao() override;

    QWidget* conteudo;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label2;
    QLabel* Label5;
    QLabel* Label7;
    QLabel* Label6;
    // The invoice's access key, read from a barcode reader or typed or pasted ("C&have de
    // Acesso", Alt+H): on Enter (or on leaving it changed) a valid key fills the issuer CNPJ
    // and the note number; an invalid one is refused with its reason and changes nothing.
    QLabel* Label8;
    QLineEdit* edt_chave;
    EditVinculado* dbedt_cgcemitente;
    EditVinculado* dbedt_insces;
    EditVinculado* dbedt_nrproc;
    EditVinculado* dbedt_nrnf;
    EditVinculado* dbedt_vlnf;
    EditVinculado* dbedt_dtnf;
    EditVinculado* dbedt_dtproc;
    CaixaVinculada* DBCheckBox1;
    QGroupBox* GroupBox2;
    QTableView* dbgrid_movimento_atual;
    ModeloGrade* modelo_movimento; // the month's notes as the grid shows them
    QPushButton* btb_inserirnf;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    QPushButton* BitBtn2;
    QPushButton* BitBtn4;
    QLabel* lbl_totais; // the month's notes: how many, and their total value
    FonteDados ds_movimento;

    // --- handlers ---------------------------------------------------------------------------
    void FormCreate();
    void FormClose();
    // Enter moves to the next tab stop (a button is pressed instead); Esc presses "&Cancelar".
    // True when the key was taken.
    bool FormKeyPress(QWidget* origem, int tecla);
    void btb_inserirnfClick();
    void BitBtn1Click(); // "&Gravar N.F.": the tests, then the save
    void BitBtn3Click(); // "&Alterar N.F."
    void BitBtn2Click(); // "&Cancelar"
    void BitBtn4Click(); // "&Sair"
    virtual void ds_movimentoStateChange();
    void dbedt_cgcemitenteEnter();
    void dbedt_dtnfEnter();
    void dbedt_dtprocEnter();
    void dbedt_inscesExit();
    void dbedt_nrnfExit();
    // Shows how many notes the open month holds and their total value.
    void atualiza_totais();
    // Leaving the issuer CNPJ with the registration still empty fills in the registration of
    // that issuer's last stored note.
    void dbedt_cgcemitenteExit();
    // Leaving the note date: a date outside the month of the note's access key, or after the
    // open month, or more than `meses_antes_aceitos` months before it, is questioned (keep it,
    // or correct it).
    void dbedt_dtnfExit();
    // Ctrl+Enter: saves the note as "&Gravar N.F." does and, once it is stored, starts the
    // next one with the same issuer CNPJ, registration, process number and process date, the
    // focus on the note number.
    void grava_e_proxima();
    // Reads the access key typed in edt_chave (see there); `move_foco`: on success the focus
    // goes to the first empty field.
    void edt_chaveConfirma(bool move_foco);

    // How far before the open month a note date may lie without a question.
    static constexpr int meses_antes_aceitos = 6;

    // Whether another stored note (any month, unit or sent state) has the number and issuer
    // CNPJ now in the edits, both trimmed, compared exactly. The row shown or being corrected
    // is left out, so a correction that keeps its number and issuer is not its own duplicate.
    bool nota_duplicada();

protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;

private:
    // The save's tests in order, each failure shown at its field, then the save (grava_nota,
    // which holds the rules); true when the note was stored. With
    // `proxima`, the stored note's issuer, registration and process start the next one.
    bool grava(bool proxima);
    // The note date against the month of the note's access key: when they differ, a question;
    // true when the user goes back to correct the date.
    bool corrige_data_da_chave();
    // Whether the note date now in its field is one the user must be asked about, and was not
    // already kept once as it is.
    bool data_nota_fora_do_mes() const;
    // The question about a note date far from the open month; true when the user keeps it.
    bool mantem_data_nota();
    QDate data_mantida_; // the note date last kept at the question, not asked again
    // A new row with the sent state and the rectifying flag of a new note ("N", "N").
    void inicia_nota();
    // A key typed into an edit: with no note being entered, the entry window starts one (the
    // key then goes on into the edit); the correction window starts none.
    void inicia_nota_ao_digitar();
    // Shows the access key of the row on screen, and lets it be typed only while a note is
    // being entered or corrected (as the bound edits).
    void mostra_chave();
    // Runs a handler through the top-level failure handling.
    template <class F>
    void trata(F&& acao);
};

// The window of "Incluir Notas" (one at a time).
extern QPointer<Tfrm_notas_inclusao> frm_notas_inclusao;

// Shows the note entry window, creating it when none is alive (the main window's
// abre_inclusao_notas, also called by the month window once the month is recorded).
Tfrm_notas_inclusao* abre_inclusao_notas(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);

} // namespace orve
