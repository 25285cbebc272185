#include "esquema.h"

#include "configuracao_motor.h"
#include "dataset.h"
#include "dialeto_sql.h"
#include "historico_fechamentos.h"
#include "servidor.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <algorithm>
#include <vector>

static void inicia_recursos_dados()
{
    Q_INIT_RESOURCE(dados);
}

namespace orve {

namespace {

// Version of the schema written into PRAGMA user_version; a later change migrates from it.
// 2: the sent-state index holds the unsent notes only.
// 3: MOVIMENTO keeps the invoice's access key (mov_cd_chave), with an index over the notes
//    that have one.
// 4: the record of closes (FECHAMENTOS).
constexpr int versao_esquema = 4;

// The notes not yet sent are few beside the years of sent ones: the index that finds them
// holds them alone, and marking a note sent only takes it out.
const QString indice_nao_enviadas =
    QStringLiteral("CREATE INDEX mov_gerado ON \"movimento\" (mov_tp_gerado) WHERE mov_tp_gerado = 'N'");

// The text of a failure as the store reports it (lanca_falha_banco).
QString texto_da_falha(const QSqlError& erro, const QSqlDatabase& db)
{
    try {
        lanca_falha_banco(erro, db.connectionName());
    } catch (const ErroBanco& e) {
        return e.mensagem();
    }
}

} // namespace

void executa_comando(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        lanca_falha_banco(q.lastError(), db.connectionName());
}

namespace {

QString criar_tabela_sql(Motor motor, const EstruturaTabela& e)
{
    QStringList colunas;
    for (const DefinicaoCampo& def : e.campos)
        colunas << identificador_sql(def.nome) + QLatin1Char(' ') + sql_tipo_coluna(motor, def);
    return QStringLiteral("CREATE TABLE %1 (%2%3)")
        .arg(identificador_sql(e.nome), sql_colunas_proprias(motor), colunas.join(QStringLiteral(", ")));
}

// Splits one CSV line (RFC 4180 quoting) into its fields.
QStringList campos_csv(const QString& linha)
{
    QStringList campos;
    QString atual;
    bool entre_aspas = false;
    for (int i = 0; i < linha.size(); ++i) {
        const QChar c = linha[i];
        if (entre_aspas) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < linha.size() && linha[i + 1] == QLatin1Char('"')) {
                    atual += c;
                    ++i;
                } else {
                    entre_aspas = false;
                }
            } else {
                atual += c;
            }
        } else if (c == QLatin1Char('"')) {
            entre_aspas = true;
        } else if (c == QLatin1Char(',')) {
            campos << atual;
            atual.clear();
        } else {
            atual += c;
        }
    }
    campos << atual;
    return campos;
}

void carregar_municipios(QSqlDatabase& db)
{
    inicia_recursos_dados();
    QFile arquivo(QStringLiteral(":/dados/municipios.csv"));
    if (!arquivo.open(QIODevice::ReadOnly | QIODevice::Text))
        throw ErroBanco(QStringLiteral("A lista de municípios da instalação (municipios.csv) não foi encontrada no programa."));
    QTextStream entrada(&arquivo);
    entrada.setEncoding(QStringConverter::Utf8);
    const QStringList cabecalho = campos_csv(entrada.readLine());
    const int i_codigo = cabecalho.indexOf(QStringLiteral("AR_CODNOVO"));
    const int i_nome = cabecalho.indexOf(QStringLiteral("AR_DESCR"));
    const int i_uf = cabecalho.indexOf(QStringLiteral("AR_DELEGAC"));
    if (i_codigo < 0 || i_nome < 0 || i_uf < 0)
        throw ErroBanco(QStringLiteral("A lista de municípios da instalação (municipios.csv) não tem as colunas esperadas."));

    std::vector<QStringList> linhas;
    while (!entrada.atEnd()) {
        const QString linha = entrada.readLine();
        if (!linha.isEmpty())
            linhas.push_back(campos_csv(linha));
    }
    // Stored in alphabetical order of the names, the order in which the list of municipalities
    // is offered to the user.
    QCollator ordem{QLocale(QLocale::Portuguese, QLocale::Brazil)};
    std::stable_sort(linhas.begin(), linhas.end(), [&](const QStringList& a, const QStringList& b) {
        return ordem.compare(a.value(i_nome), b.value(i_nome)) < 0;
    });

    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("INSERT INTO \"municipios\" (\"ar_agre\", \"ar_descr\", \"ar_codnovo\", "
                                  "\"ar_delegac\", \"ar_totp\", \"ar_tota\") VALUES (0, ?, ?, ?, 0, 0)")))
        lanca_falha_banco(q.lastError(), db.connectionName());
    for (const QStringList& c : linhas) {
        q.addBindValue(c.value(i_nome));
        q.addBindValue(c.value(i_codigo));
        q.addBindValue(c.value(i_uf));
        if (!q.exec())
            lanca_falha_banco(q.lastError(), db.connectionName());
    }
}

