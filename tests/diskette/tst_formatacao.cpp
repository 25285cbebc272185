// The format step over the folder that stands for drive A:: what it empties, what it refuses
// (deleting nothing), and the real dialog that asks for it.
#include "apoio_testes.h"
#include "dialogo_formatacao.h"
#include "dialogos.h"
#include "formatacao.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <sched.h>
#include <sys/mount.h>

using namespace orve;

namespace {

void cria(const QString& caminho, const QByteArray& dados = QByteArrayLiteral("x"))
{
    QVERIFY(QDir().mkpath(QFileInfo(caminho).absolutePath()));
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(dados);
}

// Every file beneath `pasta`, relative to it, sorted.
QStringList arquivos(const QString& pasta)
{
    QStringList lista;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        lista << QDir(pasta).relativeFilePath(it.next());
    lista.sort();
    return lista;
}

} // namespace

class TesteFormatacao : public QObject {
    Q_OBJECT

    teste::PastaTemporaria raiz_;
    // Stand-ins for the program's folder, its database folder and its templates.
    QString programa() const { return raiz_.arquivo(QStringLiteral("programa")); }
    QString casa() const { return raiz_.arquivo(QStringLiteral("usuarios/casa")); }
    QStringList protegidas() const
    {
        return {programa(), raiz_.arquivo(QStringLiteral("dados/based")), programa() + QStringLiteral("/saida")};
    }

private slots:
    void initTestCase()
    {
        // A home folder of the test's own, with a file of "the user", so a fault here can
        // never touch the real one. It lies in a folder of its own, which holds nothing of
        // the program.
        qputenv("HOME", QFile::encodeName(casa()));
        cria(casa() + QStringLiteral("/.bashrc"));
        cria(programa() + QStringLiteral("/VisualOrve"));
        cria(programa() + QStringLiteral("/saida/cadastro.DB"));
        cria(raiz_.arquivo(QStringLiteral("dados/based/orve.sqlite")));
    }

    // Regular files directly in the folder go (hidden ones too); sub-folders, what they hold
    // and links stay, and so does the file a link points to.
    void esvazia_so_os_arquivos_da_pasta()
    {
        const QString pasta = raiz_.arquivo(QStringLiteral("pendrive"));
        const QString fora = raiz_.arquivo(QStringLiteral("fora.txt"));
        cria(fora);
        for (const char* nome : {"cadastro.DB", "MOVIMENTO.db", ".oculto", "leia-me.txt"})
            cria(pasta + QLatin1Char('/') + QString::fromLatin1(nome));
        cria(pasta + QStringLiteral("/.Trash-1000/files/guardado.txt"));
        cria(pasta + QStringLiteral("/sub/interno.DB"));
        QVERIFY(QFile::link(fora, pasta + QStringLiteral("/atalho.txt")));

        const Formatacao f = formata_pasta(pasta, protegidas());
        QCOMPARE(int(f.resultado), int(ResultadoFormatacao::Formatado));
        QCOMPARE(f.motivo, QString());
        QCOMPARE(arquivos(pasta), (QStringList{QStringLiteral(".Trash-1000/files/guardado.txt"),
                                               QStringLiteral("atalho.txt"), QStringLiteral("sub/interno.DB")}));
        QVERIFY(QFileInfo::exists(fora));
    }

    void pasta_ausente_passa_a_existir()
    {
        const QString pasta = raiz_.arquivo(QStringLiteral("nova/disquete"));
        QCOMPARE(int(formata_pasta(pasta, protegidas()).resultado), int(ResultadoFormatacao::Formatado));
        QVERIFY(QFileInfo(pasta).isDir());
    }

    void recusa_sem_apagar_data()
    {
        QTest::addColumn<QString>("pasta");
        QTest::addColumn<QString>("motivo"); // a piece of the reason given
        QTest::newRow("raiz") << QStringLiteral("/") << QStringLiteral("raiz");
        QTest::newRow("pasta pessoal") << QDir::homePath() << QStringLiteral("pasta pessoal");
        QTest::newRow("pasta pessoal, outro nome") << QDir::homePath() + QStringLiteral("/./") << QStringLiteral("pasta pessoal");
        QTest::newRow("acima da pasta pessoal") << raiz_.arquivo(QStringLiteral("usuarios")) << QStringLiteral("pasta pessoal");
        QTest::newRow("pasta do programa") << programa() << QStringLiteral("contém o programa");
        QTest::newRow("modelos") << programa() + QStringLiteral("/saida") << QStringLiteral("contém o programa");
        QTest::newRow("acima do banco") << raiz_.arquivo(QStringLiteral("dados")) << QStringLiteral("contém o programa");
        QTest::newRow("acima de tudo") << raiz_.caminho() << QStringLiteral("contém o programa");
        QTest::newRow("arquivos de um usuário") << raiz_.arquivo(QStringLiteral("documentos"))
                                                << QStringLiteral("mais de 100 arquivos");
        QTest::newRow("arquivo, não pasta") << raiz_.arquivo(QStringLiteral("um-arquivo.txt")) << QStringLiteral("não é uma pasta");
        QTest::newRow("vazio") << QString() << QStringLiteral("Nenhuma pasta");
    }

