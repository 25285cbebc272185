// Opening the database at start-up: a file that can't be opened as it is gets one message
// naming it and the offer of the newest good copy, and is set aside, never written over; the
// offer waits for its answer however long the splash would have lasted; a second program on
// the same database is refused; the quick check that start-up runs off the window thread.
// Real files, scripted dialogs; the other program is this test program started again
// ("--outro-programa"), a process of its own.
#include "abertura_banco.h"
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "caminho_nativo.h"
#include "copias_dados.h"
#include "dialogos_roteirizados.h"
#include "massa_dados.h"
#include "trava_banco.h"
#include "un_dm_dados.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"
#include "un_splash.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <cstdio>

using namespace orve;
using namespace orve::teste;

namespace {

QByteArray le(const QString& arquivo)
{
    QFile f(arquivo);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void grava(const QString& arquivo, const QByteArray& dados)
{
    QFile f(arquivo);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(dados), dados.size());
}

int notas()
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    q.exec(QStringLiteral("SELECT count(*) FROM MOVIMENTO"));
    return q.next() ? q.value(0).toInt() : -1;
}

// Notes NF-0..NF-(n-1), unsent, their other columns empty.
void insere_notas(int n)
{
    const QString erro = teste::guarda_notas(n, [](int i) {
        teste::NotaTeste nota = teste::NotaTeste::vazia();
        nota.nf = QStringLiteral("NF-%1").arg(i);
        nota.gerado = QStringLiteral("N");
        return nota;
    });
    QVERIFY2(erro.isEmpty(), qPrintable(erro));
}

const QDateTime hoje(QDate(2026, 12, 15), QTime(9, 0));

// The files of a folder, for "nothing was renamed nor added".
QStringList arquivos(const QString& pasta)
{
    return QDir(pasta).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The other program: opens the data module of the program folder argv[2] as the program does,
// says "aberto" and keeps it open until it is killed (or its input closes); refused, says
// "recusado" and the message.
int outro_programa(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        Tdm_dados dm(QString::fromLocal8Bit(argv[2]));
        std::puts("aberto");
        std::fflush(stdout);
        while (std::getchar() != EOF) {
        }
        return 0;
    } catch (const ErroBancoEmUso& e) {
        std::printf("recusado\n%s\n", e.what());
    } catch (const std::exception& e) {
        std::printf("erro\n%s\n", e.what());
    }
    std::fflush(stdout);
    return 1;
}

// That program started on `pasta`; killed (SIGKILL) when the object goes.
class OutroPrograma {
public:
    explicit OutroPrograma(const QString& pasta)
    {
        p_.setProgram(QCoreApplication::applicationFilePath());
        p_.setArguments({QStringLiteral("--outro-programa"), pasta});
        p_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p_.start();
    }
    ~OutroPrograma() { mata(); }

    // Its first line: "aberto", "recusado" or "erro" (empty when it said nothing in 30 s).
    QByteArray resposta()
    {
        QElapsedTimer t;
        t.start();
        while (!p_.canReadLine() && t.elapsed() < 30000)
            if (!p_.waitForReadyRead(1000) && p_.state() == QProcess::NotRunning)
                break;
        return p_.readLine().trimmed();
    }
    QByteArray resto() { return p_.readAll().trimmed(); }
    bool rodando() const { return p_.state() == QProcess::Running; }
    // SIGKILL: the process ends without running anything of its own.
    QProcess::ExitStatus mata()
    {
        if (p_.state() != QProcess::NotRunning) {
            p_.kill();
            p_.waitForFinished(30000);
        }
        return p_.exitStatus();
    }

private:
    QProcess p_;
};

// Dialogs that take their time over a question, as a user does: `enquanto_pergunta` runs while
// it is up (the real box runs the event loop meanwhile), then the scripted answer is given.
class DialogosDemorados : public DialogosRoteirizados {
public:
    std::function<void()> enquanto_pergunta;

protected:
    bool mostrar_pergunta(TipoDialogo tipo, const QString& texto, QWidget* dono, BotaoPadrao padrao) override
    {
        if (enquanto_pergunta)
            enquanto_pergunta();
        return DialogosRoteirizados::mostrar_pergunta(tipo, texto, dono, padrao);
    }
};

} // namespace

class TesteAbertura : public QObject {
    Q_OBJECT

