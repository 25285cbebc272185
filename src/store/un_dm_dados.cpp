#include "un_dm_dados.h"

#include "batch_move.h"
#include "configuracao_motor.h"
#include "copias.h"
#include "dialeto_sql.h"
#include "historico_fechamentos.h"
#include "trava_banco.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <QSqlDriver>

#include <sqlite3.h>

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

void executar(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        lanca_falha_banco(q.lastError(), db.connectionName());
}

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
        executar(db, QStringLiteral("ALTER TABLE \"movimento\" ADD COLUMN \"mov_cd_chave\" TEXT NOT NULL DEFAULT '' "
                                    "CHECK (length(\"mov_cd_chave\") <= 50)"));
    executar(db, QStringLiteral("CREATE INDEX IF NOT EXISTS mov_chave ON \"movimento\" (mov_cd_chave) WHERE mov_cd_chave <> ''"));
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
            executar(db, QStringLiteral("DROP INDEX IF EXISTS mov_gerado"));
            executar(db, indice_nao_enviadas);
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
    executar(db, QStringLiteral("CREATE SEQUENCE orve_alteracoes"));
    executar(db, QStringLiteral("CREATE FUNCTION orve_marca_alteracao() RETURNS trigger LANGUAGE plpgsql AS "
                                "$f$ BEGIN PERFORM nextval('orve_alteracoes'); PERFORM pg_notify('orve_alteracoes', ''); "
                                "RETURN NULL; END $f$"));
    for (const char* tabela : {"CADASTRO", "MOVIMENTO", "REFERENCIAS", "MUNICIPIOS"})
        executar(db, QStringLiteral("CREATE TRIGGER orve_alteracao AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %1 "
                                    "FOR EACH STATEMENT EXECUTE FUNCTION orve_marca_alteracao()")
                         .arg(identificador_sql(QString::fromLatin1(tabela))));
}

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

