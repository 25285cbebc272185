#include "edit_mascara.h"

#include <QFocusEvent>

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

void EditMascara::limpa()
{
    clear();
}

} // namespace orve
