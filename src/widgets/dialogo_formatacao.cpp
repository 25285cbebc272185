/*
 * Asks which folder stands in for drive A: and hands the confirmed choice back; nothing here
 * touches the folder's files. mostrar_formatacao builds the dialog over the owner window, runs it
 * modally and turns its result into an optional path. Inside, the read-only edit is the sole store
 * of the folder: define_pasta writes it in native form and pasta() converts it back. Both the
 * constructor and the folder chooser go through define_pasta, which also decides whether the
 * dialog can be accepted.
 */
#include "dialogo_formatacao.h"

#include "dialogos.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace orve {

DialogoFormatacao::DialogoFormatacao(const QString& pasta, QWidget* dono)
    : QDialog(dono, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("dlg_formatacao"));
    setWindowTitle(QStringLiteral("Formatar Disquete (A:)"));
    setModal(true);

    auto* rotulo = new QLabel(QStringLiteral("Pasta que faz as vezes do drive A:"), this);
    edt_pasta = new QLineEdit(this);
    edt_pasta->setObjectName(QStringLiteral("edt_pasta"));
    edt_pasta->setReadOnly(true);
    edt_pasta->setMinimumWidth(360);
    rotulo->setBuddy(edt_pasta); // a screen reader names the folder by its label
    btn_alterar = new QPushButton(QStringLiteral("&Alterar..."), this);
    btn_alterar->setObjectName(QStringLiteral("btn_alterar"));
    auto* aviso = new QLabel(QStringLiteral("Todos os arquivos desta pasta serão apagados.\n"
                                            "As subpastas e o que houver nelas não são tocados."),
                             this);
    btn_iniciar = new QPushButton(QStringLiteral("&Iniciar"), this);
    btn_iniciar->setObjectName(QStringLiteral("btn_iniciar"));
    btn_iniciar->setDefault(true);
    btn_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btn_fechar->setObjectName(QStringLiteral("btn_fechar"));

    auto* linha_pasta = new QHBoxLayout;
    linha_pasta->addWidget(edt_pasta, 1);
    linha_pasta->addWidget(btn_alterar);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(btn_iniciar);
    botoes->addWidget(btn_fechar);
    auto* tudo = new QVBoxLayout(this);
    tudo->addWidget(rotulo);
    tudo->addLayout(linha_pasta);
    tudo->addWidget(aviso);
    tudo->addLayout(botoes);
    // A fixed size, as the shell's dialog has: nothing in it gains from a larger window.
    tudo->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_alterar, &QPushButton::clicked, this, &DialogoFormatacao::btn_alterarClick);
    connect(btn_iniciar, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_fechar, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after btn_iniciar is created, since define_pasta enables or disables it.
    define_pasta(pasta);
}

QString DialogoFormatacao::pasta() const
{
    // Undoes the conversion made for display: on Windows "C:\dados" comes back as "C:/dados".
    return QDir::fromNativeSeparators(edt_pasta->text());
}

void DialogoFormatacao::define_pasta(const QString& pasta)
{
    edt_pasta->setText(QDir::toNativeSeparators(pasta));
    // With no folder the start button stays disabled, so a click can't accept an empty path.
    btn_iniciar->setEnabled(!pasta.isEmpty());
}

void DialogoFormatacao::btn_alterarClick()
{
    const QString escolhida =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Escolha a pasta do disquete"), pasta());
    // A cancelled chooser returns an empty string; the folder already shown is then kept.
    if (!escolhida.isEmpty())
        define_pasta(escolhida);
}

std::optional<QString> DialogosQt::mostrar_formatacao(const QString& pasta, QWidget* dono)
{
    QWidget* janela = janela_dona(dono);
    // On the heap, watched: a dialog dies with its owner, which may go while it waits.
    QPointer<DialogoFormatacao> dialogo = new DialogoFormatacao(pasta, janela);
    prepara_dialogo(*dialogo, janela);
    const int resposta = dialogo->exec();
    std::optional<QString> escolhida;
    // The pointer is tested first because it turns null if the owner destroyed the dialog during
    // exec; the result is then empty, as on a rejection.
    if (dialogo && resposta == QDialog::Accepted)
        escolhida = dialogo->pasta();
    // The path was copied out above; deleting a null pointer does nothing.
    delete dialogo.data();
    return escolhida;
}

} // namespace orve
