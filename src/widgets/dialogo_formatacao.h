#pragma once
// The modal dialog that stands for the format dialog of drive A:. Drive A: is a folder: the
// dialog shows it, lets the user choose another (a USB stick's folder, say) and, with
// "Iniciar", answers the folder to empty. It deletes nothing itself.
#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orve {

class DialogoFormatacao : public QDialog {
    Q_OBJECT
public:
    DialogoFormatacao(const QString& pasta, QWidget* dono = nullptr);

    // The folder shown, the one "Iniciar" confirms.
    QString pasta() const;
    void define_pasta(const QString& pasta);

    QLineEdit* edt_pasta = nullptr;
    QPushButton* btn_alterar = nullptr;
    QPushButton* btn_iniciar = nullptr;
    QPushButton* btn_fechar = nullptr;

private:
    void btn_alterarClick();
};

} // namespace orve
