#include "edit_mascara.h"

#include <QFocusEvent>
#include <QMouseEvent>
#include <QValidator>

namespace orve {

namespace {

// Qt's mask positions take any letter or number of Unicode ("é", "Ç", an Arabic-Indic
// digit), while the system's positions take only ASCII digits and letters: a keystroke, a
// paste or a drop that would put any other character in the edit is refused whole, as a
// letter in a digit position is. Every literal and blank of the system's masks is ASCII.
class SoAscii : public QValidator {
public:
    using QValidator::QValidator;

    State validate(QString& texto, int&) const override
    {
        for (const QChar c : texto)
            if (c.unicode() > 0x7F)
                return Invalid;
        return Acceptable;
    }
};

} // namespace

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
        setValidator(nullptr);
        setInputMask(QString());
        setText(valor);
        return;
    }
    regra_ = Mascara::ler(mascara.toStdString());
    if (!validator())
        setValidator(new SoAscii(this));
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
        if (eh_posicao(padrao[static_cast<size_t>(i)]) && mostrado[i] != QLatin1Char(regra_->branco))
            apos_digitado = i + 1;
    if (cursorPosition() > apos_digitado)
        setCursorPosition(apos_digitado);
}

void EditMascara::limpa()
{
    clear();
}

} // namespace orve
