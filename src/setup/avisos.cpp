#include "avisos.h"

#include <QMessageBox>

namespace setup {

void AvisosQt::mensagem(const QString& texto, QWidget* janela)
{
    QMessageBox caixa(QMessageBox::NoIcon, QString::fromUtf16(titulo_aplicacao), texto, QMessageBox::Ok, janela);
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

} // namespace setup
