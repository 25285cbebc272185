// The updater's entry: the application with its title, the window, the message loop.
#include "Unit1.h"
#include "atualizacao.h"
#include "avisos.h"

#include <QApplication>
#include <QDir>
#include <QScreen>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fputs("Setup: não há tela disponível (DISPLAY e WAYLAND_DISPLAY vazios).\n", stderr);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setup"));

    // The new copy lies in the updater's own folder.
    const QString nova_copia = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromUtf16(setup::nome_nova_copia));
    setup::AvisosQt avisos;
    setup::TForm1 Form1(avisos, QString::fromUtf16(setup::caminho_instalado_padrao), nova_copia);
    QObject::connect(&Form1, &setup::TForm1::terminou, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // Centred on the screen.
    if (const QScreen* tela = QGuiApplication::primaryScreen()) {
        QRect area = Form1.frameGeometry();
        area.moveCenter(tela->availableGeometry().center());
        Form1.move(area.topLeft());
    }
    Form1.show();
    Form1.raise();
    Form1.activateWindow();
    return QApplication::exec();
}
