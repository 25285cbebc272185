// One close at a time: the lock file beside the database file, held by this process and by
// another one that is then killed, and the server's lock between two connections of two desks
// on a real PostgreSQL server (the private one ./test starts; its socket folder comes in
// ORVE_PG_HOST).
#include "servidor.h"
#include "trava_fechamento.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <optional>
#include <unistd.h>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString sem_conexao = u"nenhuma"_s; // no Qt Sql connection by this name: the file's lock

// The refusal of the lock, or nothing when it was taken (and given back at once).
std::optional<ErroFechamentoEmAndamento> recusa(const QString& conexao, const QString& arquivo,
                                                EtapaExclusiva etapa = EtapaExclusiva::Fechamento)
{
    try {
        TravaFechamento trava(conexao, arquivo, etapa);
    } catch (const ErroFechamentoEmAndamento& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace

class TesteTravaFechamento : public QObject {
    Q_OBJECT

    QTemporaryDir pasta_;
    QString banco() const { return pasta_.filePath(u"orve.db"_s); }

private slots:
    void no_arquivo_data()
    {
        QTest::addColumn<EtapaExclusiva>("etapa");
        QTest::addColumn<QString>("inicio");
        QTest::newRow("fechamento") << EtapaExclusiva::Fechamento << u"O fechamento não foi feito: "_s;
        QTest::newRow("regeneracao") << EtapaExclusiva::Regeneracao << u"O disquete não foi gerado novamente: "_s;
        QTest::newRow("limpeza") << EtapaExclusiva::Limpeza << u"A limpeza do banco de dados não foi feita: "_s;
    }

    // While one holds the lock file, a second is refused and told it is this computer; once
    // given back, the lock is taken.
    void no_arquivo()
    {
        QFETCH(EtapaExclusiva, etapa);
        QFETCH(QString, inicio);
        {
            TravaFechamento primeira(sem_conexao, banco(), EtapaExclusiva::Fechamento);
            QVERIFY(QFile::exists(banco() + u".fechando"_s));
            const auto e = recusa(sem_conexao, banco(), etapa);
            QVERIFY(e);
            QCOMPARE(e->estacao(), nome_estacao());
            QVERIFY(e->nesta_estacao());
            QVERIFY2(e->mensagem().startsWith(inicio), qPrintable(e->mensagem()));
            QVERIFY2(e->mensagem().contains(u"em outra janela ou programa deste computador (%1)"_s.arg(nome_estacao())),
                     qPrintable(e->mensagem()));
        }
        QVERIFY(!recusa(sem_conexao, banco(), etapa));
        QVERIFY(!QFile::exists(banco() + u".fechando"_s));
    }

    // Another process holds the lock: refused, also when it took it long ago; once that
    // process is killed, its lock file is still there and is taken over.
    void processo_morto()
    {
        QProcess outro;
        outro.start(QCoreApplication::applicationFilePath(), {u"--segura-trava"_s, banco()});
        QVERIFY(outro.waitForStarted());
        QVERIFY(outro.waitForReadyRead(20000));
        QCOMPARE(outro.readAll(), "travado\n");

        // However long ago it was taken: a close may run for long.
        QFile trava(banco() + u".fechando"_s);
        QVERIFY(trava.open(QIODevice::ReadWrite));
        QVERIFY(trava.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        trava.close();
        const auto e = recusa(sem_conexao, banco());
        QVERIFY(e);
        QCOMPARE(e->estacao(), nome_estacao());

        outro.kill();
        QVERIFY(outro.waitForFinished());
        QVERIFY(QFile::exists(banco() + u".fechando"_s));
        QVERIFY(!recusa(sem_conexao, banco()));
    }

    // Two desks on one server: the second is refused and told the first desk's name, also
    // when asking again from the same connection; a lock given back is taken by the other;
    // a desk whose connection ends (it died) frees the lock.
    void no_servidor()
    {
        const QString host = qEnvironmentVariable("ORVE_PG_HOST");
        if (host.isEmpty())
            QSKIP("ORVE_PG_HOST is not set: no database server for this test");
        const auto abre = [&](const QString& conexao, const QString& mesa) {
            abre_conexao_servidor(
                *le_alias_servidor(u"postgresql:host='%1' user=orve dbname=postgres application_name=%2"_s.arg(host, mesa)),
                conexao);
        };
        abre(u"mesa1"_s, u"MESA-1"_s);
        abre(u"mesa2"_s, u"MESA-2"_s);
        {
            TravaFechamento trava(u"mesa2"_s, QString(), EtapaExclusiva::Regeneracao);
            auto e = recusa(u"mesa1"_s, QString());
            QVERIFY(e);
            QCOMPARE(e->estacao(), u"MESA-2"_s);
            QVERIFY(!e->nesta_estacao());
            QVERIFY2(e->mensagem().contains(u"em andamento na estação MESA-2. Aguarde"_s), qPrintable(e->mensagem()));
            e = recusa(u"mesa2"_s, QString(), EtapaExclusiva::Limpeza);
            QVERIFY(e);
            QVERIFY(e->nesta_estacao());
        }
        auto trava = std::make_unique<TravaFechamento>(u"mesa1"_s, QString(), EtapaExclusiva::Fechamento);
        QCOMPARE(recusa(u"mesa2"_s, QString())->estacao(), u"MESA-1"_s);
        QSqlDatabase::database(u"mesa1"_s, false).close();
        // The server ends the session of the closed connection on its own time.
        QTRY_VERIFY_WITH_TIMEOUT(!recusa(u"mesa2"_s, QString()), 20000);
        trava.reset();
        QSqlDatabase::removeDatabase(u"mesa1"_s);
        QSqlDatabase::database(u"mesa2"_s, false).close();
        QSqlDatabase::removeDatabase(u"mesa2"_s);
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The other process of processo_morto: holds the lock until it is killed.
    if (argc == 3 && qstrcmp(argv[1], "--segura-trava") == 0) {
        try {
            TravaFechamento trava(sem_conexao, QString::fromLocal8Bit(argv[2]), EtapaExclusiva::Fechamento);
            std::fputs("travado\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    TesteTravaFechamento teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_trava_fechamento.moc"
