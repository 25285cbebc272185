#pragma once
// A single-line edit with one of our edit masks ("pattern;flag;blank", e.g.
// "!99.999.999/9999-99;0;_"). The mask becomes a Qt input mask; the system's text is read
// from what the edit shows, never from QLineEdit::text(), which loses the places of untyped
// positions. Without a mask it is a plain QLineEdit. A masked edit takes only ASCII: a CNPJ's
// letter positions take "A"-"Z" (a lower-case letter typed or pasted is shown and read in
// capitals) and its check digits only digits.
#include "mascara.h"

#include <QLineEdit>
#include <optional>

namespace orve {

class EditMascara : public QLineEdit {
    Q_OBJECT
public:
    explicit EditMascara(QWidget* parent = nullptr);
    EditMascara(const QString& mascara, QWidget* parent);

    // Our mask text; empty removes the mask. The text shown is kept where it fits.
    void define_mascara(const QString& mascara);
    const QString& mascara() const { return mascara_; }
    bool tem_mascara() const { return regra_.has_value(); }

    // The system's text: the typed characters, with the literals only when the mask's flag
    // says so, untyped positions dropped at the start (with "!") or at the end and read as
    // blanks elsewhere. Without a mask, the text.
    QString texto_mascara() const;
    // What the edit shows (with literals and the blank character in untyped positions).
    QString texto() const { return displayText(); }
    // Shows a stored value: each character in its position of the mask.
    void define_texto_mascara(const QString& valor);
    // Empties every position (the edit shows only the literals).
    void limpa();

protected:
    // Entering the edit by any way but the mouse selects its whole text, so typing starts
    // over from the first position (Qt does this only for the tab key).
    void focusInEvent(QFocusEvent* evento) override;
    void mousePressEvent(QMouseEvent* evento) override;

private:
    QString mascara_;
    std::optional<Mascara> regra_;
};

} // namespace orve