// The schema and the installation data, in the transaction the caller opened (committed here).
void criar_esquema(QSqlDatabase& db, Motor motor)
{
    try {
        for (const EstruturaTabela* e : {&estrutura_cadastro(), &estrutura_movimento(), &estrutura_referencias(),
                                         &estrutura_municipios()})
            executar(db, criar_tabela_sql(motor, *e));
        // Lookups the program makes: duplicate notes, sent state, month, unit, municipality.
        // On the server, where several desks save at once, the engine itself keeps a note
        // from being stored twice (the duplicate test of a desk can't see another desk's
        // note not yet committed).
        executar(db, motor == Motor::PostgreSQL
                         ? QStringLiteral("CREATE UNIQUE INDEX mov_nf_emitente ON \"movimento\" (mov_nr_nf, mov_cd_cnpj)")
                         : QStringLiteral("CREATE INDEX mov_nf_emitente ON \"movimento\" (mov_nr_nf, mov_cd_cnpj)"));
        if (motor == Motor::PostgreSQL) {
            // The close marks every note it sent at once. On the server the new version of a
            // row stays on its page and leaves every index alone only when no index covers the
            // column it changes and the page has room for it: hence no index of the sent state
            // there (the notes to send are counted by a scan, about 10 ms at 10^5 notes), and
            // pages filled to half as the notes arrive.
            executar(db, QStringLiteral("ALTER TABLE \"movimento\" SET (fillfactor = 50)"));
        } else {
            executar(db, indice_nao_enviadas);
        }
        executar(db, QStringLiteral("CREATE INDEX mov_referencia ON \"movimento\" (mov_dt_referencia)"));
        executar(db, QStringLiteral("CREATE INDEX cad_cnpj ON \"cadastro\" (cad_cd_cnpj)"));
        executar(db, QStringLiteral("CREATE INDEX cad_situacao ON \"cadastro\" (cad_status)"));
        executar(db, QStringLiteral("CREATE INDEX mun_codigo ON \"municipios\" (\"ar_codnovo\")"));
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

QString arquivo_do_banco(const QString& pasta)
{
    return QDir(pasta).filePath(QStringLiteral("orve.sqlite"));
}

} // namespace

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

void reconstroi_tabelas(const QString& /*pasta_programa*/)
{
    // Nothing to do on a healthy file, and nothing whose cost grows with the data: the engine
    // keeps its indexes whole as it writes them and takes back an interrupted write by itself
    // when the data module opens the file. A rebuild of every index or a check of every row
    // would cost each start in proportion to the years of notes kept, and write the file.
}

int ComandoAtualizacao::ExecSQL()
{
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    if (!q.exec(sql_))
        lanca_falha_banco(q.lastError(), conexao_);
    return q.numRowsAffected();
}

int ComandoAtualizacao::ExecSQL(const QString& campo, const std::vector<qint64>& chaves)
{
    // Runs of consecutive keys go as ranges (a range of consecutive integers holds those keys
    // and no other); the keys left over go in bound lists of a bounded size, well under the
    // engine's limit of parameters.
    constexpr size_t por_lista = 500;
    constexpr size_t faixa_minima = 16;
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    std::vector<qint64> ordenadas = chaves;
    std::sort(ordenadas.begin(), ordenadas.end());
    ordenadas.erase(std::unique(ordenadas.begin(), ordenadas.end()), ordenadas.end());

    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    const QString coluna = identificador_sql(campo);
    int alteradas = 0;
    auto executa = [&](QSqlQuery& q) {
        if (!q.exec())
            lanca_falha_banco(q.lastError(), conexao_);
        alteradas += q.numRowsAffected();
    };

    QSqlQuery faixa(db);
    bool faixa_preparada = false;
    std::vector<qint64> soltas;
    for (size_t i = 0; i < ordenadas.size();) {
        size_t fim = i + 1;
        while (fim < ordenadas.size() && ordenadas[fim] == ordenadas[fim - 1] + 1)
            ++fim;
        if (fim - i >= faixa_minima) {
            if (!faixa_preparada && !faixa.prepare(QStringLiteral("%1 AND %2 BETWEEN ? AND ?").arg(sql_, coluna)))
                lanca_falha_banco(faixa.lastError(), conexao_);
            faixa_preparada = true;
            faixa.bindValue(0, ordenadas[i]);
            faixa.bindValue(1, ordenadas[fim - 1]);
            executa(faixa);
        } else {
            soltas.insert(soltas.end(), ordenadas.begin() + static_cast<std::ptrdiff_t>(i),
                          ordenadas.begin() + static_cast<std::ptrdiff_t>(fim));
        }
        i = fim;
    }

    QSqlQuery lista(db);
    qsizetype preparada = -1;
    for (size_t inicio = 0; inicio < soltas.size(); inicio += por_lista) {
        const size_t n = std::min(por_lista, soltas.size() - inicio);
        if (static_cast<qsizetype>(n) != preparada) {
            const QString marcas = QStringLiteral("?") + QStringLiteral(",?").repeated(static_cast<qsizetype>(n) - 1);
            if (!lista.prepare(QStringLiteral("%1 AND %2 IN (%3)").arg(sql_, coluna, marcas)))
                lanca_falha_banco(lista.lastError(), conexao_);
            preparada = static_cast<qsizetype>(n);
        }
        for (size_t i = 0; i < n; ++i)
            lista.bindValue(static_cast<int>(i), soltas[inicio + i]);
        executa(lista);
    }
    return alteradas;
}

Tdm_dados::Tdm_dados(const QString& pasta_programa, QObject* parent)
    : QObject(parent),
      qry_mov_tornagerado(QString::fromLatin1(nome_banco),
                          QStringLiteral("update \"movimento\" set mov_tp_gerado = 'S' where mov_tp_gerado = 'N'")),
      qry_cad_tornagerado(QString::fromLatin1(nome_banco),
                          QStringLiteral("update \"cadastro\" set cad_status = 'S' where cad_status <> 'C'")),
      pasta_programa_(pasta_programa),
      pasta_banco_(pasta_alias_orvedbpx(pasta_programa)),
      arquivo_banco_(arquivo_do_banco(pasta_banco_)),
      conexao_(QString::fromLatin1(nome_banco)), marca_em_uso_(arquivo_banco_ + QStringLiteral(".em-uso"))
{
    setObjectName(QStringLiteral("dm_dados"));
    const QString banco = conexao_;
    auto novo = [this, &banco](const char* nome) {
        return new Dataset(banco, QString::fromLatin1(nome), this);
    };

    // Components in the order the module creates them.
    qry_municipios = novo("qry_municipios");
    qry_municipios->setSql(QStringLiteral("MUNICIPIOS"));
    qry_cadastro = novo("qry_cadastro");
    qry_cadastro->setSql(QStringLiteral("CADASTRO"));
    qry_cadastro->setRequestLive(true);

    // Database1: the connection, opened while the module is created: on the server the alias
    // names, or on the database file in the alias folder.
    servidor_ = le_alias_servidor(pasta_configurada_orvedbpx());
    if (servidor_)
        abrir_no_servidor();
    else
        abrir_arquivo();
    Database1.Connected = true;
    if (!marca_em_uso_.isEmpty()) {
        // Removed when the module closes: found at the next start, it says this run did not
        // end cleanly. A folder that can't take it only loses that check.
        QFile marca(marca_em_uso_);
        if (marca.open(QIODevice::WriteOnly))
            marca.close();
    }

    try {
        qry_login = novo("qry_login");
        qry_login_municipios = novo("qry_login_municipios");
        qry_cadastro_swap = novo("qry_cadastro_swap");
        qry_cadastro_swap->setSql(QStringLiteral("CADASTRO"));
        ds_qry_login_municipios.DataSet = qry_login_municipios;
        ds_qry_login.DataSet = qry_login;
        qry_referencias = novo("qry_referencias");
        qry_referencias->setSql(QStringLiteral("referencias"));
        qry_referencias->setRequestLive(true);
        tab_movimento_atual = novo("tab_movimento_atual");
        tab_movimento_atual->setTableName(QStringLiteral("movimento"));
        tab_movimento_atual->FieldByName(u"mov_vl_valor").setMoeda(true);
        tab_movimento_nao_env = novo("tab_movimento_nao_env");
        tab_movimento_nao_env->setTableName(QStringLiteral("movimento"));
        tab_movimento_nao_env->FieldByName(u"mov_vl_valor").setMoeda(true);
        tab_saida_cad = std::make_unique<TabelaParadox>(estrutura_saida_cadastro());
        tab_saida_cad->setTableName(caminho_no_disquete(QStringLiteral("a:\\cadastro.DB"), pasta_disquete()));
        tab_saida_mov = std::make_unique<TabelaParadox>(estrutura_saida_movimento());
        tab_saida_mov->setTableName(caminho_no_disquete(QStringLiteral("a:\\movimento.DB"), pasta_disquete()));
        tab_cadastros_nao_env = novo("tab_cadastros_nao_env");
        tab_cadastros_nao_env->setTableName(QStringLiteral("cadastro"));
        BatchMove1 = std::make_unique<BatchMove>(tab_movimento_nao_env, tab_saida_mov.get());
        BatchMove2 = std::make_unique<BatchMove>(tab_cadastros_nao_env, tab_saida_cad.get());
        tab_movimento_dupli = novo("tab_movimento_dupli");
        tab_movimento_dupli->setTableName(QStringLiteral("movimento"));
        {
            QStringList sem_validade;
            // The 13 fields of the note's layout (not the access key) without the flag.
            for (const DefinicaoCampo& def : estrutura_saida_movimento().campos)
                if (def.nome != QStringLiteral("Mov_cd_validade"))
                    sem_validade << def.nome;
            tab_movimento_dupli->setCampos(sem_validade);
        }
        apaga_mov = novo("apaga_mov");
        apaga_mov->setTableName(QStringLiteral("movimento.DB"));
        apaga_ref = novo("apaga_ref");
        apaga_ref->setTableName(QStringLiteral("referencias.DB"));

        // The datasets that stay open for the whole run.
        for (Dataset* ds : {qry_municipios, qry_referencias, tab_movimento_atual, tab_movimento_nao_env,
                            tab_cadastros_nao_env, tab_movimento_dupli, apaga_mov, apaga_ref})
            ds->Open();
    } catch (...) {
        fechar_conexao();
        throw;
    }
}

void Tdm_dados::abrir_arquivo()
{
    // A folder the configuration names must be there already: in place of a missing one (a
    // drive not mounted, a mistyped path) the program would start on an empty database.
    // The default folder is created on first start.
    if (!pasta_configurada_orvedbpx().isEmpty()) {
        if (!QFileInfo(pasta_banco_).isDir())
            throw ErroBanco(QStringLiteral("A pasta %1, configurada para o alias ORVEDBPX, não existe")
                                .arg(QDir::toNativeSeparators(pasta_banco_)));
    } else if (!QDir().mkpath(pasta_banco_)) {
        throw ErroBanco(QStringLiteral("Não foi possível criar a pasta do banco de dados %1")
                            .arg(QDir::toNativeSeparators(pasta_banco_)));
    }
    // One program per database file: a second one stops here, before it looks at the file.
    trava_ = std::make_unique<TravaBanco>(arquivo_banco_);
    // Nothing is written to a file that is not a database of ours this program can open. The
    // quick check, whose cost grows with the data, runs here only after a run that did not end
    // cleanly (its mark is still there); otherwise start-up runs it off the window thread.
    verificado_na_abertura_ = QFileInfo::exists(marca_em_uso_);
    const Diagnostico diagnostico = diagnostica_banco(arquivo_banco_, verificado_na_abertura_, versao_esquema);
    if (!diagnostico.utilizavel())
        throw ErroBancoDanificado(arquivo_banco_, diagnostico);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao_);
        db.setDatabaseName(arquivo_banco_);
        if (!db.open()) {
            const QString erro = db.lastError().text();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conexao_);
            throw ErroBanco(QStringLiteral("Não foi possível abrir o banco de dados %1: %2")
                                .arg(QDir::toNativeSeparators(arquivo_banco_), erro));
        }
        try {
            executar(db, QStringLiteral("PRAGMA foreign_keys = ON"));
            // A page cache of 32 MB (the engine's default is 2 MB) holds the notes of a large
            // month: the close's marking then changes them in memory instead of writing pages
            // out in the middle of the statement.
            executar(db, QStringLiteral("PRAGMA cache_size = -32768"));
            // Rollback journal, synced at every commit, and the folder synced once the journal
            // is gone (EXTRA): a commit the program reported done (a month marked sent)
            // survives a power cut, since a journal that came back after one would undo it. The
            // file at rest is the whole database, with no side file to lose when it is copied
            // or moved; commits are one per user action, so the syncs cost nothing felt.
            executar(db, QStringLiteral("PRAGMA journal_mode = DELETE"));
            executar(db, QStringLiteral("PRAGMA synchronous = EXTRA"));
            if (diagnostico.estado == EstadoBanco::MaisAntigo) {
                try {
                    faz_copia_verificada(arquivo_banco_, EtapaCopia::Atualizacao);
                } catch (const ErroCopia& e) {
                    throw ErroBanco(QStringLiteral("O banco de dados não foi atualizado para esta versão do programa, "
                                                   "pois não foi possível fazer antes a cópia de segurança: %1")
                                        .arg(e.mensagem()));
                }
            }
            preparar_banco(db, {});
        } catch (...) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conexao_);
            throw;
        }
    }
}

