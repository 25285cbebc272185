#pragma once
// The updater's window: one label and one button. The button replaces the installed main
// program, shows the outcome and ends the program, whatever the outcome. It stays above every
// other window, the main program's stay-on-top windows included.
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace setup {

class Avisos;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // `instalado`: the installed main program; `nova_copia`: the new copy beside the updater.
    TForm1(Avisos& avisos, QString instalado, QString nova_copia, QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;

public slots:
    void SpeedButton1Click();

signals:
    // The message box of the button was closed: the program ends here.
    void terminou();

private:
    Avisos& avisos_;
    QString instalado_;
    QString nova_copia_;
};

// The window's font: Tahoma 8 pt where installed; elsewhere a narrow sans serif, as large as
// 8 pt but small enough that the label's text fits its width.
QFont fonte_da_janela(const QString& texto_mais_largo, int largura);

} // namespace setup