// The access key of MOVIMENTO: the column (an older database lacks it; a new one has it from
// the layout) and the index that finds a note by its key.
void esquema_chave_acesso(QSqlDatabase& db, bool tabela_nova)
{
    bool tem_coluna = tabela_nova;
    if (!tem_coluna) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM pragma_table_info('MOVIMENTO') WHERE name = 'mov_cd_chave'")))
            lanca_falha_banco(q.lastError(), db.connectionName());
        tem_coluna = tem_coluna || q.next();
    }
    if (!tem_coluna)
        executa_comando(db, QStringLiteral("ALTER TABLE \"movimento\" ADD COLUMN \"mov_cd_chave\" TEXT NOT NULL DEFAULT '' "
                                    "CHECK (length(\"mov_cd_chave\") <= 50)"));
    executa_comando(db, QStringLiteral("CREATE INDEX IF NOT EXISTS mov_chave ON \"movimento\" (mov_cd_chave) WHERE mov_cd_chave <> ''"));
}

// An existing database of an earlier schema version gets the later changes. The index
// changes and the record of closes may wait (a database that can't take them, read-only or
// locked, is used as it is; a close then goes unrecorded, and says so); the access-key column
// may not, since every note dataset reads it.
void migrar_banco(QSqlDatabase& db)
{
    int versao = 0;
    try {
        versao = le_versao_esquema(db);
    } catch (const ErroBanco&) {
        return;
    }
    if (versao >= versao_esquema)
        return;
    if (!db.transaction()) {
        if (versao < 3)
            throw ErroBanco(QStringLiteral("Não foi possível atualizar o banco de dados: %1").arg(texto_da_falha(db.lastError(), db)));
        return;
    }
    try {
        if (versao < 2) {
            executa_comando(db, QStringLiteral("DROP INDEX IF EXISTS mov_gerado"));
            executa_comando(db, indice_nao_enviadas);
        }
        if (versao < 3)
            esquema_chave_acesso(db, false);
        if (versao < 4)
            cria_tabela_fechamentos(db);
        grava_versao_esquema(db, versao_esquema);
    } catch (const ErroBanco& e) {
        db.rollback();
        if (versao < 3)
            throw ErroBanco(QStringLiteral("Não foi possível atualizar o banco de dados: %1").arg(e.mensagem()));
        return;
    }
    if (!db.commit()) {
        const QSqlError erro = db.lastError();
        const QString texto = texto_da_falha(erro, db);
        db.rollback();
        if (versao < 3)
            throw ErroBanco(QStringLiteral("Não foi possível atualizar o banco de dados: %1").arg(texto));
    }
}

// A new, empty database gets the schema and the installation data; an existing one keeps
// its rows and gets the schema changes made since it was created.
// The number of tables in the database (on the server, in the schema the connection uses).
// On the server the catalog itself is read: the information schema lists only the tables the
// user has some right on, and a user without rights would take a database full of tables for
// an empty one.
int conta_tabelas(QSqlDatabase& db)
{
    QSqlQuery q(db);
    const QString sql = motor_do_banco(db) == Motor::PostgreSQL
                          ? QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n "
                                           "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() "
                                           "AND c.relkind IN ('r', 'p', 'v', 'm', 'f')")
                          : QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    if (!q.exec(sql) || !q.next())
        lanca_falha_banco(q.lastError(), db.connectionName());
    return q.value(0).toInt();
}

