// The server form of the database alias: how the engine configuration's text is read, and
// what a desk is told when the server can't be used, against a real PostgreSQL server (the
// private one ./test starts; its socket folder comes in ORVE_PG_HOST).
#include "dataset.h"
#include "servidor.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString conexao = QStringLiteral("teste_servidor");

// The text of the failure `acao` raised, empty when it raised none.
template <class F>
QString erro_de(F&& acao)
{
    try {
        acao();
    } catch (const ErroBanco& e) {
        return e.mensagem();
    }
    return {};
}

} // namespace

class TesteServidor : public QObject {
    Q_OBJECT

    QString host_;

    ConfiguracaoServidor servidor(const QString& extra)
    {
        const auto s = le_alias_servidor(u"postgresql:host='"_s + host_ + u"' user=orve dbname=postgres "_s + extra);
        return *s;
    }

private slots:
    void initTestCase() { host_ = qEnvironmentVariable("ORVE_PG_HOST"); }

    void alias_data()
    {
        QTest::addColumn<QString>("alias");
        QTest::addColumn<QString>("parametros"); // "k=v|k=v"; "-": a folder; "!text": refused, with text in the message

        QTest::newRow("pasta") << "/home/ana/orve/based" << "-";
        QTest::newRow("pasta vazia") << "" << "-";
        QTest::newRow("servico") << "postgresql:service=orve" << "service=orve";
        QTest::newRow("maiusculas e brancos")
            << "  PostgreSQL:host = srv  port=5433\tdbname=orve user=ana sslmode=require "
            << "host=srv|port=5433|dbname=orve|user=ana|sslmode=require";
        QTest::newRow("aspas") << R"(postgresql:host='/run/my socket' dbname='o\'rve')"
                               << "host=/run/my socket|dbname=o'rve";
        QTest::newRow("senha") << "postgresql:host=srv password=segredo" << "!a senha não pode ficar no motor.ini";
        QTest::newRow("senha em maiusculas") << "postgresql:PASSWORD=x" << "!a senha não pode ficar";
        QTest::newRow("endereco") << "postgresql://ana:segredo@srv/orve" << "!não como endereço";
        QTest::newRow("sem nada") << "postgresql:" << "!faltam o servidor e o banco";
        QTest::newRow("sem igual") << "postgresql:host srv" << "!\"host\" não tem a forma palavra=valor";
        QTest::newRow("aspas abertas") << "postgresql:host='srv" << "!falta fechar as aspas";
        QTest::newRow("ponto e virgula") << "postgresql:host=a;dbname=b" << "!ponto e vírgula";
    }

    // A folder stays a folder; a server form gives its keywords, and never keeps a password.
    void alias()
    {
        QFETCH(QString, alias);
        QFETCH(QString, parametros);

        std::optional<ConfiguracaoServidor> lido;
        const QString erro = erro_de([&] { lido = le_alias_servidor(alias); });
        if (parametros.startsWith(u'!')) {
            QVERIFY2(erro.contains(parametros.mid(1)), qPrintable(erro));
            QVERIFY(!erro.contains(u"segredo"));
            return;
        }
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        if (parametros == u"-") {
            QVERIFY(!lido);
            return;
        }
        QVERIFY(lido);
        QStringList pares;
        for (const auto& [k, v] : lido->parametros)
            pares << k + u'=' + v;
        QCOMPARE(pares.join(u'|'), parametros);
        // Read back by the same rules, the quoted keywords give the same pairs.
        const auto relido = le_alias_servidor(u"postgresql:"_s + lido->conninfo());
        QVERIFY(relido);
        QCOMPARE(relido->parametros, lido->parametros);
    }

    void conexao_recusada_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("mensagem");

        QTest::newRow("usuario desconhecido") << "user=ninguem" << "recusou o acesso";
        QTest::newRow("banco ausente") << "dbname=nao_existe" << "não existe no servidor";
    }

    // A server that refuses the login or lacks the database says which, names it, and leaves
    // no connection behind.
    void conexao_recusada()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        QFETCH(QString, extra);
        QFETCH(QString, mensagem);

        const QString erro = erro_de([&] { abre_conexao_servidor(servidor(extra), conexao); });
        QVERIFY2(erro.contains(mensagem), qPrintable(erro));
        QVERIFY2(erro.contains(u"Detalhe:"), qPrintable(erro));
        QVERIFY(!QSqlDatabase::contains(conexao));
    }

    // No server behind the socket folder: unreachable, said at once.
    void servidor_inalcancavel()
    {
        QTemporaryDir vazia;
        const auto s = le_alias_servidor(u"postgresql:host='"_s + vazia.path() + u"' user=orve dbname=orve"_s);
        const QString erro = erro_de([&] { abre_conexao_servidor(*s, conexao); });
        QVERIFY2(erro.contains(u"não pôde ser alcançado"), qPrintable(erro));
        QVERIFY2(erro.contains(u"banco orve, usuário orve, em "_s + vazia.path()), qPrintable(erro));
        QVERIFY(!QSqlDatabase::contains(conexao));
    }

    void conexao_aberta()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        const QString erro = erro_de([&] { abre_conexao_servidor(servidor({}), conexao); });
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
        {
            QSqlDatabase db = QSqlDatabase::database(conexao);
            QSqlQuery q(db);
            QVERIFY(q.exec(u"SELECT current_user, current_database()"_s) && q.next());
            QCOMPARE(q.value(0).toString(), u"orve"_s);
            QCOMPARE(q.value(1).toString(), u"postgres"_s);
        }
        QSqlDatabase::removeDatabase(conexao);
    }
};

QTEST_GUILESS_MAIN(TesteServidor)
#include "tst_servidor.moc"