    void recusa_sem_apagar()
    {
        QFETCH(QString, pasta);
        QFETCH(QString, motivo);
        // A user's folder: few files at the top, many further down.
        const QString documentos = raiz_.arquivo(QStringLiteral("documentos"));
        cria(documentos + QStringLiteral("/carta.odt"));
        for (int i = 0; i < maximo_arquivos_disquete; ++i)
            cria(documentos + QStringLiteral("/fotos/%1.jpg").arg(i));
        cria(raiz_.arquivo(QStringLiteral("um-arquivo.txt")));
        const QStringList antes = arquivos(raiz_.caminho());

        const Formatacao f = formata_pasta(pasta, protegidas());
        QCOMPARE(int(f.resultado), int(ResultadoFormatacao::NaoFormatavel));
        QVERIFY2(f.motivo.contains(motivo), qPrintable(f.motivo));
        QCOMPARE(arquivos(raiz_.caminho()), antes);
    }

    // A link that leads to a protected folder is that folder.
    void atalho_para_a_pasta_do_programa()
    {
        const QString atalho = raiz_.arquivo(QStringLiteral("atalho-programa"));
        QVERIFY(QFile::link(programa(), atalho));
        QCOMPARE(int(formata_pasta(atalho, protegidas()).resultado), int(ResultadoFormatacao::NaoFormatavel));
        QVERIFY(QFileInfo::exists(programa() + QStringLiteral("/VisualOrve")));
    }

    void montagem_data()
    {
        QTest::addColumn<QString>("montada"); // the folder mounted elsewhere
        QTest::addColumn<QString>("motivo");
        QTest::newRow("pasta pessoal") << QStringLiteral("usuarios/casa") << QStringLiteral("pasta pessoal");
        QTest::newRow("acima da pasta pessoal") << QStringLiteral("usuarios") << QStringLiteral("pasta pessoal");
        QTest::newRow("pasta do programa") << QStringLiteral("programa") << QStringLiteral("contém o programa");
        QTest::newRow("acima do banco") << QStringLiteral("dados") << QStringLiteral("contém o programa");
    }

    // The same folder reached by another path, through a bind mount: the folder is the same,
    // whatever its path says. The mounts are made in a mount namespace of this process only.
    void montagem()
    {
        QFETCH(QString, montada);
        QFETCH(QString, motivo);
        static const bool isolado = ::unshare(CLONE_NEWNS) == 0 &&
                                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        if (!isolado)
            QSKIP("sem permissão para montar pastas num espaço de montagem próprio");
        const QString ponto = raiz_.arquivo(QStringLiteral("ponto"));
        QVERIFY(QDir().mkpath(ponto));
        QVERIFY(::mount(QFile::encodeName(raiz_.arquivo(montada)).constData(), QFile::encodeName(ponto).constData(),
                        nullptr, MS_BIND, nullptr) == 0);
        const auto desmonta = qScopeGuard([&] { ::umount2(QFile::encodeName(ponto).constData(), MNT_DETACH); });
        const QStringList antes = arquivos(raiz_.arquivo(montada));
        QVERIFY(!antes.isEmpty());

        const Formatacao f = formata_pasta(ponto, protegidas());
        QCOMPARE(int(f.resultado), int(ResultadoFormatacao::NaoFormatavel));
        QVERIFY2(f.motivo.contains(motivo), qPrintable(f.motivo));
        QCOMPARE(arquivos(raiz_.arquivo(montada)), antes);
    }

    void mensagens()
    {
        QCOMPARE(mensagem_formatacao(ResultadoFormatacao::NaoFormatavel), QStringLiteral("Não foi possível formatar."));
        QCOMPARE(mensagem_formatacao(ResultadoFormatacao::Cancelado), QStringLiteral("A formatação foi cancelada."));
        QCOMPARE(mensagem_formatacao(ResultadoFormatacao::Erro), QStringLiteral("Ocorreu um erro."));
        QCOMPARE(mensagem_formatacao(ResultadoFormatacao::Formatado), QStringLiteral("Disco formatado com sucesso."));
    }

    // The real dialog: shows the folder; "Iniciar" answers it, "Fechar" answers nothing.
    void dialogo_real_data()
    {
        QTest::addColumn<bool>("iniciar");
        QTest::newRow("iniciar") << true;
        QTest::newRow("fechar") << false;
    }

    void dialogo_real()
    {
        QFETCH(bool, iniciar);
        const QString pasta = raiz_.arquivo(QStringLiteral("pendrive"));
        QString mostrada;
        QTimer::singleShot(0, [&] {
            auto* dialogo = qobject_cast<DialogoFormatacao*>(QApplication::activeModalWidget());
            QVERIFY(dialogo);
            mostrada = dialogo->edt_pasta->text();
            (iniciar ? dialogo->btn_iniciar : dialogo->btn_fechar)->click();
        });
        DialogosQt dialogos;
        const std::optional<QString> resposta = dialogos.formatacao_disquete(pasta);
        QCOMPARE(mostrada, pasta);
        QCOMPARE(resposta, iniciar ? std::optional<QString>(pasta) : std::nullopt);
    }
};

QTEST_MAIN(TesteFormatacao)
#include "tst_formatacao.moc"
