#pragma once
// Data-aware controls bound to a field of a Dataset. They show the field of the current row,
// accept input only while the dataset is in edit or insert state (they never put it there
// themselves), and follow the dataset's state and data signals.
//
// When a control writes: an edit writes its text on leaving the control (focus out); an
// alpha field is also written at every change the user types, so a record posted while the
// focus is still in the edit carries what the edit shows. grava_controles() writes whatever
// the edits of a dataset still hold, for a Post that can't count on the focus leaving first.
// A text the field can't take (a date that is not day/month/year) raises the field's
// conversion error from grava(); leaving the control shows that error in the top-level
// handler's error box (dialogos_do_tratador) and brings the focus back.
#include "dataset.h"
#include "edit_mascara.h"
#include "vinculo_campo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>

namespace orve {

class EditVinculado : public EditMascara {
    Q_OBJECT
public:
    explicit EditVinculado(QWidget* parent = nullptr);
    EditVinculado(Dataset* dataset, const QString& campo, QWidget* parent = nullptr);

    void vincula(Dataset* dataset, const QString& campo) { vinculo_.vincula(dataset, campo); }
    Dataset* dataset() const { return vinculo_.dataset(); }
    const QString& campo() const { return vinculo_.campo(); }
    // The bound field object, or nullptr while the dataset has no selection.
    Campo* campo_vinculado() const { return vinculo_.campo_vinculado(); }

    // A display field: never accepts input, whatever the dataset's state.
    void define_somente_leitura(bool somente);
    bool somente_leitura() const { return somente_leitura_; }
    // True while the control accepts input (dataset in edit or insert, field writable).
    bool editavel() const;
    // The user changed the text and it has not been written yet.
    bool modificado() const { return modificado_; }

    // Re-reads the field of the current row (and its edit mask, which the windows may set
    // on the field at any time); a change not yet written is dropped.
    void atualiza();
    // Writes the control's text into the field when the user changed it. Throws the field's
    // conversion error for a text it can't take (the change stays in the control).
    void grava();

protected:
    void focusInEvent(QFocusEvent* evento) override;
    void focusOutEvent(QFocusEvent* evento) override;
    void showEvent(QShowEvent* evento) override;

private:
    void ao_mudar_dados();
    void ao_editar();
    void aplica_estado();
    QString texto_para_campo() const;
    QString texto_do_campo(const Campo& campo) const;

    bool somente_leitura_ = false;
    bool modificado_ = false;
    QString valor_mostrado_;
    VinculoCampo vinculo_;
};

// A bound edit for a display field (never accepts input).
class EditSomenteLeitura : public EditVinculado {
    Q_OBJECT
public:
    explicit EditSomenteLeitura(QWidget* parent = nullptr);
    EditSomenteLeitura(Dataset* dataset, const QString& campo, QWidget* parent = nullptr);
};

// Writes into their fields the text of every bound edit of `dataset` that holds a change not
// yet written (only the controls bound to `dataset` are visited). Throws the first conversion
// error.
void grava_controles(Dataset& dataset);

// A lookup combo box: the bound field (on one dataset) holds a key; the list comes from
// another dataset, each row giving a key (campo_chave) and a text (campo_lista). The box shows
// the list text of the row whose key equals the bound value, and nothing when none does.
// Choosing an item writes its key into the bound field (in edit or insert state only).
// The list is read when it is set, whenever the list dataset opens or closes, and on
// recarrega_lista(); reading it leaves the list dataset's cursor where it was.
class ComboPesquisa : public QComboBox {
    Q_OBJECT
public:
    explicit ComboPesquisa(QWidget* parent = nullptr);

    void vincula(Dataset* dataset, const QString& campo) { vinculo_.vincula(dataset, campo); }
    void define_lista(Dataset* lista, const QString& campo_chave, const QString& campo_lista);

    Dataset* dataset() const { return vinculo_.dataset(); }
    const QString& campo() const { return vinculo_.campo(); }
    // The text shown (the list text of the bound key; empty when none).
    QString texto() const { return currentText(); }
    // The key shown, as text (empty when none).
    QString chave() const;
    bool editavel() const { return vinculo_.editavel(); }

    void recarrega_lista();
    void atualiza();

protected:
    void showPopup() override;
    void keyPressEvent(QKeyEvent* evento) override;
    void wheelEvent(QWheelEvent* evento) override;

private:
    void ao_escolher(int indice);

    VinculoCampo vinculo_;
    QPointer<Dataset> lista_;
    QString campo_chave_;
    QString campo_lista_;
    QMetaObject::Connection con_lista_;
};

// A check box bound to a one-letter flag field: ticked shows "S"; ticking writes "S" and
// clearing writes "N" (in edit or insert state only).
class CaixaVinculada : public QCheckBox {
    Q_OBJECT
public:
    explicit CaixaVinculada(QWidget* parent = nullptr);
    CaixaVinculada(const QString& texto, Dataset* dataset, const QString& campo, QWidget* parent = nullptr);

    void vincula(Dataset* dataset, const QString& campo) { vinculo_.vincula(dataset, campo); }
    Dataset* dataset() const { return vinculo_.dataset(); }
    bool editavel() const { return vinculo_.editavel(); }
    void atualiza();

protected:
    void nextCheckState() override;

private:
    VinculoCampo vinculo_;
};

} // namespace orve
