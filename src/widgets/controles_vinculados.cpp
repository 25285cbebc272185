#include "controles_vinculados.h"

#include "aplicacao_orve.h"
#include "dataset.h"
#include "locale_orve.h"

#include <QKeyEvent>
#include <QLocale>
#include <QTimer>
#include <QWheelEvent>

namespace orve {

namespace {

bool em_edicao(const Dataset* ds)
{
    return ds && (ds->State() == EstadoDataset::Edicao || ds->State() == EstadoDataset::Insercao);
}

// Position of `campo` among the dataset's fields, or -1.
int indice_do_campo(Dataset& ds, const Campo* campo)
{
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (&ds.Fields(i) == campo)
            return i;
    return -1;
}

} // namespace

// --- EditVinculado ---------------------------------------------------------------------------

EditVinculado::EditVinculado(QWidget* parent) : EditMascara(parent), vinculo_(this, [this] { atualiza(); })
{
    // A change still being typed survives a data signal that leaves this field as it was;
    // grava_controles writes it before a Post.
    vinculo_.define_ao_mudar_dados([this] { ao_mudar_dados(); });
    vinculo_.define_grava_pendente([this] {
        if (modificado_)
            grava();
    });
    // Typing writes an alpha field at once: a failure to write shows, and typing goes on.
    connect(this, &QLineEdit::textEdited, this,
            [this] { executa_tratando(dialogos_do_tratador(), this, [this] { ao_editar(); }); });
    aplica_estado();
}

EditVinculado::EditVinculado(Dataset* dataset, const QString& campo, QWidget* parent) : EditVinculado(parent)
{
    vincula(dataset, campo);
}

void EditVinculado::define_somente_leitura(bool somente)
{
    somente_leitura_ = somente;
    aplica_estado();
}

bool EditVinculado::editavel() const
{
    return !somente_leitura_ && vinculo_.editavel();
}

void EditVinculado::aplica_estado()
{
    setReadOnly(!editavel());
}

QString EditVinculado::texto_do_campo(const Campo& campo) const
{
    if (campo.moeda() && !campo.IsNull()) {
        const double valor = campo.AsVariant().toDouble();
        if (!editavel())
            return texto_moeda(valor);
        // Edited as a plain number with the currency's two decimals, in the form the field
        // reads back.
        QLocale numeros;
        numeros.setNumberOptions(QLocale::OmitGroupSeparator);
        return numeros.toString(valor, 'f', 2);
    }
    return campo.AsString();
}

void EditVinculado::atualiza()
{
    const Campo* c = campo_vinculado();
    define_mascara(c ? c->EditMask() : QString());
    if (!tem_mascara())
        setMaxLength(c && c->tamanho() > 0 ? c->tamanho() : 32767);
    modificado_ = false;
    aplica_estado();
    define_texto_mascara(c ? texto_do_campo(*c) : QString());
    valor_mostrado_ = c ? c->AsString() : QString();
    setCursorPosition(0);
}

void EditVinculado::ao_mudar_dados()
{
    // A change the user is still typing survives a signal that leaves this field as it was
    // (another control wrote its own field).
    const Campo* c = campo_vinculado();
    if (modificado_ && c && c->AsString() == valor_mostrado_) {
        aplica_estado();
        return;
    }
    atualiza();
}

void EditVinculado::ao_editar()
{
    if (!editavel())
        return;
    modificado_ = true;
    const Campo* c = campo_vinculado();
    if (c && c->tipo() == TipoCampo::Alfa)
        grava();
}

QString EditVinculado::texto_para_campo() const
{
    return texto_mascara();
}

void EditVinculado::grava()
{
    if (!modificado_)
        return;
    Campo* c = campo_vinculado();
    if (!c || !editavel())
        return;
    vinculo_.escrevendo([&] { c->setAsString(texto_para_campo()); });
    modificado_ = false;
    valor_mostrado_ = c->AsString();
}

void EditVinculado::focusInEvent(QFocusEvent* evento)
{
    // The windows put a mask on the field when they become active: pick it up.
    const Campo* c = campo_vinculado();
    if (!modificado_ && c && c->EditMask() != mascara())
        atualiza();
    EditMascara::focusInEvent(evento);
}

void EditVinculado::focusOutEvent(QFocusEvent* evento)
{
    EditMascara::focusOutEvent(evento);
    if (!modificado_ || !editavel())
        return;
    // A text the field can't take shows its conversion error over this window; the text stays
    // for the user to correct, and the focus comes back once the error box has gone.
    if (!executa_tratando(dialogos_do_tratador(), this, [this] { grava(); }))
        QTimer::singleShot(0, this, [this] {
            setFocus();
            selectAll();
        });
}

void EditVinculado::showEvent(QShowEvent* evento)
{
    EditMascara::showEvent(evento);
    const Campo* c = campo_vinculado();
    if (!modificado_ && c && c->EditMask() != mascara())
        atualiza();
}

EditSomenteLeitura::EditSomenteLeitura(QWidget* parent) : EditVinculado(parent)
{
    define_somente_leitura(true);
}

EditSomenteLeitura::EditSomenteLeitura(Dataset* dataset, const QString& campo, QWidget* parent)
    : EditSomenteLeitura(parent)
{
    vincula(dataset, campo);
}

void grava_controles(Dataset& dataset)
{
    VinculoCampo::grava_pendentes(dataset);
}

// --- ComboPesquisa ---------------------------------------------------------------------------

ComboPesquisa::ComboPesquisa(QWidget* parent) : QComboBox(parent), vinculo_(this, [this] { atualiza(); })
{
    setEditable(false);
    connect(this, &QComboBox::activated, this,
            [this](int indice) { executa_tratando(dialogos_do_tratador(), this, [&] { ao_escolher(indice); }); });
}

void ComboPesquisa::define_lista(Dataset* lista, const QString& campo_chave, const QString& campo_lista)
{
    disconnect(con_lista_);
    lista_ = lista;
    campo_chave_ = campo_chave;
    campo_lista_ = campo_lista;
    if (lista)
        con_lista_ = connect(lista, &Dataset::estadoAlterado, this, [this] {
            executa_tratando(dialogos_do_tratador(), this, [this] { recarrega_lista(); });
        });
    recarrega_lista();
}

void ComboPesquisa::recarrega_lista()
{
    clear();
    if (lista_ && lista_->Active() && !em_edicao(lista_)) {
        // Read row by row without moving the list's cursor, so nothing bound to the list
        // repaints during the walk.
        Campo* chave = lista_->FindField(campo_chave_);
        Campo* texto = lista_->FindField(campo_lista_);
        const int i_chave = indice_do_campo(*lista_, chave);
        const int i_texto = indice_do_campo(*lista_, texto);
        if (i_chave >= 0 && i_texto >= 0) {
            const int linhas = lista_->RecordCount();
            for (int linha = 0; linha < linhas; ++linha)
                addItem(texto->texto(lista_->valorNaLinha(linha, i_texto)),
                        chave->texto(lista_->valorNaLinha(linha, i_chave)));
        }
    }
    atualiza();
}

QString ComboPesquisa::chave() const
{
    return currentIndex() >= 0 ? currentData().toString() : QString();
}

void ComboPesquisa::atualiza()
{
    const Campo* c = vinculo_.campo_vinculado();
    const QString valor = c ? c->AsString() : QString();
    setCurrentIndex(valor.isEmpty() ? -1 : findData(valor));
}

void ComboPesquisa::ao_escolher(int indice)
{
    Campo* c = vinculo_.campo_vinculado();
    if (!c || !editavel() || indice < 0) {
        atualiza();
        return;
    }
    vinculo_.escrevendo([&] { c->setAsString(itemData(indice).toString()); });
    atualiza();
}

void ComboPesquisa::showPopup()
{
    if (editavel())
        QComboBox::showPopup();
}

void ComboPesquisa::keyPressEvent(QKeyEvent* evento)
{
    if (editavel())
        QComboBox::keyPressEvent(evento);
    else
        evento->ignore();
}

void ComboPesquisa::wheelEvent(QWheelEvent* evento)
{
    if (editavel())
        QComboBox::wheelEvent(evento);
    else
        evento->ignore();
}

// --- CaixaVinculada --------------------------------------------------------------------------

CaixaVinculada::CaixaVinculada(QWidget* parent) : QCheckBox(parent), vinculo_(this, [this] { atualiza(); }) {}

CaixaVinculada::CaixaVinculada(const QString& texto, Dataset* dataset, const QString& campo, QWidget* parent)
    : QCheckBox(texto, parent), vinculo_(this, [this] { atualiza(); })
{
    vincula(dataset, campo);
}

void CaixaVinculada::atualiza()
{
    const Campo* c = vinculo_.campo_vinculado();
    setChecked(c && c->AsString() == QLatin1String("S"));
}

void CaixaVinculada::nextCheckState()
{
    Campo* c = vinculo_.campo_vinculado();
    if (!c || !editavel())
        return;
    QCheckBox::nextCheckState();
    vinculo_.escrevendo([&] {
        // Called from Qt's mouse and key handling: a failure to write shows and the box goes back.
        if (!executa_tratando(dialogos_do_tratador(), this,
                              [&] { c->setAsString(isChecked() ? QStringLiteral("S") : QStringLiteral("N")); }))
            atualiza();
    });
}

} // namespace orve