// On the server, a database that holds other tables, or ours of a newer version, is refused
// before anything is written to it.
void confere_banco_servidor(QSqlDatabase& db, const QString& descricao)
{
    QSqlQuery q(db);
    bool nossas = true;
    for (const char* tabela : {"CADASTRO", "MOVIMENTO", "REFERENCIAS", "MUNICIPIOS", "ORVE_ESQUEMA"}) {
        if (!q.prepare(QStringLiteral("SELECT to_regclass(?) IS NOT NULL")))
            lanca_falha_banco(q.lastError(), db.connectionName());
        q.addBindValue(identificador_sql(QString::fromLatin1(tabela)));
        if (!q.exec() || !q.next())
            lanca_falha_banco(q.lastError(), db.connectionName());
        nossas = nossas && q.value(0).toBool();
    }
    if (!nossas)
        throw ErroBanco(QStringLiteral("O banco de dados do servidor (%1) já tem tabelas que não são deste programa. "
                                       "Aponte o alias ORVEDBPX para um banco vazio ou para o banco do ORVE.")
                            .arg(descricao));
    // The tables are ours: the user must be able to read and write them (and to move the
    // mark of changes their triggers move), or every window would fail at its first use.
    if (!q.exec(QStringLiteral(
            "SELECT bool_and(has_table_privilege(t, 'SELECT, INSERT, UPDATE, DELETE')) "
            "AND has_table_privilege('\"orve_esquema\"', 'SELECT') "
            "AND (to_regclass('orve_alteracoes') IS NULL OR has_sequence_privilege('orve_alteracoes', 'SELECT, USAGE')) "
            "FROM unnest(ARRAY['\"cadastro\"', '\"movimento\"', '\"referencias\"', '\"municipios\"', "
            "'\"fechamentos\"']) AS t WHERE to_regclass(t) IS NOT NULL"))
        || !q.next())
        lanca_falha_banco(q.lastError(), db.connectionName());
    if (!q.value(0).toBool())
        throw ErroBanco(QStringLiteral("O usuário do servidor não tem acesso às tabelas do ORVE no banco de dados do "
                                       "servidor (%1): as tabelas existem, mas ele não pode lê-las e gravá-las. Peça ao "
                                       "responsável pelo servidor que lhe dê acesso (SELECT, INSERT, UPDATE e DELETE "
                                       "nas tabelas e uso da sequência orve_alteracoes).")
                            .arg(descricao));
    const int versao = le_versao_esquema(db);
    if (versao > versao_esquema)
        throw ErroBanco(QStringLiteral("O banco de dados do servidor (%1) foi atualizado por uma versão mais nova do "
                                       "programa. Instale nesta estação a versão mais nova.")
                            .arg(descricao));
}

void criar_esquema(QSqlDatabase& db, Motor motor);

// On the server, the mark of versao_dados: a sequence every statement that writes a live
// table moves (a sequence takes no lock, so desks writing at once never wait on it), and a
// notice to the desks listening once the write is committed.
void cria_marca_alteracoes(QSqlDatabase& db)
{
    executa_comando(db, QStringLiteral("CREATE SEQUENCE orve_alteracoes"));
    executa_comando(db, QStringLiteral("CREATE FUNCTION orve_marca_alteracao() RETURNS trigger LANGUAGE plpgsql AS "
                                "$f$ BEGIN PERFORM nextval('orve_alteracoes'); PERFORM pg_notify('orve_alteracoes', ''); "
                                "RETURN NULL; END $f$"));
    for (const char* tabela : {"CADASTRO", "MOVIMENTO", "REFERENCIAS", "MUNICIPIOS"})
        executa_comando(db, QStringLiteral("CREATE TRIGGER orve_alteracao AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
                                    "FOR EACH STATEMENT EXECUTE FUNCTION orve_marca_alteracao()")
                         .arg(identificador_sql(QString::fromLatin1(tabela))));
}

} // namespace

