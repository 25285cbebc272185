// The updater in temporary folders: its window, its outcomes and what each leaves on disk.
#include "Unit1.h"
#include "atualizacao.h"
#include "avisos.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace setup;

namespace {

const QByteArray programa_antigo = "#!/bin/sh\necho antigo\n";

// Records every message instead of showing it.
class AvisosGravados : public Avisos {
public:
    void mensagem(const QString& texto, QWidget*) override { textos << texto; }
    QStringList textos;
};

// A temporary installation: instalacao/VisualOrve (the installed program) and
// atualizador/VisualOrve (the new copy beside the updater).
struct Cenario {
    Cenario()
    {
        QDir(dir.path()).mkpath(QStringLiteral("instalacao"));
        QDir(dir.path()).mkpath(QStringLiteral("atualizador"));
    }
    QString instalado() const { return dir.filePath(QStringLiteral("instalacao/VisualOrve")); }
    QString nova() const { return dir.filePath(QStringLiteral("atualizador/VisualOrve")); }
    QStringList arquivos_instalacao() const
    {
        return QDir(dir.filePath(QStringLiteral("instalacao")))
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    QTemporaryDir dir;
};

void escreve(const QString& caminho, const QByteArray& conteudo, QFile::Permissions permissoes)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(conteudo), conteudo.size());
    f.close();
    QVERIFY(f.setPermissions(permissoes));
}

QByteArray conteudo(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ino_t inode(const QString& caminho)
{
    struct stat st {};
    return ::stat(QFile::encodeName(caminho).constData(), &st) == 0 ? st.st_ino : 0;
}

// Holds a shared lock on a file, as the running main program does on its own executable,
// until its standard input closes. Runs in a child process of the test.
int segura_trava(const char* caminho)
{
    const int fd = ::open(caminho, O_RDONLY);
    if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0)
        return 1;
    std::fputs("travado\n", stdout);
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

// Presses "Atualizar" on a fresh window and returns the messages it showed; checks that the
// window ended the run.
QStringList atualiza_pela_janela(const QString& instalado, const QString& nova)
{
    AvisosGravados avisos;
    TForm1 janela(avisos, instalado, nova);
    janela.show();
    QSignalSpy fim(&janela, &TForm1::terminou);
    QTest::mouseClick(janela.SpeedButton1, Qt::LeftButton);
    if (fim.count() != 1 || janela.isVisible())
        return {QStringLiteral("a janela não terminou depois da mensagem")};
    return avisos.textos;
}

enum class Origem { Ausente, AoLado, AMesma };

} // namespace

