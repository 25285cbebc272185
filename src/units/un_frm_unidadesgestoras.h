#pragma once
// Unit registration window: shows one unit of CADASTRO, corrects it ("Alterar Dados") or
// registers a new one ("Nova Unidade"), and saves it after testing the required fields, the
// CNPJ check digits and whether the CNPJ belongs to another unit.
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace orve {

class ComboPesquisa;
class EditVinculado;
class JanelaPrincipal;
class Tdm_dados;
class Tfrm_unidadesgestoras;
enum class EstadoDataset;
struct Sessao;

// What the registration window selects when it is created.
enum class ModoCadastro {
    UnidadeDaSessao, // the rows whose CNPJ is exactly the session's (none for an empty session)
    NovaUnidade,     // every unit: the user asked for a new unit
};

// The mode of a registration window created now: a new unit while the session waits for one.
ModoCadastro modo_cadastro(const Sessao& sessao);

extern QPointer<Tfrm_unidadesgestoras> frm_unidadesgestoras;

class Tfrm_unidadesgestoras : public QWidget {
    Q_OBJECT
public:
    // Selects in `dm` what `modo` says. `owner` destroys the window with itself, without the
    // close test. Centred on the main window, which `principal` stands for. The validation
    // reads and writes the CNPJ of `sessao`.
    Tfrm_unidadesgestoras(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao,
                          ModoCadastro modo);
    ~Tfrm_unidadesgestoras() override;

    QGroupBox* GroupBox1;
    EditVinculado* dbedt_cnpj;
    EditVinculado* dbedt_unidadegestora;
    EditVinculado* dbedt_endereco;
    EditVinculado* dbedt_bairro;
    EditVinculado* dbedt_cep;
    EditVinculado* dbedt_uf;
    EditVinculado* dbedt_fone;
    EditVinculado* dbedt_fax;
    EditVinculado* dbedt_email;
    EditVinculado* dbedt_responsavel;
    ComboPesquisa* dbedt_cadastromun;
    QGroupBox* GroupBox2;
    QPushButton* btb_novaunidade;
    QPushButton* btb_alterarunidade;
    QPushButton* btb_gravarunidade;
    QPushButton* btb_sair;

    void FormActivate();
    void dt_cadastroStateChange();
    void btb_novaunidadeClick();
    void btb_alterarunidadeClick();
    void btb_gravarunidadeClick();
    // Closes the window (closeEvent) and, when it goes, gives the main window's commands back.
    void btb_sairClick();

    // Saves the record shown through grava_unidade; true when it was stored. A failed test
    // shows its message and puts the focus on its field; a new unit's CNPJ becomes the
    // session's once saved.
    bool grava_unidade_mostrada();

protected:
    // Every close: with nothing pending the window goes; with an insert or edit pending it
    // asks "Deseja salvar as operações?": "Sim" saves (the window stays when a test fails),
    // "Não" drops the record (Cancel) and the window goes. Only "Sair" gives the main
    // window's commands back.
    void closeEvent(QCloseEvent* evento) override;
    // Escape presses "Sair" (and so asks about a pending record, as every close does).
    void keyPressEvent(QKeyEvent* evento) override;

private:
    // Whether the window may go now, after asking about a pending record.
    bool pode_fechar();

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;
    bool saindo_ = false; // the close comes from "Sair"
};

} // namespace orve
