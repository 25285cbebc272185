/*
 * Each test gets a program folder and database of its own, either a file in that folder or a
 * database created on a PostgreSQL test server. One environment variable, read once, decides
 * which. In server mode the data module finds its database through an alias in the settings file,
 * so the configuration folder is redirected first, the alias written next, and the module built
 * last. Teardown runs the other way: module, alias, then database. The remaining helpers make
 * writes fail on purpose and open a second connection to the same data.
 */
#include "apoio_testes.h"

#include <QCoreApplication>

#include <QFile>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace orve::teste {

namespace {

// Each test program gets configuration and data folders of its own, so that the engine's
// configuration one test writes is never read by another running beside it (nor the user's).
void isola_configuracao()
{
    // Static, so the folder lasts until the program ends and every BancoTemporario shares it.
    static QTemporaryDir pasta(QDir::tempPath() + QStringLiteral("/orve-config-XXXXXX"));
    // The initializer runs on the first call only. Environment variables belong to the whole
    // process, so this must come before the first settings lookup.
    static const bool feito = [] {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(pasta.filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(pasta.filePath(QStringLiteral("dados"))));
        return true;
    }();
    (void)feito;
}

// A statement run on the test server's maintenance database (create and drop the test's own).
void manutencao_servidor(const QString& sql)
{
    const QString nome = QStringLiteral("manutencao-teste");
    {
        // The inner block destroys the query and the connection handle before removeDatabase(),
        // which otherwise warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setConnectOptions(QStringLiteral("host='%1' user='%2' dbname=postgres")
                                 .arg(qEnvironmentVariable("ORVE_PG_HOST"), usuario_servidor()));
        if (!db.open()) {
            std::fprintf(stderr, "servidor de teste: %s\n", qPrintable(db.lastError().text()));
            std::exit(1);
        }
        QSqlQuery q(db);
        if (!q.exec(sql)) {
            std::fprintf(stderr, "servidor de teste: %s: %s\n", qPrintable(sql), qPrintable(q.lastError().text()));
            std::exit(1);
        }
    }
    QSqlDatabase::removeDatabase(nome);
}

} // namespace

bool no_servidor()
{
    // Evaluated once: changing ORVE_TESTE_MOTOR after the first call has no effect.
    static const bool servidor = [] {
        if (qEnvironmentVariable("ORVE_TESTE_MOTOR") != QLatin1String("postgresql"))
            return false;
        if (qEnvironmentVariableIsEmpty("ORVE_PG_HOST")) {
            // ctest counts this exit code as a skipped test.
            std::fprintf(stderr, "sem servidor de teste (ORVE_PG_HOST): ./test inicia um\n");
            std::exit(77);
        }
        return true;
    }();
    return servidor;
}

QString usuario_servidor()
{
    const QString u = qEnvironmentVariable("ORVE_PG_USUARIO");
    return u.isEmpty() ? QStringLiteral("orve") : u;
}

QString alias_servidor(const QString& banco)
{
    return QStringLiteral("postgresql:host='%1' user='%2' dbname='%3'")
        .arg(qEnvironmentVariable("ORVE_PG_HOST"), usuario_servidor(), banco);
}

BancoServidor::BancoServidor()
{
    static std::atomic<int> contador{0};
    // Process id and counter keep names apart between parallel programs and within one: process
    // 4321 makes orve_teste_4321_1, then orve_teste_4321_2. Lowercase letters, digits and
    // underscores need no quoting in the SQL.
    nome_ = QStringLiteral("orve_teste_%1_%2").arg(QCoreApplication::applicationPid()).arg(++contador);
    manutencao_servidor(QStringLiteral("CREATE DATABASE %1").arg(nome_));
}

BancoServidor::~BancoServidor()
{
    // FORCE ends sessions still connected, such as one from abre_outra_conexao(), which would
    // otherwise make the drop fail.
    manutencao_servidor(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(nome_));
}

