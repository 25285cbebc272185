#pragma once
// The review of imported invoice files ("Importar XML de Notas..."): a child of the main frame
// that reads the chosen files on a thread of its own behind a progress bar (with cancel),
// lists one row per file with the fields found and its state, takes the batch's process
// number and date (or a row's own), the corrections of a row, and stores every ready row for
// the open month in one save. The window grows with its frame: the grid takes the room.
#include "importacao_notas.h"

#include <QAbstractTableModel>
#include <QMdiSubWindow>
#include <QPointer>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class QThread;
class QTimer;

namespace orve {

class EditMascara;
class JanelaPrincipal;
class Tdm_dados;
struct Sessao;

// The rows of an import as the review's grid shows them. Editable: the state registration,
// the note date, the row's process number and date, and the box that accepts an invalid
// registration.
class ModeloImportacao : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Coluna { Arquivo, Situacao, Cnpj, Inscricao, AceitaInscricao, Numero, Data, Valor, Processo, DataProcesso, Emitente, Colunas };

    explicit ModeloImportacao(ImportacaoNotas& importacao, QObject* parent = nullptr);
    int rowCount(const QModelIndex& pai = {}) const override;
    int columnCount(const QModelIndex& pai = {}) const override;
    QVariant data(const QModelIndex& indice, int papel = Qt::DisplayRole) const override;
    QVariant headerData(int secao, Qt::Orientation orientacao, int papel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& indice) const override;
    bool setData(const QModelIndex& indice, const QVariant& valor, int papel = Qt::EditRole) override;

    // The rows read since the last call show up.
    void mostra_novas();
    // Every row may have changed.
    void tudo_mudou();

signals:
    // A value typed into a cell was refused (the row kept its value): why, for the clerk.
    void entradaRecusada(const QString& mensagem);

private:
    ImportacaoNotas& importacao_;
    int mostradas_ = 0;
};

class Tfrm_importa_xml : public QMdiSubWindow {
    Q_OBJECT
public:
    // Opens on the files of `arquivos` (files and folders as the clerk chose them) for the
    // open month read from REFERENCIAS; without an open month it says so and closes itself.
    Tfrm_importa_xml(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao, const QStringList& arquivos);
    ~Tfrm_importa_xml() override;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLineEdit* edt_processo;
    QLabel* Label2;
    EditMascara* edt_dtprocesso; // the entry window's date mask
    QTableView* grade_notas;
    ModeloImportacao* modelo;
    QProgressBar* barra_progresso;
    QPushButton* btb_cancelar_leitura;
    QLabel* lbl_resumo;
    QPushButton* btb_gravar;
    QPushButton* btb_sair;

    ImportacaoNotas& importacao() { return *importacao_; }
    // Whether the files are still being read.
    bool lendo() const;

    void btb_gravarClick();
    void btb_sairClick();
    // Escape: leaves as "&Sair" does, asking first when notes read and not yet stored would
    // be dropped ("Não" is the default: one Enter keeps them).
    void sai_com_escape();
    void btb_cancelar_leituraClick();
    void FormClose();

signals:
    // Every file has been read (or the reading was cancelled).
    void leituraConcluida();

protected:
    void closeEvent(QCloseEvent* evento) override;

private:
    struct FilaLeitura;
    void inicia_leitura();
    void para_leitor();
    void le_um_pouco();
    void conclui_leitura();
    void atualiza_resumo();

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;
    std::unique_ptr<ImportacaoNotas> importacao_;
    QTimer* leitura_;                    // takes the files read into the rows, on the window's thread
    std::shared_ptr<FilaLeitura> fila_;  // what the reading thread hands over
    std::unique_ptr<QThread> leitor_;    // reads the files (never the database)
};

extern QPointer<Tfrm_importa_xml> frm_importa_xml;

// "Importar XML de Notas...": asks for files or a folder (the dialog seam) and opens the
// review on them; an existing review is shown instead. Nothing happens when the clerk gives up.
Tfrm_importa_xml* abre_importacao_xml(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);

} // namespace orve
