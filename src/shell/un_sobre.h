#pragma once
// The about window: program, version, issuing authority and the team responsible.
#include <QPointer>
#include <QWidget>

class QGroupBox;
class QTextEdit;

namespace orve {

class Tfrm_sobre;

extern QPointer<Tfrm_sobre> frm_sobre;

class Tfrm_sobre : public QWidget {
    Q_OBJECT
public:
    explicit Tfrm_sobre(QWidget* owner);
    ~Tfrm_sobre() override;

    // The lines of the text box, in order.
    static QStringList linhas();

    QGroupBox* GroupBox1 = nullptr;
    QTextEdit* RichEdit1 = nullptr;

protected:
    void showEvent(QShowEvent* evento) override;
    // Nothing to lose here: Escape closes it, as Alt+F4 does.
    void keyPressEvent(QKeyEvent* evento) override;
};

} // namespace orve