void aponta_alias(const QString& alias)
{
    QSettings motor(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVE"), QStringLiteral("motor"));
    if (alias.isEmpty())
        motor.remove(QStringLiteral("aliases/ORVEDBPX"));
    else
        motor.setValue(QStringLiteral("aliases/ORVEDBPX"), alias);
    // Writes the file now, so a reader that opens it next sees the change.
    motor.sync();
}

PastaTemporaria::PastaTemporaria() : dir_(QDir::tempPath() + QStringLiteral("/orve-teste-XXXXXX")) {}

BancoTemporario::BancoTemporario(bool abrir)
{
    // Must precede aponta_alias(), which would otherwise write to the user's own settings.
    isola_configuracao();
    if (no_servidor())
        servidor = std::make_unique<BancoServidor>();
    if (abrir)
        abre();
}

BancoTemporario::~BancoTemporario()
{
    // The module goes while its database still exists; `servidor`, destroyed after this body, then
    // drops it.
    fecha();
    if (servidor)
        aponta_alias({});
}

void BancoTemporario::abre()
{
    // The test server's database of this folder, named in the engine's configuration the
    // data module reads while it is created.
    if (servidor)
        aponta_alias(alias_servidor(servidor->nome()));
    // The new module is built before the assignment destroys an old one, so call fecha() before
    // reopening.
    dm = std::make_unique<Tdm_dados>(pasta.caminho());
}

void BancoTemporario::fecha()
{
    dm.reset();
}

QString falha_no_banco(const QString& tabela, const QString& evento, const QString& condicao)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    const QString quando = condicao.isEmpty() ? QString() : QStringLiteral(" WHEN (%1)").arg(condicao);
    if (no_servidor()) {
        // The function outlives the trigger, since tira_falha_no_banco() drops only the latter; OR
        // REPLACE lets a later call define it again.
        if (!q.exec(QStringLiteral("CREATE OR REPLACE FUNCTION orve_teste_falha() RETURNS trigger LANGUAGE plpgsql AS "
                                   "$f$ BEGIN RAISE EXCEPTION 'disco cheio'; END $f$"))
            || !q.exec(QStringLiteral("CREATE TRIGGER falha BEFORE %1 ON %2 FOR EACH ROW%3 EXECUTE FUNCTION orve_teste_falha()")
                           .arg(evento, tabela, quando)))
            return q.lastError().text();
        return {};
    }
    // With "INSERT", "MOVIMENTO" and the condition NEW.mov_vl_valor > 5 this reads BEFORE INSERT
    // ON MOVIMENTO WHEN (NEW.mov_vl_valor > 5). ABORT undoes the failing statement but leaves an
    // open transaction open.
    if (!q.exec(QStringLiteral("CREATE TRIGGER falha BEFORE %1 ON %2%3 BEGIN SELECT RAISE(ABORT, 'disco cheio'); END")
                    .arg(evento, tabela, quando)))
        return q.lastError().text();
    return {};
}

void tira_falha_no_banco(const QString& tabela)
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    // PostgreSQL trigger names belong to a table, SQLite's to the whole database.
    q.exec(no_servidor() ? QStringLiteral("DROP TRIGGER falha ON %1").arg(tabela) : QStringLiteral("DROP TRIGGER falha"));
}

QSqlDatabase abre_outra_conexao(const BancoTemporario& banco, const QString& nome)
{
    if (banco.servidor) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome);
        db.setConnectOptions(QStringLiteral("host='%1' user='%2' dbname='%3'")
                                 .arg(qEnvironmentVariable("ORVE_PG_HOST"), usuario_servidor(), banco.servidor->nome()));
        // Asks for numeric columns as text, so decimals are not rounded through a double.
        db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        db.open();
        return db;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nome);
    // On a file the path comes from the data module, so `banco` must be open here; the server
    // branch needs only `servidor`.
    db.setDatabaseName(banco.dm->arquivo_banco());
    db.open();
    return db;
}

} // namespace orve::teste
