#pragma once
// The reference month window: the user types the month (MM/YYYY) for which notes will be
// entered; "Confirmar" records it as the one REFERENCIAS row and opens the note entry window.
// Opened by "Alterar Mês Aberto..." it changes the open month instead, while that month has no
// note. The regeneration window derives from it and replaces the caption and the confirm
// handler.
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
    // With `mes_aberto` (MMYYYY) the window changes that open month instead: captioned
    // "Alterar Mês Aberto", the month shown in the edit, modal (no note window can be opened
    // on the month while it is being changed); see btb_confirmarClick.
    Tfrm_mesref(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao,
                const QString& mes_aberto = {});
    ~Tfrm_mesref() override;

    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    EditMascara* MaskEdit1;
    QPushButton* btb_confirmar;

    // A month that does not exist (mes_referencia_valido: month 01-12, year 2000-2099,
    // complete) is refused with "Referencia Inválida!" and nothing is written. Otherwise:
    // records the typed month and opens the note entry window; or, when changing the open
    // month, puts the typed month in its place (troca_mes_aberto) unless the month holds notes
    // by now or is no longer open (a message says so and nothing changes), takes it into the
    // session and reports it through mesAlterado. The window closes in every case but the
    // refusal.
    virtual void btb_confirmarClick();

    // The open month this window changes (MMYYYY); empty for the window of "Incluir Notas".
    const QString& mes_aberto() const { return mes_aberto_; }

signals:
    // The open month is now `mes` (MMYYYY).
    void mesAlterado(const QString& mes);

protected:
    // Enter anywhere in the window presses "Confirmar", the default button.
    void keyPressEvent(QKeyEvent* evento) override;

    JanelaPrincipal& principal_;
    Tdm_dados& dm_;
    Sessao& sessao_;

private:
    void altera_mes_aberto(const QString& novo);

    QString mes_aberto_;
};

// Whether `mes` is a complete month text: six digits, MMYYYY. The range is not tested
// (132001 is complete); a partial entry ("1 2026", "2001") is not. The regeneration window's
// test: a month stored before months were tested for range can still be written again.
bool mes_completo(const QString& mes);

// The window of "Incluir Notas" while no month is open, or of "Alterar Mês Aberto..." (one at
// a time).
extern QPointer<Tfrm_mesref> frm_mesref;

// "Alterar Mês Aberto...": while the open month has no note, the month window that changes
// it (an alive month window is only brought forward). With no month open, or with notes in
// it, a message says so and no window opens (null). Throws ErroBanco when the store fails.
Tfrm_mesref* abre_alteracao_mes(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao);

// "MM/YYYY" of a month text MMYYYY.
QString mes_com_barra(const QString& mes);

} // namespace orve
