#pragma once
// "Histórico de Fechamentos": the record of closes and regenerations, newest first, one row
// each: when, which operation and month, how many notes and units went, their total value, the
// folder written to and the outcome. Read-only; it reads the record when opened and on
// "&Atualizar".
#include <QPointer>
#include <QWidget>

class QPushButton;
class QTableWidget;

namespace orve {

class JanelaPrincipal;
class Tfrm_historico;

extern QPointer<Tfrm_historico> frm_historico;

class Tfrm_historico : public QWidget {
    Q_OBJECT
public:
    // A top-level window centred over `owner`, destroyed with it; it frees itself when closed.
    Tfrm_historico(QWidget* owner, JanelaPrincipal& principal);

    QTableWidget* grade;
    QPushButton* btn_atualizar; // "&Atualizar"
    QPushButton* btn_sair;      // "&Sair"

    // Reads the record again. Throws ErroBanco when the store fails.
    void atualiza();

private:
    JanelaPrincipal& principal_;
};

} // namespace orve