    DialogosRoteirizados d_;

private slots:
    // A file of random bytes, a good copy in the copy folder: "Sim" sets the file aside as it
    // is and opens the copy.
    void danificado_restaura_copia()
    {
        BancoTemporario b;
        insere_notas(7);
        faz_copia(*b.dm, EtapaCopia::Fechamento, [] { return QDateTime(QDate(2026, 12, 1), QTime(14, 30)); });
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        grava(arquivo, QByteArray(5000, 'x'));

        d_.espera(TipoDialogo::AvisoSimNao, std::nullopt, true);
        std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(b.pasta.caminho(), d_, [] { return hoje; });
        QVERIFY(dm);
        const QString texto = d_.mostrados().last().texto;
        QVERIFY2(texto.contains(arquivo) && texto.contains(QStringLiteral("não é um banco de dados")) &&
                     texto.contains(QStringLiteral("01/12/2026 14:30")) && texto.contains(QStringLiteral("7 nota(s)")),
                 qPrintable(texto));
        QCOMPARE(notas(), 7);
        QCOMPARE(le(arquivo + QStringLiteral(".danificado-2026-12-15")), QByteArray(5000, 'x'));
    }

    void sem_copia_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::newRow("Não") << false;
        QTest::newRow("Sim") << true;
    }

    // No good copy: "Não" (what Enter answers) ends without touching the file; "Sim" sets it
    // aside and starts on a new, empty database.
    void sem_copia()
    {
        QFETCH(bool, sim);
        BancoTemporario b;
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        grava(arquivo, QByteArray());
        d_.espera(TipoDialogo::AvisoSimNao, std::nullopt, sim);
        std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(b.pasta.caminho(), d_, [] { return hoje; });
        QCOMPARE(d_.mostrados().last().padrao, BotaoPadrao::Nao);
        QVERIFY(d_.mostrados().last().texto.contains(QStringLiteral("está vazio")));
        QCOMPARE(bool(dm), sim);
        if (sim) {
            QCOMPARE(notas(), 0);
            QVERIFY(QFileInfo::exists(arquivo + QStringLiteral(".danificado-2026-12-15")));
        } else {
            QCOMPARE(QFileInfo(arquivo).size(), 0);
            QVERIFY(!QFileInfo::exists(arquivo + QStringLiteral(".danificado-2026-12-15")));
        }
    }

    void oferta_espera_a_resposta_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::newRow("Sim") << true;
        QTest::newRow("Não") << false;
    }

    // Start-up in the program's order (main window and splash, then the database), the file
    // damaged: the offer of the copy stays up alone while the splash's time runs out many
    // times over (the tests' splash lasts no time at all), no other program starts on the file
    // meanwhile, and the late answer is honoured.
    // "Sim": the file set aside, the copy in place, then the confirmation window. "Não":
    // nothing changed.
    void oferta_espera_a_resposta()
    {
        QFETCH(bool, sim);
        BancoTemporario b;
        insere_notas(7);
        faz_copia(*b.dm, EtapaCopia::Fechamento, [] { return QDateTime(QDate(2026, 12, 1), QTime(14, 30)); });
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        grava(arquivo, QByteArray(5000, 'x'));

        DialogosDemorados d;
        d.espera(TipoDialogo::AvisoSimNao, std::nullopt, sim);
        bool sozinha = false;
        QByteArray outro;
        d.enquanto_pergunta = [&] {
            QTest::qWait(300);
            sozinha = frm_splash && frm_splash->isVisible() && !frm_login && d.mostrados().isEmpty();
            // Meanwhile the file is this start's: another program is refused.
            outro = OutroPrograma(b.pasta.caminho()).resposta();
        };
        QPointer<Tfrm_menu> menu =
            new Tfrm_menu(d, b.pasta.caminho(), Tempos::sem_espera(), [] { return hoje; });
        std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(b.pasta.caminho(), d, [] { return hoje; });
        QVERIFY2(sozinha, qPrintable(d.textos().join(u'|')));
        QCOMPARE(outro, QByteArray("recusado"));
        QCOMPARE(d.mostrados().size(), qsizetype(1));
        QCOMPARE(bool(dm), sim);
        if (sim) {
            QCOMPARE(notas(), 7);
            QCOMPARE(le(arquivo + QStringLiteral(".danificado-2026-12-15")), QByteArray(5000, 'x'));
            menu->define_dados(*dm);
            menu->showMaximized();
            QTRY_VERIFY(frm_login);
            QVERIFY(!frm_splash);
            QCOMPARE(menu->titulo(), QStringLiteral("ORVE - Orvenal"));
        } else {
            QCOMPARE(le(arquivo), QByteArray(5000, 'x'));
            QVERIFY(!QFileInfo::exists(arquivo + QStringLiteral(".danificado-2026-12-15")));
        }
        QCOMPARE(d.mostrados().size(), qsizetype(1));
        delete menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void segundo_programa_recusado_data()
    {
        QTest::addColumn<bool>("danificado");
        QTest::newRow("banco bom") << false;
        QTest::newRow("banco danificado depois de aberto") << true;
    }

    // Another program has the database open: a start on the same folder is refused with the
    // message naming the folder before the file is looked at, and nothing is renamed, replaced
    // or added (a file damaged under the first program too: no offer to set it aside). Killed
    // with SIGKILL, the first program leaves no lock behind: the next start opens (or offers
    // the copy); and that start's own hold refuses yet another program.
    void segundo_programa_recusado()
    {
        QFETCH(bool, danificado);
        BancoTemporario b;
        insere_notas(5);
        const QString copia = faz_copia(*b.dm, EtapaCopia::Fechamento);
        const QString arquivo = b.dm->arquivo_banco();
        const QString pasta_banco = b.dm->pasta_banco();
        b.fecha();

        OutroPrograma primeiro(b.pasta.caminho());
        QCOMPARE(primeiro.resposta(), QByteArray("aberto"));
        if (danificado)
            grava(arquivo, QByteArray(5000, 'x'));
        const QByteArray conteudo = le(arquivo);
        const QStringList antes = arquivos(pasta_banco);

        const QString recusa =
            QStringLiteral("O banco de dados da pasta \"%1\" já está aberto em outro programa ORVE deste computador. Um "
                           "banco de dados só pode ser usado por um programa de cada vez: feche o outro programa antes "
                           "de abrir este.\r\rNada foi alterado.")
                .arg(nativo(pasta_banco));
        d_.espera_mensagem(recusa);
        QVERIFY(!abre_dados_verificados(b.pasta.caminho(), d_, [] { return hoje; }));
        // The store's own steps refuse too, whoever calls them.
        QCOMPARE(erro_de<ErroCopia>([&] { separa_danificado(arquivo, hoje); }), recusa);
        QCOMPARE(erro_de<ErroCopia>([&] { instala_copia(copia, arquivo); }), recusa);
        QCOMPARE(le(arquivo), conteudo);
        QCOMPARE(arquivos(pasta_banco), antes);
        QVERIFY(primeiro.rodando());

        QCOMPARE(primeiro.mata(), QProcess::CrashExit);
        if (danificado)
            d_.espera(TipoDialogo::AvisoSimNao, std::nullopt, true);
        std::unique_ptr<Tdm_dados> dm = abre_dados_verificados(b.pasta.caminho(), d_, [] { return hoje; });
        QVERIFY(dm);
        QCOMPARE(notas(), 5);
        OutroPrograma terceiro(b.pasta.caminho());
        QCOMPARE(terceiro.resposta(), QByteArray("recusado"));
        QVERIFY(terceiro.resto().contains(QFile::encodeName(nativo(pasta_banco))));
    }

    // A database of a newer version is not ours to change: only the message.
    void versao_mais_nova()
    {
        BancoTemporario b;
        faz_copia(*b.dm, EtapaCopia::Fechamento);
        {
            QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
            QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(versao_esquema_atual() + 1)));
        }
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        const QByteArray antes = le(arquivo);
        d_.espera(TipoDialogo::Mensagem);
        QVERIFY(!abre_dados_verificados(b.pasta.caminho(), d_));
        QVERIFY(d_.mostrados().last().texto.contains(QStringLiteral("versão mais nova")));
        QCOMPARE(le(arquivo), antes);
    }

    // Damage the opening does not look for (a zeroed page) is found by the check off the
    // window thread; the next start checks before opening and catches it.
    void verificacao_em_segundo_plano()
    {
        BancoTemporario b;
        insere_notas(3000);
        const QString arquivo = b.dm->arquivo_banco();
        b.fecha();
        QByteArray dados = le(arquivo);
        const qsizetype meio = (dados.size() / 4096 / 2) * 4096;
        dados.replace(meio, 4096, QByteArray(4096, '\0'));
        grava(arquivo, dados);

        b.abre();
        QVERIFY(!b.dm->verificado_na_abertura());
        d_.espera(TipoDialogo::Mensagem);
        std::unique_ptr<VerificacaoFundo> v = verifica_em_segundo_plano(*b.dm, d_, nullptr);
        QVERIFY(v);
        QTRY_VERIFY_WITH_TIMEOUT(v->terminou(), 20000);
        QVERIFY(d_.mostrados().last().texto.contains(arquivo));
        v.reset();
        b.fecha();
        QVERIFY_THROWS_EXCEPTION(ErroBancoDanificado, b.abre());
        QCOMPARE(le(arquivo), dados);
    }

    // A sound database: the check says nothing.
    void banco_bom_sem_mensagem()
    {
        BancoTemporario b;
        insere_notas(100);
        std::unique_ptr<VerificacaoFundo> v = verifica_em_segundo_plano(*b.dm, d_, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(v->terminou(), 20000);
        QCOMPARE(d_.mostrados().size(), qsizetype(0));
    }

    void cleanup() { d_.esquece(); }
};

int main(int argc, char** argv)
{
    if (argc > 2 && qstrcmp(argv[1], "--outro-programa") == 0)
        return outro_programa(argc, argv);
    AplicacaoOrve app(argc, argv);
    TesteAbertura teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_abertura.moc"