class TstSetup : public QObject {
    Q_OBJECT
private slots:
    // The window as laid out: caption, fixed size, label and button.
    void janela()
    {
        AvisosGravados avisos;
        TForm1 janela(avisos, QStringLiteral("/nao/existe/VisualOrve"), QStringLiteral("/nao/existe/nova"));
        janela.show();
        QCOMPARE(janela.windowTitle(), QStringLiteral("ORVE - Atualização de Datas e Valores Monetários."));
        QCOMPARE(janela.size(), QSize(403, 100));
        QCOMPARE(janela.minimumSize(), janela.maximumSize());
        QCOMPARE(janela.Label1->geometry(), QRect(112, 40, 274, 13));
        QCOMPARE(janela.Label1->text(), QStringLiteral("*É necessario que o ORVE já esteja instalado na máquina."));
        QVERIFY2(janela.Label1->fontMetrics().horizontalAdvance(janela.Label1->text()) <= 274,
                 qPrintable(janela.Label1->font().toString()));
        QCOMPARE(janela.SpeedButton1->geometry(), QRect(16, 16, 73, 73));
        QCOMPARE(janela.SpeedButton1->text(), QStringLiteral("Atualizar"));
        QCOMPARE(janela.SpeedButton1->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        QVERIFY(!janela.SpeedButton1->icon().isNull());
        QVERIFY(janela.SpeedButton1->autoRaise());
        QVERIFY(janela.SpeedButton1->isEnabled());
        QVERIFY(avisos.textos.isEmpty());
        // Above every other window, the main program's stay-on-top ones included.
        QVERIFY(janela.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }

    // Each outcome of "Atualizar": its message, what happened to the installed file and that
    // nothing else is left in the installed folder.
    void atualizar_data()
    {
        QTest::addColumn<bool>("instalado");
        QTest::addColumn<Origem>("origem");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<bool>("substitui");

        QTest::newRow("sem instalação") << false << Origem::AoLado
                                        << QStringLiteral("Não há uma instalação do ORVE neste computador.") << false;
        QTest::newRow("substituído") << true << Origem::AoLado
                                     << QStringLiteral("Atualização de Datas e Valores Concluída.") << true;
        QTest::newRow("sem nova cópia")
            << true << Origem::Ausente
            << QStringLiteral("ORVE não atualizado. A nova versão do ORVE (arquivo VisualOrve) não foi encontrada na "
                              "pasta do atualizador: %1.")
            << false;
        QTest::newRow("aberto da instalação") << true << Origem::AMesma
                                              << QStringLiteral("ORVE não atualizado. O atualizador foi aberto da "
                                                                "pasta do ORVE instalado; abra-o da pasta que traz a "
                                                                "nova versão.")
                                              << false;
    }
    void atualizar()
    {
        QFETCH(bool, instalado);
        QFETCH(Origem, origem);
        QFETCH(QString, mensagem);
        QFETCH(bool, substitui);

        Cenario c;
        const QByteArray novo = QByteArray(300 * 1024, 'n'); // more than one copy block
        if (instalado)
            escreve(c.instalado(), programa_antigo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadGroup | QFile::ExeGroup);
        if (origem == Origem::AoLado)
            escreve(c.nova(), novo, QFile::ReadOwner | QFile::WriteOwner);
        const QString nova = origem == Origem::AMesma ? c.instalado() : c.nova();
        const ino_t antes = inode(c.instalado());

        const QStringList textos = atualiza_pela_janela(c.instalado(), nova);
        if (mensagem.contains(QStringLiteral("%1")))
            mensagem = mensagem.arg(QFileInfo(c.nova()).absolutePath());
        QCOMPARE(textos, QStringList{mensagem});

        QCOMPARE(c.arquivos_instalacao(), instalado ? QStringList{QStringLiteral("VisualOrve")} : QStringList{});
        if (!instalado)
            return;
        if (substitui) {
            QCOMPARE(conteudo(c.instalado()), novo);
            // The installed file's permissions, not the new copy's.
            QCOMPARE(QFileInfo(c.instalado()).permissions() & 0x7777,
                     QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                         QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
            QCOMPARE(conteudo(c.nova()), novo);
        } else {
            QCOMPARE(conteudo(c.instalado()), programa_antigo);
            QCOMPARE(inode(c.instalado()), antes);
        }
    }

    // While the main program runs (here: a child process that holds the lock the main program
    // holds on its own file) nothing is replaced; once it has ended the update goes through.
    void programa_aberto()
    {
        Cenario c;
        escreve(c.instalado(), programa_antigo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        escreve(c.nova(), "novo", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const ino_t antes = inode(c.instalado());

        QProcess filho;
        filho.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--segura-trava"), c.instalado()});
        QVERIFY(filho.waitForStarted());
        QVERIFY(filho.waitForReadyRead(10000));
        QCOMPARE(filho.readLine(), QByteArray("travado\n"));

        QCOMPARE(atualiza_pela_janela(c.instalado(), c.nova()),
                 QStringList{QStringLiteral("ORVE não atualizado. Feche o ORVE e tente novamente.")});
        QCOMPARE(conteudo(c.instalado()), programa_antigo);
        QCOMPARE(inode(c.instalado()), antes);
        QCOMPARE(c.arquivos_instalacao(), QStringList{QStringLiteral("VisualOrve")});

        filho.closeWriteChannel();
        QVERIFY(filho.waitForFinished(10000));
        QCOMPARE(filho.exitCode(), 0);
        QCOMPARE(atualiza_programa(c.instalado(), c.nova()), Resultado::Concluida);
        QCOMPARE(conteudo(c.instalado()), QByteArray("novo"));
    }

    // A copy that fails half-way (here: the file size limit runs out) leaves the installed
    // file whole and no temporary file behind.
    void copia_falha_no_meio()
    {
        Cenario c;
        escreve(c.instalado(), programa_antigo, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        escreve(c.nova(), QByteArray(256 * 1024, 'n'), QFile::ReadOwner | QFile::WriteOwner);

        struct rlimit antes {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &antes), 0);
        struct rlimit limite = antes;
        limite.rlim_cur = 100 * 1024;
        const auto sinal = std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limite), 0);
        const Resultado r = atualiza_programa(c.instalado(), c.nova());
        ::setrlimit(RLIMIT_FSIZE, &antes);
        std::signal(SIGXFSZ, sinal);

        QCOMPARE(r, Resultado::FalhaCopia);
        QCOMPARE(conteudo(c.instalado()), programa_antigo);
        QCOMPARE(c.arquivos_instalacao(), QStringList{QStringLiteral("VisualOrve")});
        const QString texto = mensagem_do_resultado(r, c.instalado(), c.nova());
        QVERIFY2(texto.startsWith(QStringLiteral("ORVE não atualizado. Não foi possível copiar a nova versão para ")),
                 qPrintable(texto));
        QVERIFY(texto.contains(QFileInfo(c.instalado()).absolutePath()));
    }

    // The real message box: the application's title as its caption, the text, one OK button;
    // above every other window, and wide enough for its whole caption (which the window manager
    // writes in bold beside its buttons) even when the text is short.
    void caixa_de_mensagem_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::newRow("concluída") << QStringLiteral("Atualização de Datas e Valores Concluída.");
        QTest::newRow("curta") << QStringLiteral("OK.");
    }
    void caixa_de_mensagem()
    {
        QFETCH(QString, texto);
        QString titulo, lido;
        int botoes = 0, largura = 0, titulo_negrito = 0;
        bool no_topo = false;
        QTimer::singleShot(0, [&] {
            auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(caixa);
            titulo = caixa->windowTitle();
            lido = caixa->text();
            botoes = int(caixa->buttons().size());
            no_topo = caixa->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            largura = caixa->width();
            QFont negrito = caixa->font();
            negrito.setBold(true);
            titulo_negrito = QFontMetrics(negrito).horizontalAdvance(titulo);
            caixa->button(QMessageBox::Ok)->click();
        });
        AvisosQt avisos;
        avisos.mensagem(texto, nullptr);
        QCOMPARE(titulo, QStringLiteral("Atualização de Datas e Valores"));
        QCOMPARE(lido, texto);
        QCOMPARE(botoes, 1);
        QVERIFY(no_topo);
        // The caption, plus room for the window's icon and its title-bar buttons.
        QVERIFY2(largura >= titulo_negrito + 140, qPrintable(QStringLiteral("%1 < %2 + 140").arg(largura).arg(titulo_negrito)));
    }
};

int main(int argc, char* argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--segura-trava") == 0)
        return segura_trava(argv[2]);
    QApplication app(argc, argv);
    TstSetup teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_setup.moc"
