// The program entry: the start-up order of the main program.
#include "abertura_banco.h"
#include "aplicacao_orve.h"
#include "copias.h"
#include "linha_comando_tabelas.h"
#include "locale_orve.h"
#include "pasta_programa.h"
#include "trava_executavel.h"
#include "un_dm_dados.h"
#include "un_frm_menu.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace orve;

namespace {

// Without a display Qt would abort with a message about platform plugins; say it plainly.
bool ha_tela()
{
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (plataforma.startsWith("offscreen") || plataforma.startsWith("minimal") || plataforma.startsWith("vnc"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A failure that keeps the program from starting: said on the standard error too, for a
// start from a terminal or a desktop session's log, then in the error box.
void erro_fatal(const QString& texto)
{
    std::fprintf(stderr, "VisualOrve: %s\n", texto.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox caixa(QMessageBox::Critical, titulo_aplicacao(), texto, QMessageBox::Ok);
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

} // namespace

int main(int argc, char* argv[])
{
    // The import of a unit's tables from the command line: no window, no display, no question.
    if (pede_importacao_tabelas(argc, argv)) {
        // The standard error carries the command's own message alone: the libraries' notes
        // (a driver's connection warning) stay out of it.
        qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext&, const QString& texto) {
            if (tipo == QtCriticalMsg || tipo == QtFatalMsg)
                std::fprintf(stderr, "%s\n", texto.toUtf8().constData());
        });
        QCoreApplication app(argc, argv);
        QLocale::setDefault(locale_orve());
        const TravaExecutavel trava;
        return importa_tabelas_linha_de_comando(QCoreApplication::arguments().mid(1), QCoreApplication::applicationDirPath());
    }

    if (!ha_tela()) {
        std::fputs("VisualOrve: não há tela disponível (DISPLAY e WAYLAND_DISPLAY vazios).\n"
                   "O programa precisa de um ambiente gráfico para abrir suas janelas.\n",
                   stderr);
        return 2;
    }

    // 1. The application and its title.
    AplicacaoOrve app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(locale_orve());
    const TravaExecutavel trava;
    // The program folder is the folder of the running executable, wherever it was installed.
    const QString pasta_programa = QCoreApplication::applicationDirPath();
    if (const QString falta = verifica_pasta_programa(pasta_programa); !falta.isEmpty()) {
        erro_fatal(falta);
        return 1;
    }

    // 2. The main window: FormCreate rebuilds the table files, pauses and shows the splash.
    //    Closing it frees it (and every window it owns); the program ends there.
    QPointer<Tfrm_menu> menu;
    try {
        menu = new Tfrm_menu(app.dialogos(), pasta_programa);
    } catch (const std::exception& e) {
        erro_fatal(mensagem_com_ponto(texto_da_excecao(e)));
        return 1;
    }

    // 3. The data module, handed to the main window for the windows it opens. Without its
    //    database the program cannot run. Until it is handed over the splash's expiry waits,
    //    so a question of the opening (a damaged file's copy offered) stays up, alone, for as
    //    long as the user takes; another program on the same database is refused here.
    std::unique_ptr<Tdm_dados> dm_dados;
    try {
        // A damaged or foreign file is caught here, before anything is written to it.
        dm_dados = abre_dados_verificados(pasta_programa, app.dialogos());
        if (!dm_dados) {
            delete menu.data();
            return 1;
        }
    } catch (const std::exception& e) {
        delete menu.data();
        erro_fatal(QStringLiteral("Não foi possível abrir o banco de dados.\n\n%1")
                       .arg(mensagem_com_ponto(texto_da_excecao(e))));
        return 1;
    } catch (...) {
        delete menu.data();
        erro_fatal(QStringLiteral("Não foi possível abrir o banco de dados."));
        return 1;
    }

    // Closing the main window ends the program. Connected only now: an end asked for while no
    // event loop runs makes every later loop return at once, so the box that says why the
    // database could not be opened (above) would close unseen.
    QObject::connect(menu.data(), &QObject::destroyed, &app, [] { QCoreApplication::exit(0); });
    menu->define_dados(*dm_dados);

    // 4. The maximised MDI frame and the event loop.
    menu->showMaximized();
    // The quick check, whose cost grows with the data, once the window is there.
    std::unique_ptr<VerificacaoFundo> verificacao;
    QTimer::singleShot(atraso_verificacao_ms, menu.data(), [&] { verificacao = verifica_em_segundo_plano(*dm_dados, app.dialogos(), menu.data()); });
    const int resultado = QApplication::exec();
    verificacao.reset();

    delete menu.data(); // still there when the loop ended some other way
    dm_dados.reset();
    return resultado;
}