void preparar_banco(QSqlDatabase& db, const QString& descricao)
{
    const Motor motor = motor_do_banco(db);
    if (motor == Motor::PostgreSQL) {
        QSqlQuery q(db);
        // Several desks may start on a new, empty database at the same moment: the first
        // creates the schema while the others wait here (the lock ends with the creation's
        // transaction) and then find it made.
        if (!db.transaction())
            lanca_falha_banco(db.lastError(), db.connectionName());
        if (!q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7238001)"))) {
            const QSqlError erro = q.lastError();
            db.rollback();
            lanca_falha_banco(erro, db.connectionName());
        }
        q.finish();
        int tabelas = 0;
        try {
            tabelas = conta_tabelas(db);
            if (tabelas > 0)
                confere_banco_servidor(db, descricao);
        } catch (...) {
            db.rollback();
            throw;
        }
        if (tabelas > 0) {
            db.rollback();
            migrar_banco(db);
            return;
        }
        criar_esquema(db, motor);
        return;
    }
    if (conta_tabelas(db) > 0) {
        migrar_banco(db);
        return;
    }
    if (!db.transaction())
        lanca_falha_banco(db.lastError(), db.connectionName());
    criar_esquema(db, motor);
}

namespace {

// The schema and the installation data, in the transaction the caller opened (committed here).
void criar_esquema(QSqlDatabase& db, Motor motor)
{
    try {
        for (const EstruturaTabela* e : {&estrutura_cadastro(), &estrutura_movimento(), &estrutura_referencias(),
                                         &estrutura_municipios()})
            executa_comando(db, criar_tabela_sql(motor, *e));
        // Lookups the program makes: duplicate notes, sent state, month, unit, municipality.
        // On the server, where several desks save at once, the engine itself keeps a note
        // from being stored twice (the duplicate test of a desk can't see another desk's
        // note not yet committed).
        executa_comando(db, motor == Motor::PostgreSQL
                         ? QStringLiteral("CREATE UNIQUE INDEX mov_nf_emitente ON \"movimento\" (mov_nr_nf, mov_cd_cnpj)")
                         : QStringLiteral("CREATE INDEX mov_nf_emitente ON \"movimento\" (mov_nr_nf, mov_cd_cnpj)"));
        if (motor == Motor::PostgreSQL) {
            // The close marks every note it sent at once. On the server the new version of a
            // row stays on its page and leaves every index alone only when no index covers the
            // column it changes and the page has room for it: hence no index of the sent state
            // there (the notes to send are counted by a scan, about 10 ms at 10^5 notes), and
            // pages filled to half as the notes arrive.
            executa_comando(db, QStringLiteral("ALTER TABLE \"movimento\" SET (fillfactor = 50)"));
        } else {
            executa_comando(db, indice_nao_enviadas);
        }
        executa_comando(db, QStringLiteral("CREATE INDEX mov_referencia ON \"movimento\" (mov_dt_referencia)"));
        executa_comando(db, QStringLiteral("CREATE INDEX cad_cnpj ON \"cadastro\" (cad_cd_cnpj)"));
        executa_comando(db, QStringLiteral("CREATE INDEX cad_situacao ON \"cadastro\" (cad_status)"));
        executa_comando(db, QStringLiteral("CREATE INDEX mun_codigo ON \"municipios\" (\"ar_codnovo\")"));
        esquema_chave_acesso(db, true);
        carregar_municipios(db);
        cria_tabela_fechamentos(db);
        if (motor == Motor::PostgreSQL)
            cria_marca_alteracoes(db);
        grava_versao_esquema(db, versao_esquema);
    } catch (...) {
        db.rollback();
        throw;
    }
    if (!db.commit()) {
        const QSqlError erro = db.lastError();
        db.rollback();
        lanca_falha_banco(erro, db.connectionName());
    }
}

} // namespace

QString arquivo_do_banco(const QString& pasta)
{
    return QDir(pasta).filePath(QStringLiteral("orve.sqlite"));
}

int versao_esquema_atual()
{
    return versao_esquema;
}

void atualiza_esquema_aberto()
{
    QSqlDatabase db = QSqlDatabase::database(QString::fromLatin1(nome_banco), false);
    migrar_banco(db);
}

QString caminho_banco(const QString& pasta_programa)
{
    return arquivo_do_banco(pasta_alias_orvedbpx(pasta_programa));
}

} // namespace orve
