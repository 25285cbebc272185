#pragma once
// Unit confirmation window: the user types the unit's CNPJ; "Confirmar" looks the unit up
// and shows it, "Iniciar" confirms it and switches the unit commands on.
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace orve {

class EditMascara;
class EditSomenteLeitura;
class JanelaPrincipal;
class Tdm_dados;
class Tfrm_login;
struct Sessao;

extern QPointer<Tfrm_login> frm_login;

class Tfrm_login : public QWidget {
    Q_OBJECT
public:
    // `owner` destroys the window (and the registration windows it opened) with itself;
    // `principal` is the main window's caption, status panels, commands and dialogs; "Confirmar"
    // looks the unit up in `dm` and writes it into `sessao`.
    Tfrm_login(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);
    ~Tfrm_login() override;

    QGroupBox* GroupBox1;
    QLabel* label010;
    EditMascara* mskedt_cnpj;
    QPushButton* btb_confirmar;
    QPushButton* btb_iniciarsistema;
    QGroupBox* GroupBox2;
    EditSomenteLeitura* dbedt_unidadegestora;
    EditSomenteLeitura* dbedt_municipio;
    EditSomenteLeitura* dbedt_cadastromun;
    EditSomenteLeitura* dbedt_endereco;
    EditSomenteLeitura* dbedt_bairro;
    EditSomenteLeitura* dbedt_responsavel;
    QPushButton* BitBtn1;

    void btb_confirmarClick();
    void btb_iniciarsistemaClick();
    void BitBtn1Click();
    void libera_sistema();
    void FormActivate();

protected:
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void fecha_consultas();

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;
};

} // namespace orve
