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
class Tfrm_unidadesgestoras;
enum class EstadoDataset;

extern QPointer<Tfrm_unidadesgestoras> frm_unidadesgestoras;

class Tfrm_unidadesgestoras : public QWidget {
    Q_OBJECT
public:
    // Selects the session's unit (every unit while the session holds the new-unit marker).
    // `owner` destroys the window with itself, without the close test. Centred on the main
    // window, which `principal` stands for.
    Tfrm_unidadesgestoras(QWidget* owner, JanelaPrincipal& principal);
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
    void btb_sairClick();

    // Tests the record shown; true when it may be kept. With `grava` it also saves it.
    bool valida_unidade(bool grava);
    // Whether CADASTRO holds a row whose CNPJ is exactly `cnpj`.
    bool cnpj_cadastrado(const QString& cnpj);

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    JanelaPrincipal& principal_;
};

} // namespace orve
