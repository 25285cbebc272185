#pragma once
// "Importar Tabelas Paradox...": the review of a unit's live tables chosen by folder (the units,
// the notes by month and status, the open month, every row left out and every row that comes
// in as it is), and their import in one step. A child of the main frame; while it is open the
// unit commands are off, and they come back as they were when it closes.
#include "importacao_tabelas.h"

#include <QMdiSubWindow>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;

namespace orve {

class JanelaPrincipal;
class Tdm_dados;

class Tfrm_importa_tabelas : public QMdiSubWindow {
    Q_OBJECT
public:
    // Shows the review of `revisao` (read from the folder `pasta`); `comandos_habilitados`
    // tells whether the unit commands were on when it opened.
    Tfrm_importa_tabelas(JanelaPrincipal& principal, Tdm_dados& dm, QString pasta, RevisaoTabelas revisao,
                         bool comandos_habilitados);
    ~Tfrm_importa_tabelas() override;

    QLabel* lbl_pasta;
    QLabel* lbl_revisao;
    QListWidget* lst_revisao;
    QLabel* lbl_resumo;
    QPushButton* btb_importar;
    QPushButton* btb_sair;

    // "&Importar": the import; then the review of what came in and a message.
    void btb_importarClick();
    void btb_sairClick();
    bool importada() const { return importada_; }

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    void mostra(const RevisaoTabelas& r);

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    QString pasta_;
    bool comandos_habilitados_;
    bool importada_ = false;
};

extern QPointer<Tfrm_importa_tabelas> frm_importa_tabelas;

// The menu's command: asks for the folder (the dialog seam: a table of the folder, or the
// folder itself), reviews it and opens the window; a folder that can't be imported is told in
// one message and nothing opens. An open review is shown instead. Nothing happens when the
// clerk gives up.
Tfrm_importa_tabelas* abre_importacao_tabelas(JanelaPrincipal& principal, Tdm_dados& dm, bool comandos_habilitados);

} // namespace orve
