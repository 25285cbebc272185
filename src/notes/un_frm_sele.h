#pragma once
// The note listing: every stored note of every unit and month, either not yet sent or
// already sent, in a grid over the window's own table cursor on MOVIMENTO. From here an
// unsent note is deleted, the correction window is opened, and the notes shown are previewed
// or printed as the note report.
#include "dataset.h"
#include "un_qr_nota.h"

#include <QPointer>
#include <QWidget>

class QGroupBox;
class QPushButton;
class QRadioButton;
class QTableView;

namespace orve {

class JanelaPrincipal;
class ModeloGrade;
class Tdm_dados;
struct Sessao;
class Tfrm_sele_notas;

extern QPointer<Tfrm_sele_notas> frm_sele_notas;

// The two views of the listing: the sent state they show.
enum class VistaNotas { NaoEnviadas, Enviadas };

// Filter of a view: "mov_tp_gerado = 'N'", or "(mov_tp_gerado = 'S')or(mov_tp_gerado = 'G')".
Filtro filtro_da_vista(VistaNotas vista);

class Tfrm_sele_notas : public QWidget {
    Q_OBJECT
public:
    // Opens the cursor in the unsent view and runs FormCreate (the unit commands are held
    // back). `owner` destroys the window with itself, without its close handling. The window
    // frees itself, with the correction window and the report it owns, when closed.
    // The correction window it opens works on `dm` and `sessao`.
    Tfrm_sele_notas(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);
    ~Tfrm_sele_notas() override;

    Dataset* tab_movimento;
    ModeloGrade* ds_movimento; // the grid's rows: tab_movimento under the view chosen
    QGroupBox* GroupBox1;
    QTableView* dbgrid_movimento_atual;
    QGroupBox* GroupBox3;
    QRadioButton* RadioButton1; // "Enviadas"
    QRadioButton* RadioButton2; // "Não Enviadas"
    QGroupBox* GroupBox2;
    QPushButton* BitBtn1; // "Modificar Dados"
    QPushButton* BitBtn2; // "Excluir Nota F."
    QPushButton* BitBtn3; // "Vizualizar Nota F."
    QPushButton* BitBtn4; // "Imprimir"
    QPushButton* BitBtn5; // "&Sair"

    VistaNotas vista() const { return vista_; }
    // The report, created at the first preview or print (null before).
    Tqr_nota* relatorio() const;
    // Where "Imprimir" sends the report (the default printer unless replaced).
    void define_impressora(FonteImpressora fonte) { impressora_ = std::move(fonte); }

    // --- handlers ---------------------------------------------------------------------------
    void FormCreate();
    void RadioButton1Click();
    void RadioButton2Click();
    void BitBtn1Click(); // "Modificar Dados": correction window, listing hidden
    void BitBtn2Click(); // "Excluir Nota F.": the question, then the selected note goes
    void BitBtn3Click(); // "Vizualizar Nota F.": the report in a print preview
    void BitBtn4Click(); // "Imprimir": the report on the default printer (or a PDF file)
    void BitBtn5Click(); // "&Sair"

protected:
    void closeEvent(QCloseEvent* evento) override; // FormClose
    void showEvent(QShowEvent* evento) override;

private:
    void aplica_vista(VistaNotas vista, const QString& legenda);
    Tqr_nota& relatorio_criado();
    // With no printer installed: the report as a PDF file, where the user chooses.
    void salva_como_pdf(Tqr_nota& relatorio);

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;
    VistaNotas vista_ = VistaNotas::NaoEnviadas;
    bool mostrada_ = false;
    QPointer<Tqr_nota> qr_nota_;
    FonteImpressora impressora_ = impressora_padrao;
};

} // namespace orve
