#pragma once
// The reference month window: the user types the month (MM/YYYY) for which notes will be
// entered; "Confirmar" records it as the one REFERENCIAS row and opens the note entry window.
// The regeneration window derives from it and replaces the caption and the confirm handler.
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QLabel;
class QPushButton;

namespace orve {

class EditMascara;
class JanelaPrincipal;
class Tdm_dados;
struct Sessao;

class Tfrm_mesref : public QWidget {
    Q_OBJECT
public:
    // A modeless top-level window centred on the screen, destroyed with `owner`; it frees
    // itself when closed. `principal` shows the messages; the month is recorded in `dm`, and
    // the note entry window opened on `dm` and `sessao`.
    Tfrm_mesref(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);
    ~Tfrm_mesref() override;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    EditMascara* MaskEdit1;
    QPushButton* btb_confirmar;

    // Records the typed month and opens the note entry window; a month that is not six digits
    // is refused.
    virtual void btb_confirmarClick();

protected:
    // Enter anywhere in the window presses "Confirmar", the default button.
    void keyPressEvent(QKeyEvent* evento) override;

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;
};

// Whether `mes` is a complete month text: six digits, MMYYYY. The range is not tested
// (132001 is complete); a partial entry ("1 2026", "2001") is not.
bool mes_completo(const QString& mes);

// The window of "Incluir Notas" while no month is open (one at a time).
extern QPointer<Tfrm_mesref> frm_mesref;

} // namespace orve
