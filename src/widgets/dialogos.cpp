#include "dialogos.h"

#include <QApplication>
#include <QMessageBox>

namespace orve {

namespace {
QString& titulo_guardado()
{
    static QString titulo = QStringLiteral("ORVE - Orvenal.");
    return titulo;
}
} // namespace

QString titulo_aplicacao() { return titulo_guardado(); }
void define_titulo_aplicacao(const QString& titulo) { titulo_guardado() = titulo; }

QString nome_do_tipo(TipoDialogo tipo)
{
    switch (tipo) {
    case TipoDialogo::Mensagem: return QStringLiteral("mensagem");
    case TipoDialogo::ConfirmacaoSimNao: return QStringLiteral("confirmação Sim/Não");
    case TipoDialogo::ConfirmacaoOkCancelar: return QStringLiteral("confirmação OK/Cancelar");
    case TipoDialogo::AvisoSimNao: return QStringLiteral("aviso Sim/Não");
    case TipoDialogo::Erro: return QStringLiteral("erro");
    case TipoDialogo::Formatacao: return QStringLiteral("formatação do disquete");
    }
    return {};
}

QString quebras_de_linha(const QString& texto)
{
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

bool DialogosQt::mostrar(TipoDialogo tipo, const QString& texto)
{
    QMessageBox caixa(QApplication::activeWindow());
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(quebras_de_linha(texto));
    switch (tipo) {
    case TipoDialogo::Mensagem:
        caixa.setWindowTitle(titulo_aplicacao());
        caixa.setIcon(QMessageBox::NoIcon);
        caixa.setStandardButtons(QMessageBox::Ok);
        break;
    case TipoDialogo::ConfirmacaoSimNao:
        caixa.setWindowTitle(QStringLiteral("Confirmação"));
        caixa.setIcon(QMessageBox::Question);
        caixa.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case TipoDialogo::ConfirmacaoOkCancelar:
        caixa.setWindowTitle(QStringLiteral("Confirmação"));
        caixa.setIcon(QMessageBox::Question);
        caixa.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case TipoDialogo::AvisoSimNao:
        caixa.setWindowTitle(QStringLiteral("Aviso"));
        caixa.setIcon(QMessageBox::Warning);
        caixa.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case TipoDialogo::Erro:
        caixa.setWindowTitle(titulo_aplicacao());
        caixa.setIcon(QMessageBox::Critical);
        caixa.setStandardButtons(QMessageBox::Ok);
        break;
    case TipoDialogo::Formatacao: // not a message box: escolher_formatacao shows it
        return false;
    }
    const int resposta = caixa.exec();
    return resposta == QMessageBox::Yes || resposta == QMessageBox::Ok;
}

} // namespace orve
