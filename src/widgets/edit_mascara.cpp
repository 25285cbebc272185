#include "edit_mascara.h"

#include <QFocusEvent>
#include <QMouseEvent>

namespace orve {

EditMascara::EditMascara(QWidget* parent) : QLineEdit(parent) {}

EditMascara::EditMascara(const QString& mascara, QWidget* parent) : QLineEdit(parent)
{
    define_mascara(mascara);
}

void EditMascara::define_mascara(const QString& mascara)
{
    if (mascara == mascara_ && (regra_.has_value() || mascara.isEmpty()))
        return;
    const QString valor = texto_mascara();
    mascara_ = mascara;
    if (mascara.isEmpty()) {
        regra_.reset();
        setInputMask(QString());
        setText(valor);
        return;
    }
    regra_ = Mascara::ler(mascara.toStdString());
    setInputMask(QString::fromStdString(mascara_qt(*regra_)));
    define_texto_mascara(valor);
}

QString EditMascara::texto_mascara() const
{
    if (!regra_)
        return text();
    return QString::fromStdString(texto_da_exibicao(*regra_, displayText().toStdString()));
}

void EditMascara::define_texto_mascara(const QString& valor)
{
    if (!regra_) {
        setText(valor);
        return;
    }
    setText(QString::fromStdString(exibicao_do_valor(*regra_, valor.toStdString())));
}

void EditMascara::focusInEvent(QFocusEvent* evento)
{
    QLineEdit::focusInEvent(evento);
    if (evento->reason() != Qt::MouseFocusReason && evento->reason() != Qt::PopupFocusReason)
        selectAll();
}

// A click beyond what has been typed puts the cursor right after the typed characters (at the
// first position on an empty edit), so that typing fills the positions from the start instead
// of leaving untyped gaps before the click.
void EditMascara::mousePressEvent(QMouseEvent* evento)
{
    QLineEdit::mousePressEvent(evento);
    if (!regra_ || hasSelectedText())
        return;
    const QString mostrado = displayText();
    const std::string& padrao = regra_->padrao;
    int apos_digitado = 0;
    for (int i = 0; i < mostrado.size() && i < static_cast<int>(padrao.size()); ++i)
        if (padrao[static_cast<size_t>(i)] == '9' && mostrado[i] != QLatin1Char(regra_->branco))
            apos_digitado = i + 1;
    if (cursorPosition() > apos_digitado)
        setCursorPosition(apos_digitado);
}

void EditMascara::limpa()
{
    clear();
}

} // namespace orve