void Tdm_dados::abrir_no_servidor()
{
    // The desk's own folder keeps what is the desk's: the copies it takes before a close.
    arquivo_banco_.clear();
    marca_em_uso_.clear();
    if (!QDir().mkpath(pasta_banco_))
        throw ErroBanco(QStringLiteral("Não foi possível criar a pasta %1").arg(QDir::toNativeSeparators(pasta_banco_)));
    abre_conexao_servidor(*servidor_, conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    try {
        ajusta_sessao_servidor(conexao_);
        preparar_banco(db, servidor_->descricao());
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(conexao_);
        throw;
    }
}

Tdm_dados::~Tdm_dados()
{
    fechar_conexao();
    if (!manter_marca_ && !marca_em_uso_.isEmpty())
        QFile::remove(marca_em_uso_);
}

void Tdm_dados::fechar_conexao()
{
    for (Dataset* ds : findChildren<Dataset*>())
        ds->Close();
    Dataset::encerraLeituras(conexao_); // datasets of the windows may outlive the module
    {
        QSqlDatabase db = QSqlDatabase::database(conexao_, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(conexao_))
        QSqlDatabase::removeDatabase(conexao_);
    Database1.Connected = false;
}

void Tdm_dados::EmptyTable(Dataset& tabela)
{
    if (!tabela.estrutura())
        throw ErroBanco(QStringLiteral("%1: a tabela não foi indicada.").arg(tabela.nome()));
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    if (!q.exec(QStringLiteral("DELETE FROM %1").arg(identificador_sql(tabela.estrutura()->nome))))
        lanca_falha_banco(q.lastError(), conexao_);
    if (tabela.Active())
        tabela.Refresh();
}

std::pair<qint64, qint64> Tdm_dados::versao_dados() const
{
    // total_changes() counts the rows this connection changed; data_version moves when
    // another connection commits. On the server every write moves one sequence.
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    if (servidor_) {
        if (!q.exec(QStringLiteral("SELECT last_value, is_called FROM orve_alteracoes")) || !q.next())
            lanca_falha_banco(q.lastError(), conexao_);
        return {0, q.value(1).toBool() ? q.value(0).toLongLong() : 0};
    }
    if (!q.exec(QStringLiteral("SELECT total_changes()")) || !q.next())
        lanca_falha_banco(q.lastError(), conexao_);
    const qint64 proprias = q.value(0).toLongLong();
    if (!q.exec(QStringLiteral("PRAGMA data_version")) || !q.next())
        lanca_falha_banco(q.lastError(), conexao_);
    return {proprias, q.value(0).toLongLong()};
}

Tdm_dados::ExclusaoNota Tdm_dados::exclui_nota_nao_enviada(Dataset& notas)
{
    if (!notas.Active() || notas.IsEmpty() || notas.State() == EstadoDataset::Insercao)
        throw ErroBanco(QStringLiteral("Não há nota selecionada para excluir."));
    const QVariant controle = notas.FieldByName(u"mov_cd_controle").AsVariant();
    if (controle.isNull())
        return ExclusaoNota::NaoExiste; // deleted since the cursor read its rows
    if (notas.State() == EstadoDataset::Edicao)
        notas.Cancel();
    Dataset::encerraLeituras(conexao_);
    QSqlQuery apagada = executa_consulta(
        conexao_, QStringLiteral("DELETE FROM \"movimento\" WHERE \"mov_cd_controle\" = ? AND \"mov_tp_gerado\" = 'N'"),
        {controle.toLongLong()});
    if (apagada.numRowsAffected() > 0)
        return ExclusaoNota::Excluida;
    QSqlQuery estado = executa_consulta(
        conexao_, QStringLiteral("SELECT \"mov_tp_gerado\" FROM \"movimento\" WHERE \"mov_cd_controle\" = ?"),
        {controle.toLongLong()});
    return estado.next() ? ExclusaoNota::JaEnviada : ExclusaoNota::NaoExiste;
}

QString Tdm_dados::texto_exclusao(ExclusaoNota resultado)
{
    switch (resultado) {
    case ExclusaoNota::Excluida:
        break;
    case ExclusaoNota::JaEnviada:
        return QStringLiteral("Esta nota já foi enviada e não pode ser excluída.");
    case ExclusaoNota::NaoExiste:
        return QStringLiteral("Esta nota não existe mais: foi excluída em outra janela ou estação.");
    }
    return {};
}

Tdm_dados::ResumoMes Tdm_dados::resumo_mes() const
{
    prepara_conexao(conexao_);
    QSqlQuery q(QSqlDatabase::database(conexao_, false));
    q.setForwardOnly(true);
    // Fixed texts: no value of the user's goes into them.
    const auto executa = [&q, this](const QString& sql) {
        if (!q.prepare(sql))
            lanca_falha_banco(q.lastError(), conexao_);
        if (!q.exec())
            lanca_falha_banco(q.lastError(), conexao_);
    };
    ResumoMes resumo;
    // The month is the one REFERENCIAS row; should there be more, the first one entered.
    executa(QStringLiteral("SELECT \"ref_mesreferencia\" FROM \"referencias\" ORDER BY \"ref_controle\" LIMIT 1"));
    if (q.next())
        resumo.mes_aberto = q.value(0).toString();
    // The condition repeats the partial index's own ("mov_tp_gerado = 'N'") so that the
    // index, which holds the unsent notes only, answers the count (in the file; the server
    // has no such index and scans).
    executa(QStringLiteral("SELECT COUNT(*) FROM \"movimento\" WHERE \"mov_tp_gerado\" = 'N'"));
    if (q.next())
        resumo.notas_a_enviar = q.value(0).toLongLong();
    return resumo;
}

void Tdm_dados::iniciar_transacao()
{
    prepara_conexao(conexao_);
    Dataset::encerraLeituras(conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    if (!db.transaction())
        lanca_falha_banco(db.lastError(), conexao_);
    // Until it ends, a connection lost meanwhile is not opened again under the transaction.
    fixa_sessao(conexao_);
}

void Tdm_dados::confirmar_transacao()
{
    Dataset::encerraLeituras(conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    if (!db.commit()) {
        // The sync of the folder after the journal is removed comes after the commit point:
        // when only it failed, the transaction stands (the journal is gone), and reporting it
        // as undone would have the caller undo what its rows already record.
        const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0) {
            sqlite3* banco = *static_cast<sqlite3* const*>(h.constData());
            if (banco && sqlite3_extended_errcode(banco) == SQLITE_IOERR_DIR_FSYNC && sqlite3_get_autocommit(banco) &&
                !QFileInfo::exists(arquivo_banco_ + QStringLiteral("-journal"))) {
                solta_sessao(conexao_);
                return;
            }
        }
        // The caller undoes the transaction (desfazer_transacao ends it there).
        try {
            lanca_falha_banco(db.lastError(), conexao_);
        } catch (const ErroServidorSemResposta&) {
            // The commit was sent and its answer never came: the server may have stored it.
            throw ErroServidorSemResposta(
                QStringLiteral("O servidor de banco de dados não respondeu ao confirmar a gravação: a conexão com ele "
                               "foi perdida, e não se sabe se a gravação chegou a ser feita. Confira os dados antes de "
                               "repeti-la. A próxima operação tenta conectar de novo."));
        }
    }
    solta_sessao(conexao_);
}

void Tdm_dados::desfazer_transacao() noexcept
{
    solta_sessao(conexao_);
    if (conexao_perdida(conexao_)) {
        // The server undid the transaction with the lost session; the datasets read their
        // selections again once the connection is opened again.
        Dataset::soltaLeituras(conexao_);
        return;
    }
    Dataset::encerraLeituras(conexao_);
    QSqlDatabase db = QSqlDatabase::database(conexao_, false);
    db.rollback();
    // Rows the datasets read inside the transaction may be gone, and rows it removed back.
    Dataset::releAbertos(conexao_);
}

} // namespace orve
