#pragma once
// Unit confirmation window: the user types the unit's CNPJ; "Confirmar" looks the unit up
// and shows it, "Iniciar" confirms it and switches the unit commands on.
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace orve {

class Dialogos;
class EditMascara;
class EditSomenteLeitura;

class Tfrm_login : public QWidget {
    Q_OBJECT
public:
    // `owner` destroys the window (and the registration windows it opened) with itself.
    Tfrm_login(QWidget* owner, Dialogos& dialogos);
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
    void changeEvent(QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    void fecha_consultas();

    Dialogos& dialogos_;
};

} // namespace orve
