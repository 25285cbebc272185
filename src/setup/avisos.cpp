#include "avisos.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace setup {

namespace {

// The window manager writes the caption in the title bar beside the window's icon and its
// buttons, usually in a bold face: a box with a short text would be narrower than its caption
// and cut it. The box is made at least as wide as the bold caption plus that room.
void alarga_para_o_titulo(QMessageBox& caixa)
{
    QFont negrito = caixa.font();
    negrito.setBold(true);
    const int titulo = QFontMetrics(negrito).horizontalAdvance(caixa.windowTitle());
    const int largura = titulo * 5 / 4 + 140;
    if (auto* grade = qobject_cast<QGridLayout*>(caixa.layout()))
        grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grade->rowCount(), 0, 1,
                       grade->columnCount());
    else
        caixa.setMinimumWidth(largura);
}

} // namespace

void AvisosQt::mensagem(const QString& texto, QWidget* janela)
{
    QMessageBox caixa(QMessageBox::NoIcon, QString::fromUtf16(titulo_aplicacao), texto, QMessageBox::Ok, janela);
    caixa.setTextFormat(Qt::PlainText);
    // Above every window, as the updater's own window is: the main program keeps some of its
    // windows on top, and the outcome must not open under them.
    caixa.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    alarga_para_o_titulo(caixa);
    caixa.exec();
}

} // namespace setup
