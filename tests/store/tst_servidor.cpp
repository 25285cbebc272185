// The server form of the database alias: how the engine configuration's text is read, and
// what a desk is told when the server can't be used, against a real PostgreSQL server (the
// private one ./test starts; its socket folder comes in ORVE_PG_HOST).
#include "apoio_testes.h"
#include "dataset.h"
#include "servidor.h"
#include "un_dm_dados.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString conexao = QStringLiteral("teste_servidor");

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
        const QString erro = teste::erro_de<ErroBanco>([&] { lido = le_alias_servidor(alias); });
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

        const QString erro = teste::erro_de<ErroBanco>([&] { abre_conexao_servidor(servidor(extra), conexao); });
        QVERIFY2(erro.contains(mensagem), qPrintable(erro));
        QVERIFY2(erro.contains(u"Detalhe:"), qPrintable(erro));
        QVERIFY(!QSqlDatabase::contains(conexao));
    }

    // No server behind the socket folder: unreachable, said at once.
    void servidor_inalcancavel()
    {
        QTemporaryDir vazia;
        const auto s = le_alias_servidor(u"postgresql:host='"_s + vazia.path() + u"' user=orve dbname=orve"_s);
        const QString erro = teste::erro_de<ErroBanco>([&] { abre_conexao_servidor(*s, conexao); });
        QVERIFY2(erro.contains(u"não pôde ser alcançado"), qPrintable(erro));
        QVERIFY2(erro.contains(u"banco orve, usuário orve, em "_s + vazia.path()), qPrintable(erro));
        QVERIFY(!QSqlDatabase::contains(conexao));
    }

    void conexao_aberta()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        const QString erro = teste::erro_de<ErroBanco>([&] { abre_conexao_servidor(servidor({}), conexao); });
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

    // A database of the server the data module opens: an empty one gets the schema and the
    // installation data; one holding tables of another program, or ours of a newer version,
    // is refused with a message that names the server, and nothing is written to it.
    void banco_do_servidor_data()
    {
        QTest::addColumn<QString>("antes");    // a statement run on the empty database first
        QTest::addColumn<QString>("mensagem"); // empty: opens
        QTest::newRow("vazio") << QString() << QString();
        QTest::newRow("de outro programa") << u"CREATE TABLE clientes (id int)"_s << u"não são deste programa"_s;
        QTest::newRow("versão mais nova") << u"*"_s << u"versão mais nova"_s;
    }

    void banco_do_servidor()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        QFETCH(QString, antes);
        QFETCH(QString, mensagem);
        teste::BancoTemporario pasta(false); // the configuration of this test program only
        teste::BancoServidor banco;
        teste::aponta_alias(teste::alias_servidor(banco.nome()));
        if (antes == u"*"_s) {
            // Ours, of a version this program does not know yet.
            { Tdm_dados primeiro(pasta.pasta.caminho()); }
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"mais_nova"_s);
            db.setConnectOptions(u"host='%1' user=orve dbname='%2'"_s.arg(host_, banco.nome()));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(u"UPDATE orve_esquema SET versao = versao + 1"_s));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(u"mais_nova"_s);
        } else if (!antes.isEmpty()) {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"outro"_s);
            db.setConnectOptions(u"host='%1' user=orve dbname='%2'"_s.arg(host_, banco.nome()));
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(antes));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(u"outro"_s);
        }
        const auto conteudo = [&] {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, u"conta"_s);
            db.setConnectOptions(u"host='%1' user=orve dbname='%2'"_s.arg(host_, banco.nome()));
            QStringList linhas;
            if (db.open()) {
                QSqlQuery q(db);
                q.exec(u"SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' ORDER BY 1"_s);
                while (q.next())
                    linhas << q.value(0).toString();
            }
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(u"conta"_s);
            return linhas;
        };
        const QStringList tabelas_antes = conteudo();
        const QString erro = teste::erro_de<ErroBanco>([&] {
            Tdm_dados dm(pasta.pasta.caminho());
            QVERIFY(dm.servidor().has_value());
            QVERIFY(dm.arquivo_banco().isEmpty());
            // The installation data is there, read through the datasets.
            QVERIFY(dm.qry_municipios->RecordCount() > 5000);
            QCOMPARE(dm.resumo_mes().notas_a_enviar, 0);
        });
        if (mensagem.isEmpty()) {
            QVERIFY2(erro.isEmpty(), qPrintable(erro));
            for (const char* t : {"cadastro", "fechamentos", "movimento", "municipios", "orve_esquema", "referencias"})
                QVERIFY2(conteudo().contains(QString::fromLatin1(t)), t);
        } else {
            QVERIFY2(erro.contains(mensagem), qPrintable(erro));
            QVERIFY2(erro.contains(banco.nome()), qPrintable(erro));
            QCOMPARE(conteudo(), tabelas_antes);
        }
        QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(nome_banco)));
        teste::aponta_alias({});
    }
};

QTEST_GUILESS_MAIN(TesteServidor)
#include "tst_servidor.moc"
