// The server form of the database alias: how the engine configuration's text is read, and
// what a desk is told when the server can't be used or stops answering, against a real
// PostgreSQL server (the private one ./test starts; its socket folder comes in ORVE_PG_HOST).
#include "apoio_testes.h"
#include "copias_dados.h"
#include "copias_servidor.h"
#include "dataset.h"
#include "massa_dados.h"
#include "servidor.h"
#include "un_dm_dados.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include <functional>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString conexao = QStringLiteral("teste_servidor");

// The English words of the client library's, the driver's, the tools' and the system's texts
// ("could not connect to server", "permission denied", "No such file or directory", "server
// closed the connection unexpectedly", "FATAL: terminating connection"...). None of them is a
// Portuguese word.
bool tem_ingles(const QString& texto)
{
    static const QRegularExpression ingles(
        QStringLiteral("\\b(the|could|not|failed|unable|denied|error|fatal|server|connection|connect|database|file|"
                       "directory|permission|does|exist|terminat\\w*|unexpected\\w*|refused|authentication|password|"
                       "socket|running|query|statement|transaction|abnormally|such|invalid|input|output|role)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return texto.contains(ingles);
}

// A statement run as the test server's superuser on the database `banco`.
void como_administrador(const QString& banco, const QString& sql, const QVariantList& valores = {})
{
    const QString nome = u"administrador"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, nome);
        db.setConnectOptions(u"host='%1' user='%2' dbname='%3'"_s.arg(qEnvironmentVariable("ORVE_PG_HOST"),
                                                                       teste::usuario_servidor(), banco));
        if (!db.open())
            qFatal("%s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        bool ok = true;
        if (valores.isEmpty()) {
            ok = q.exec(sql); // not every statement can be prepared (ALTER DATABASE)
        } else {
            ok = q.prepare(sql);
            for (const QVariant& v : valores)
                q.addBindValue(v);
            ok = ok && q.exec();
        }
        if (!ok)
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(nome);
}

// How many rows the statement counts, read as the superuser.
int conta(const QString& banco, const QString& sql)
{
    const QString nome = u"contagem"_s;
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, nome);
        db.setConnectOptions(u"host='%1' user='%2' dbname='%3'"_s.arg(qEnvironmentVariable("ORVE_PG_HOST"),
                                                                       teste::usuario_servidor(), banco));
        QSqlQuery q(db);
        if (db.open() && q.exec(sql) && q.next())
            n = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(nome);
    return n;
}

// The server ends every other session on `banco`, as a restart of the server does, and the
// sessions are gone when this returns.
void derruba_sessoes(const QString& banco)
{
    como_administrador(u"postgres"_s,
                       u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = ? AND pid <> pg_backend_pid()"_s,
                       {banco});
    QElapsedTimer t;
    t.start();
    while (conta(u"postgres"_s, u"SELECT count(*) FROM pg_stat_activity WHERE datname = '%1' AND pid <> pg_backend_pid()"_s
                                    .arg(banco))
               > 0
           && t.elapsed() < 10000)
        QThread::msleep(10);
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

        const char* senha = "!a senha não pode ficar no motor.ini; guarde-a no arquivo de senhas do PostgreSQL";
        QTest::newRow("pasta") << "/home/ana/orve/based" << "-";
        QTest::newRow("pasta vazia") << "" << "-";
        QTest::newRow("servico") << "postgresql:service=orve" << "service=orve";
        // In the order the client library keeps its keywords.
        QTest::newRow("maiusculas e brancos")
            << "  PostgreSQL:host = srv  port=5433\tdbname=orve user=ana sslmode=require "
            << "user=ana|dbname=orve|host=srv|port=5433|sslmode=require";
        QTest::newRow("aspas com brancos") << R"(postgresql:host='/run/my socket' dbname='o\'rve')"
                                           << "dbname=o'rve|host=/run/my socket";
        QTest::newRow("barra invertida") << R"(postgresql:dbname=o\ rve)" << "dbname=o rve";
        QTest::newRow("senha") << "postgresql:host=srv password=segredo" << senha;
        QTest::newRow("senha em maiusculas") << "postgresql: PASSWORD=segredo" << senha;
        QTest::newRow("senha depois de ponto e virgula") << "postgresql:host=srv ;password=segredo" << senha;
        QTest::newRow("senha com brancos em aspas") << "postgresql:host=a password = 'segredo x'" << senha;
        QTest::newRow("senha escrita de outro jeito") << "postgresql:host=a Pass_Word=segredo" << senha;
        QTest::newRow("senha depois de erro") << "postgresql:hots=a password=segredo" << senha;
        QTest::newRow("senha da chave do certificado") << "postgresql:host=a sslpassword=segredo" << senha;
        QTest::newRow("senha dentro do dbname") << "postgresql:dbname='host=a password=segredo'"
                                                << "!o valor de dbname deve ser só o nome do banco";
        QTest::newRow("endereco no dbname") << "postgresql:dbname=postgresql://ana:segredo@srv/orve"
                                            << "!o valor de dbname deve ser só o nome do banco";
        QTest::newRow("endereco") << "postgresql://ana:segredo@srv/orve" << "!não como endereço";
        QTest::newRow("endereco depois de brancos") << "postgresql: postgres://ana:segredo@srv/orve" << "!não como endereço";
        QTest::newRow("sem nada") << "postgresql:" << "!faltam o servidor e o banco";
        QTest::newRow("palavra desconhecida") << "postgresql:hots=a dbname=orve" << "!a palavra \"hots\" não foi entendida";
        QTest::newRow("palavra em maiusculas") << "postgresql:HOST=a" << "!a palavra \"HOST\" não foi entendida";
        QTest::newRow("sem igual") << "postgresql:host srv" << "!\"host\" não tem a forma palavra=valor";
        QTest::newRow("aspas abertas") << "postgresql:host='srv dbname=x" << "!falta fechar as aspas do valor de host";
        QTest::newRow("ponto e virgula no valor") << "postgresql:host=a;dbname=b" << "!o valor de host não pode conter ponto e vírgula";
        QTest::newRow("ponto e virgula na palavra") << "postgresql:host=a ;dbname=b" << "!a palavra \";dbname\" não foi entendida";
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
            QVERIFY2(!tem_ingles(erro), qPrintable(erro));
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
        QVERIFY2(!tem_ingles(erro), qPrintable(erro));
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

    // The driver is handed exactly what the client library read: a value with blanks, a quote
    // and a backslash reaches the server whole.
    void conexao_com_as_palavras_lidas()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        const QString nome = uR"(mesa d'a um \ dois)"_s;
        const auto s = le_alias_servidor(u"postgresql:host='"_s + host_ + uR"(' user=orve dbname=postgres application_name='mesa d\'a um \\ dois')"_s);
        QVERIFY(s);
        QCOMPARE(s->valor(u"application_name"_s), nome);
        abre_conexao_servidor(*s, conexao);
        {
            QSqlQuery q(QSqlDatabase::database(conexao));
            QVERIFY(q.exec(u"SELECT current_setting('application_name')"_s) && q.next());
            QCOMPARE(q.value(0).toString(), nome);
        }
        QSqlDatabase::removeDatabase(conexao);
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

    void servidor_volta_data()
    {
        QTest::addColumn<bool>("gravando");
        QTest::newRow("leitura") << false;
        QTest::newRow("gravação") << true;
    }

    // The server ends the desk's session (as its restart does): the operation that meets it
    // is told in Portuguese that the server did not answer and nothing was stored, a save
    // under way is undone by the server, and the next operation connects again and works;
    // the datasets read their rows again.
    void servidor_volta()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        QFETCH(bool, gravando);
        teste::BancoTemporario pasta(false);
        teste::BancoServidor banco;
        teste::aponta_alias(teste::alias_servidor(banco.nome()));
        {
            Tdm_dados dm(pasta.pasta.caminho());
            Dataset& ref = *dm.qry_referencias;
            const auto abre_mes = [&](const QString& mes) {
                ref.Insert();
                ref.FieldByName(u"cad_cd_cnpj").setAsString(u"40718265000144"_s);
                ref.FieldByName(u"ref_mesreferencia").setAsString(mes);
                ref.Post();
            };
            QCOMPARE(ref.RecordCount(), 0);

            const QString erro = teste::erro_de<ErroServidorSemResposta>([&] {
                if (gravando) {
                    dm.em_transacao([&] {
                        abre_mes(u"032026"_s);
                        derruba_sessoes(banco.nome());
                        dm.qry_mov_tornagerado.ExecSQL();
                    });
                } else {
                    derruba_sessoes(banco.nome());
                    ref.Refresh();
                }
            });
            QVERIFY2(erro.contains(u"O servidor de banco de dados (banco "_s + banco.nome()), qPrintable(erro));
            QVERIFY2(erro.contains(u"não respondeu"_s) && erro.contains(u"Nada foi gravado."_s), qPrintable(erro));
            QVERIFY2(!tem_ingles(erro), qPrintable(erro));
            QCOMPARE(conta(banco.nome(), u"SELECT count(*) FROM referencias"_s), 0);

            // The next operation connects again.
            const QString depois = teste::erro_de<ErroBanco>([&] {
                ref.Refresh();
                QCOMPARE(ref.RecordCount(), 0); // the undone save is not shown
                dm.em_transacao([&] { abre_mes(u"042026"_s); });
            });
            QVERIFY2(depois.isEmpty(), qPrintable(depois));
            QCOMPARE(conta(banco.nome(), u"SELECT count(*) FROM referencias WHERE ref_mesreferencia = '042026'"_s), 1);
            QCOMPARE(ref.RecordCount(), 1);
            QCOMPARE(dm.resumo_mes().mes_aberto, u"042026"_s);
        }
        teste::aponta_alias({});
    }

    // A server that stays down: each operation says so, none connects, and once the server
    // answers again the desk goes on by itself.
    void servidor_fora_do_ar_enquanto_aberto()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        teste::BancoTemporario pasta(false);
        teste::BancoServidor banco;
        teste::aponta_alias(teste::alias_servidor(banco.nome()));
        {
            Tdm_dados dm(pasta.pasta.caminho());
            // The database refuses new sessions for the while (as a server still starting).
            como_administrador(u"postgres"_s, u"ALTER DATABASE %1 ALLOW_CONNECTIONS false"_s.arg(banco.nome()));
            derruba_sessoes(banco.nome());
            for (int i = 0; i < 2; ++i) {
                const QString erro = teste::erro_de<ErroServidorSemResposta>([&] { dm.resumo_mes(); });
                QVERIFY2(erro.contains(u"não respondeu"_s), qPrintable(erro));
                QVERIFY2(!tem_ingles(erro), qPrintable(erro));
            }
            como_administrador(u"postgres"_s, u"ALTER DATABASE %1 ALLOW_CONNECTIONS true"_s.arg(banco.nome()));
            // Attempts after a failed one wait a few seconds: a server out of reach must not
            // hold the window at every tick of the main window's clock.
            QTRY_VERIFY_WITH_TIMEOUT(teste::erro_de<ErroBanco>([&] { dm.resumo_mes(); }).isEmpty(), 20000);
            QCOMPARE(dm.resumo_mes().notas_a_enviar, 0);
        }
        teste::aponta_alias({});
    }

    // A user who may connect but has no rights on the tables of an existing database is told
    // so; the program does not take the database for an empty one and creates nothing.
    void usuario_sem_acesso_as_tabelas()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        teste::BancoTemporario pasta(false);
        teste::BancoServidor banco;
        teste::aponta_alias(teste::alias_servidor(banco.nome()));
        { Tdm_dados primeiro(pasta.pasta.caminho()); }
        const QString papel = u"orve_sem_acesso_"_s + QUuid::createUuid().toString(QUuid::Id128).left(8);
        como_administrador(banco.nome(), u"CREATE ROLE %1 LOGIN"_s.arg(papel));
        const auto tabelas = [&] {
            return conta(banco.nome(), u"SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace"_s);
        };
        const int antes = tabelas();
        teste::aponta_alias(u"postgresql:host='%1' user=%2 dbname=%3"_s.arg(host_, papel, banco.nome()));
        const QString erro = teste::erro_de<ErroBanco>([&] { Tdm_dados dm(pasta.pasta.caminho()); });
        QVERIFY2(erro.contains(u"O usuário do servidor não tem acesso às tabelas do ORVE"_s), qPrintable(erro));
        QVERIFY2(erro.contains(u"usuário "_s + papel), qPrintable(erro));
        QVERIFY2(!tem_ingles(erro), qPrintable(erro));
        QCOMPARE(tabelas(), antes);
        QVERIFY(!QSqlDatabase::contains(QString::fromLatin1(nome_banco)));
        como_administrador(u"postgres"_s, u"DROP ROLE %1"_s.arg(papel));
        teste::aponta_alias({});
    }

    void textos_em_portugues_data()
    {
        QTest::addColumn<QString>("caso");
        for (const char* caso : {"abertura: servidor fora do ar", "abertura: acesso recusado", "abertura: banco ausente",
                                 "operação: conexão perdida", "operação: recusada pelo servidor",
                                 "cópia: servidor fora do ar", "cópia: acesso recusado", "cópia: pasta sem gravação",
                                 "cópia: pg_dump falha", "cópia sem pg_dump: servidor fora do ar",
                                 "restauração: pg_restore falha", "cópia: arquivo danificado",
                                 "cópia do arquivo: pasta sem gravação", "cópia do arquivo: banco danificado"})
            QTest::newRow(caso) << QString::fromUtf8(caso);
    }

    // Every text a window would show on the server's and the copies' ways to fail is in
    // Portuguese: the driver's, the client library's, the tools' and the system's English
    // stays out of it.
    void textos_em_portugues()
    {
        if (host_.isEmpty())
            QSKIP("sem servidor de teste (ORVE_PG_HOST): ./test inicia um");
        QFETCH(QString, caso);
        QTemporaryDir pasta;
        QTemporaryDir vazia; // a socket folder without a server; a folder without programs
        const auto fora = *le_alias_servidor(u"postgresql:host='"_s + vazia.path() + u"' user=orve dbname=orve"_s);
        const auto recusado = servidor(u"user=ninguem"_s);
        const RelogioCopias relogio = [] { return QDateTime(QDate(2026, 3, 1), QTime(10, 0)); };
        const auto texto = [](const std::function<void()>& acao) {
            try {
                acao();
            } catch (const ErroComTexto& e) {
                return e.mensagem();
            }
            return QString();
        };
        QString erro;
        if (caso == u"abertura: servidor fora do ar") {
            erro = texto([&] { abre_conexao_servidor(fora, conexao); });
        } else if (caso == u"abertura: acesso recusado") {
            erro = texto([&] { abre_conexao_servidor(recusado, conexao); });
        } else if (caso == u"abertura: banco ausente") {
            erro = texto([&] { abre_conexao_servidor(servidor(u"dbname=nao_existe"_s), conexao); });
        } else if (caso == u"operação: conexão perdida" || caso == u"operação: recusada pelo servidor") {
            teste::BancoTemporario local(false);
            teste::BancoServidor banco;
            teste::aponta_alias(teste::alias_servidor(banco.nome()));
            {
                Tdm_dados dm(local.pasta.caminho());
                if (caso == u"operação: conexão perdida") {
                    derruba_sessoes(banco.nome());
                    erro = texto([&] { dm.resumo_mes(); });
                } else {
                    // A text longer than its field, written past the dataset.
                    erro = texto([&] {
                        dm.em_transacao([&] {
                            ComandoAtualizacao(QString::fromLatin1(nome_banco),
                                               u"INSERT INTO referencias (ref_mesreferencia) VALUES (repeat('1', 40))"_s)
                                .ExecSQL();
                        });
                    });
                    QVERIFY2(erro.contains(u"recusou a operação"_s), qPrintable(erro));
                }
            }
            teste::aponta_alias({});
        } else if (caso == u"cópia: servidor fora do ar") {
            erro = texto([&] { faz_copia_servidor(fora, pasta.path(), EtapaCopia::Fechamento, relogio); });
        } else if (caso == u"cópia: acesso recusado") {
            erro = texto([&] { faz_copia_servidor(recusado, pasta.path(), EtapaCopia::Fechamento, relogio); });
        } else if (caso == u"cópia sem pg_dump: servidor fora do ar") {
            erro = texto([&] { faz_copia_servidor(fora, pasta.path(), EtapaCopia::Fechamento, relogio, vazia.path()); });
        } else if (caso == u"cópia: pasta sem gravação") {
            // Where pg_dump writes the copy a folder stands (the tests may run as root: no
            // permission is relied on).
            QVERIFY(QDir().mkpath(pasta_copias(pasta.path()) + u"/orve-2026-03-01-1000-fechamento.dump.parcial"_s));
            erro = texto([&] { faz_copia_servidor(servidor({}), pasta.path(), EtapaCopia::Fechamento, relogio); });
        } else if (caso == u"cópia: pg_dump falha" || caso == u"restauração: pg_restore falha") {
            // A pg_dump that fails as the real one does, with its English on its error output.
            const QString falso = vazia.path() + u"/pg_dump"_s;
            QFile f(falso);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\necho 'pg_dump: error: query failed: ERROR:  permission denied for table movimento' >&2\n"
                    "exit 1\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (caso == u"cópia: pg_dump falha") {
                erro = texto([&] { faz_copia_servidor(servidor({}), pasta.path(), EtapaCopia::Fechamento, relogio, vazia.path()); });
            } else {
                // A copy the server's pg_restore refuses: one of a database whose tables
                // another program holds in views that the restore can't drop.
                teste::BancoServidor banco;
                const auto s = *le_alias_servidor(teste::alias_servidor(banco.nome()));
                como_administrador(banco.nome(), u"CREATE TABLE cadastro (x int)"_s);
                const QString copia = faz_copia_servidor(s, pasta.path(), EtapaCopia::Fechamento, relogio);
                como_administrador(banco.nome(), u"CREATE VIEW de_outra_mesa AS SELECT x FROM cadastro"_s);
                erro = texto([&] {
                    restaura_copia_servidor(s, pasta.path(), copia, [] { return QDateTime(QDate(2026, 3, 1), QTime(11, 0)); });
                });
            }
        } else if (caso.startsWith(u"cópia do arquivo")) {
            // The embedded database file of a desk without a server.
            teste::aponta_alias({});
            teste::BancoTemporario b;
            const QString gravacao = teste::guarda_notas(3000, [](int i) {
                teste::NotaTeste nota = teste::NotaTeste::vazia();
                nota.nf = QString::number(i);
                nota.processo = u"Proc. %1 São João"_s.arg(i);
                return nota;
            });
            QVERIFY2(gravacao.isEmpty(), qPrintable(gravacao));
            if (caso == u"cópia do arquivo: pasta sem gravação") {
                QVERIFY(QDir().mkpath(pasta_copias(b.dm->pasta_banco()) + u"/orve-2026-03-01-1000-fechamento.sqlite.parcial"_s));
            } else {
                // A page in the middle of the file overwritten with zeros.
                const QString arquivo = b.dm->arquivo_banco();
                b.fecha();
                QFile f(arquivo);
                QVERIFY(f.open(QIODevice::ReadWrite));
                const qint64 meio = (f.size() / 4096 / 2) * 4096;
                f.seek(meio);
                f.write(QByteArray(4096, '\0'));
                f.close();
                b.abre();
            }
            // A damaged database is told by the copy a step waits for the check of (before a
            // migration or a restore); a close's copy is checked after, off the user's path.
            erro = caso.endsWith(u"danificado")
                       ? texto([&] { faz_copia_verificada(b.dm->arquivo_banco(), EtapaCopia::Atualizacao, relogio); })
                       : texto([&] { faz_copia(*b.dm, EtapaCopia::Fechamento, relogio); });
            QVERIFY2(erro.contains(caso.endsWith(u"danificado") ? u"está danificado"_s
                                                                 : u"Não foi possível gravar a cópia de segurança"_s),
                     qPrintable(erro));
        } else if (caso == u"cópia: arquivo danificado") {
            QDir().mkpath(pasta_copias(pasta.path()));
            const QString copia = pasta_copias(pasta.path()) + u"/orve-2026-03-01-0900-fechamento.dump"_s;
            QFile f(copia);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PGDMP isto não é uma cópia");
            f.close();
            erro = texto([&] { restaura_copia_servidor(servidor({}), pasta.path(), copia, relogio); });
        }
        QVERIFY2(!erro.isEmpty(), "nada falhou");
        QVERIFY2(!tem_ingles(erro), qPrintable(erro));
        QVERIFY2(!erro.contains(u"Detalhe"_s), qPrintable(erro));
        QSqlDatabase::removeDatabase(conexao);
    }
};

QTEST_GUILESS_MAIN(TesteServidor)
#include "tst_servidor.moc"
