#pragma once
// The few steps every window's layout block repeats: a label at a place, a control named and
// put at its geometry, a button with a picture. Each window's block then reads one line per
// control, as its layout table does.
#include <QFont>
#include <QIcon>
#include <QRect>
#include <QString>
#include <QWidget>

class QLabel;
class QAbstractItemView;
class QPushButton;

namespace orve {

// The panel that holds a window's controls (the content of a frame's inner window): read by
// assistive technology as a pane, not as a filler. A window built right on QWidget is read as
// a window, named by its title.
class PainelJanela : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
};

// A label in `pai`, in bold Verdana 8 unless `fonte` says otherwise. At a point it takes the
// size of its text; at a rectangle, that rectangle. `nome` (when given) is its object name.
// `campo` (when given) is the control it names: its buddy, which is how a screen reader reads
// the control's name and where the label's mnemonic takes the focus.
QLabel* rotulo_em(QWidget* pai, const QString& texto, QPoint onde, const char* nome = nullptr,
                  QWidget* campo = nullptr);
QLabel* rotulo_em(QWidget* pai, const QString& texto, const QRect& onde, const char* nome = nullptr,
                  QWidget* campo = nullptr);

// `controle`, already made with its parent, named `nome` (when given) and put at `geometria`.
template <class Controle>
Controle* coloca(Controle* controle, const char* nome, const QRect& geometria)
{
    if (nome)
        controle->setObjectName(QString::fromLatin1(nome));
    controle->setGeometry(geometria);
    return controle;
}

// Escape in `janela` (or any control of it) presses `sair` while it is enabled: for a window
// whose "Sair" loses nothing. A window that may lose a pending record leaves Escape to its
// own close, which asks first.
void sair_com_escape(QWidget* janela, QPushButton* sair);

// A list (a grid of rows) that is one tab stop: the arrows move within it, Tab and Shift+Tab
// leave it. `nome` is what a screen reader calls it.
void lista_em_ordem_de_tabulacao(QAbstractItemView* lista, const QString& nome);

// A button with a picture in `pai`, named `nome`, at `geometria`, reached by `foco`. Enter on
// it, once it has the focus, presses it.
QPushButton* botao_em(QWidget* pai, const char* nome, const QString& texto, const QIcon& figura, const QRect& geometria,
                      Qt::FocusPolicy foco = Qt::StrongFocus);

} // namespace orve
