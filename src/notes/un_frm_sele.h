#pragma once
// The note listing: every stored note of every unit and month, either not yet sent or
// already sent, in a grid over the window's own table cursor on MOVIMENTO. From here an
// unsent note is deleted, the correction window is opened, and the notes shown are previewed
// or printed as the note report.
#include "dataset.h"
#include "un_qr_nota.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

namespace orve {

class EditMascara;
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

// What the user looks for within a view; an empty text or an absent bound does not narrow.
struct CriteriosListagem {
    QString mes;    // reference month MMYYYY
    QString cnpj;   // issuer CNPJ, the 14 characters as stored
    QString numero; // note number, as stored
    std::optional<double> valor_minimo, valor_maximo;
};

// The view's filter joined by "and" to one exact comparison per criterion given.
Filtro filtro_da_listagem(VistaNotas vista, const CriteriosListagem& criterios);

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

    // Looking for notes within the view, the notes' count and total, and the export.
    QGroupBox* gb_procura;
    EditMascara* edt_mes;
    QLineEdit* edt_cnpj;
    QLineEdit* edt_numero;
    QLineEdit* edt_valor_de;
    QLineEdit* edt_valor_ate;
    QPushButton* btn_filtrar;
    QPushButton* btn_limpar;
    QPushButton* btn_exportar; // "Exportar..."
    QLabel* lbl_resumo;        // "3 notas, total R$ 3.703,50"

    VistaNotas vista() const { return vista_; }
    const CriteriosListagem& criterios() const { return criterios_; }
    // The text of the status line for `notas` notes of `total` value.
    static QString texto_resumo(int notas, double total);
    // Writes the notes the grid shows, in its order and with its columns, to `arquivo`: an
    // OpenDocument spreadsheet for ".ods", CSV otherwise. Returns the rows written; throws
    // ErroComTexto when the file can't be written. `continua`, when given, hears of the rows
    // written so far and of the total, before the first and after each one; when it answers
    // false the export stops, nothing is written and nullopt comes back. A file already at
    // `arquivo` is replaced only by a complete export.
    std::optional<int> exporta(const QString& arquivo, const std::function<bool(int feitas, int total)>& continua = {});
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
    void btn_filtrarClick();  // reads the criteria; a value that does not read is refused
    void btn_limparClick();   // every criterion cleared
    void btn_exportarClick(); // "Exportar...": the file chosen, then the notes shown written
    void ordena_pela_coluna(int coluna); // a click on a column's title: ascending, then descending

protected:
    void closeEvent(QCloseEvent* evento) override; // FormClose
    void showEvent(QShowEvent* evento) override;

private:
    void aplica_vista(VistaNotas vista, const QString& legenda);
    void atualiza_resumo();
    Tqr_nota& relatorio_criado();
    // With no printer installed: the report as a PDF file, where the user chooses.
    void salva_como_pdf(Tqr_nota& relatorio);

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;
    VistaNotas vista_ = VistaNotas::NaoEnviadas;
    CriteriosListagem criterios_;
    bool mesmas_notas_ = false; // while the order changes: the status line stays
    bool mostrada_ = false;
    QPointer<Tqr_nota> qr_nota_;
    FonteImpressora impressora_ = impressora_padrao;
};

} // namespace orve
