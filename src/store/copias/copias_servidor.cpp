#include "copias_servidor.h"

#include "caminho_nativo.h"
#include "causa_sqlite.h"
#include "dataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QVersionNumber>

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

namespace orve {

namespace {

// What a run of a tool gave.
struct Resultado {
    bool iniciou = false;
    int codigo = -1;
    QString erros; // its standard error, trimmed
};

QProcessEnvironment ambiente()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A server that does not answer must not hold the desk for minutes.
    if (env.value(QStringLiteral("PGCONNECT_TIMEOUT")).isEmpty())
        env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("10"));
    // A lock held elsewhere (another desk in the middle of a change) makes the tool fail after
    // a minute rather than wait for ever.
    const QString opcoes = env.value(QStringLiteral("PGOPTIONS"));
    env.insert(QStringLiteral("PGOPTIONS"), (opcoes + QStringLiteral(" -c lock_timeout=60000")).trimmed());
    // The tools' messages in English: the cause is told from them, and they go as detail.
    env.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    env.remove(QStringLiteral("LANGUAGE"));
    return env;
}

// Runs `programa` with `argumentos` (no shell), no input; `linha` gets each line of its
// standard output as it comes, when given (else the output is dropped).
Resultado roda(const QString& programa, const QStringList& argumentos,
               const std::function<void(const QByteArray&)>& linha = {})
{
    QProcess p;
    p.setProcessEnvironment(ambiente());
    p.setStandardInputFile(QProcess::nullDevice());
    if (!linha)
        p.setStandardOutputFile(QProcess::nullDevice());
    p.start(programa, argumentos, QIODevice::ReadOnly);
    Resultado r;
    if (!p.waitForStarted(-1)) {
        r.erros = p.errorString();
        return r;
    }
    r.iniciou = true;
    const auto consome = [&] {
        while (p.canReadLine())
            linha(p.readLine());
    };
    if (linha) {
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            consome();
        }
        consome();
        if (p.bytesAvailable() > 0)
            linha(p.readAll());
    } else {
        p.waitForFinished(-1);
    }
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.erros = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

// The cause of a failure, in the user's words, from what the tool said.
QString causa(const Resultado& r, const QString& programa)
{
    const QString t = r.erros.toLower();
    if (!r.iniciou)
        return QStringLiteral("o programa %1 não pôde ser iniciado").arg(programa);
    if (t.contains(u"no space left on device") || t.contains(u"disk quota exceeded"))
        return QStringLiteral("o disco está cheio");
    if (t.contains(u"could not open output file") || t.contains(u"could not write to output file"))
        return QStringLiteral("não foi possível gravar o arquivo da cópia");
    if (t.contains(u"lock timeout") || t.contains(u"could not obtain lock"))
        return QStringLiteral("outro computador está alterando o banco de dados; tente de novo em instantes");
    if (t.contains(u"permission denied for") || t.contains(u"must be owner of"))
        return QStringLiteral("o usuário do servidor não tem permissão sobre todas as tabelas do banco");
    if (t.contains(u"password authentication failed") || t.contains(u"no password supplied")
        || t.contains(u"no pg_hba.conf entry") || t.contains(u"authentication failed")
        || (t.contains(u"role \"") && t.contains(u"does not exist")))
        return QStringLiteral("o servidor recusou o acesso");
    if (t.contains(u"database \"") && t.contains(u"does not exist"))
        return QStringLiteral("o banco de dados não existe no servidor");
    if (t.contains(u"could not connect") || t.contains(u"connection to server") || t.contains(u"timeout expired")
        || t.contains(u"could not translate host name") || t.contains(u"no route to host")
        || t.contains(u"network is unreachable"))
        return QStringLiteral("o servidor não pôde ser alcançado");
    return QStringLiteral("o programa %1 terminou com erro").arg(programa);
}

// The tool's own words are English: they go to the program's warnings, never to a window
// (the cause above says in the user's words what went wrong).
QString detalhe(const Resultado& r)
{
    if (!r.erros.isEmpty())
        qWarning("%s", qPrintable(r.erros));
    return {};
}

QString falta_programa(const QString& programa)
{
    return QStringLiteral("o programa %1 não foi encontrado; instale as ferramentas do PostgreSQL (pacote "
                          "postgresql-client)")
        .arg(programa);
}

// A Qt Sql connection of its own on the server, removed when it goes.
class ConexaoPropria {
public:
    ConexaoPropria(const ConfiguracaoServidor& servidor, const QString& prefixo_erro)
        : nome_(QStringLiteral("orve_copia_%1").arg(++contador_))
    {
        try {
            abre_conexao_servidor(servidor, nome_);
        } catch (const ErroBanco& e) {
            throw ErroCopia(prefixo_erro + QStringLiteral(". ") + e.mensagem());
        }
    }
    ~ConexaoPropria() { QSqlDatabase::removeDatabase(nome_); }
    QSqlDatabase db() const { return QSqlDatabase::database(nome_, false); }

private:
    static inline int contador_ = 0;
    QString nome_;
};

// Runs `sql` with `valores`; throws ErroCopia (`prefixo_erro`, the server's words as detail).
QSqlQuery consulta(const QSqlDatabase& db, const QString& sql, const QVariantList& valores, const QString& prefixo_erro)
{
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = true;
    if (valores.isEmpty()) {
        // Not every statement can be prepared by the server (SET, TRUNCATE).
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant& v : valores)
            q.addBindValue(v);
        ok = ok && q.exec();
    }
    if (!ok)
        throw ErroCopia(prefixo_erro + QStringLiteral(": %1.").arg(motivo_falha_servidor(q.lastError(), db.connectionName())));
    return q;
}

QString identificador(const QString& nome)
{
    return QLatin1Char('"') + QString(nome).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The tables of the connection's schema, and the columns of each in order.
std::map<QString, QStringList> tabelas_do_servidor(const QSqlDatabase& db, const QString& erro)
{
    std::map<QString, QStringList> tabelas;
    QSqlQuery q = consulta(db,
                           QStringLiteral("SELECT c.table_name, c.column_name FROM information_schema.columns c "
                                          "JOIN information_schema.tables t ON t.table_schema = c.table_schema "
                                          "AND t.table_name = c.table_name WHERE c.table_schema = current_schema() "
                                          "AND t.table_type = 'BASE TABLE' ORDER BY c.table_name, c.ordinal_position"),
                           {}, erro);
    while (q.next())
        tabelas[q.value(0).toString()] << q.value(1).toString();
    return tabelas;
}

// The copy made without pg_dump: every table of the database's schema read in one
// REPEATABLE READ transaction (one snapshot, as pg_dump's) on a connection of its own, into an
// SQLite file: each value as the server's own text of it (money to the cent, dates as
// yyyy-MM-dd) in a column declared TEXT, which the file keeps as it is.
QString exporta_copia(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                      const RelogioCopias& relogio, const QString& erro)
{
    ConexaoPropria conexao(servidor, erro);
    QSqlDatabase db = conexao.db();
    if (!db.transaction())
        throw ErroCopia(erro + QStringLiteral(": %1.").arg(motivo_falha_servidor(db.lastError(), db.connectionName())));
    consulta(db, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"), {}, erro);
    const std::map<QString, QStringList> tabelas = tabelas_do_servidor(db, erro);

    const QString final = nome_nova_copia(pasta_banco, etapa, relogio, false);
    const QString temporario = arquivo_parcial(final);
    sqlite3* destino = nullptr;
    const auto falha_local = [&](const QString& causa) {
        throw ErroCopia(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.").arg(nativo(final), causa));
    };
    const auto sqlite_ok = [&](int rc) {
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            falha_local(causa_sqlite(destino, rc));
    };
    try {
        sqlite_ok(sqlite3_open_v2(QFile::encodeName(temporario).constData(), &destino,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr));
        // The copy is synced once, whole, when it is done; until it has its name it is no copy.
        sqlite_ok(sqlite3_exec(destino, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN", nullptr, nullptr, nullptr));
        sqlite_ok(sqlite3_exec(destino, QStringLiteral("PRAGMA application_id = %1").arg(marca_copia_servidor).toUtf8().constData(),
                               nullptr, nullptr, nullptr));
        for (const auto& [tabela, colunas] : tabelas) {
            QStringList nomes, textos, marcas;
            for (const QString& c : colunas) {
                nomes << identificador(c) + QStringLiteral(" TEXT");
                textos << identificador(c) + QStringLiteral("::text");
                marcas << QStringLiteral("?");
            }
            sqlite_ok(sqlite3_exec(destino,
                                   QStringLiteral("CREATE TABLE %1 (%2)").arg(identificador(tabela), nomes.join(u", ")).toUtf8().constData(),
                                   nullptr, nullptr, nullptr));
            sqlite3_stmt* st = nullptr;
            sqlite_ok(sqlite3_prepare_v2(
                destino,
                QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(identificador(tabela), marcas.join(u", ")).toUtf8().constData(),
                -1, &st, nullptr));
            const auto finaliza = qScopeGuard([&] { sqlite3_finalize(st); });
            QSqlQuery q = consulta(db, QStringLiteral("SELECT %1 FROM %2").arg(textos.join(u", "), identificador(tabela)), {},
                                   erro);
            while (q.next()) {
                for (int i = 0; i < colunas.size(); ++i) {
                    const QVariant v = q.value(i);
                    if (v.isNull()) {
                        sqlite3_bind_null(st, i + 1);
                    } else {
                        const QByteArray t = v.toString().toUtf8();
                        sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
                    }
                }
                sqlite_ok(sqlite3_step(st));
                sqlite_ok(sqlite3_reset(st));
            }
        }
        sqlite_ok(sqlite3_exec(destino, "COMMIT", nullptr, nullptr, nullptr));
        const int rc = sqlite3_close_v2(destino);
        destino = nullptr;
        sqlite_ok(rc);
    } catch (...) {
        if (destino)
            sqlite3_close_v2(destino);
        QFile::remove(temporario);
        db.rollback();
        throw;
    }
    db.rollback(); // it only read
    conclui_copia(final);
    return final;
}

// Puts the rows of the copy made without pg_dump back on the server, in one transaction on a
// connection of its own: the tables the copy holds are emptied together and filled again
// (parents before the tables that refer to them), each value read by the server from its
// own text, and each key's sequence set past the keys restored.
void restaura_exportacao(const ConfiguracaoServidor& servidor, const QString& copia)
{
    const QString erro = QStringLiteral("Não foi possível restaurar a cópia \"%1\" no servidor (%2)")
                             .arg(nativo(copia), servidor.descricao());
    sqlite3* origem = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(copia).constData(), &origem, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr)
        != SQLITE_OK) {
        sqlite3_close_v2(origem);
        throw ErroCopia(erro + QStringLiteral(": a cópia não pode ser aberta."));
    }
    const auto fecha = qScopeGuard([&] { sqlite3_close_v2(origem); });
    const auto le_sqlite = [&](const QString& sql, const std::function<void(sqlite3_stmt*)>& linha) {
        sqlite3_stmt* st = nullptr;
        const auto finaliza = qScopeGuard([&] { sqlite3_finalize(st); });
        int rc = sqlite3_prepare_v2(origem, sql.toUtf8().constData(), -1, &st, nullptr);
        while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            linha(st);
            rc = SQLITE_OK;
        }
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            throw ErroCopia(erro + QStringLiteral(": a cópia não pode ser lida (%1).").arg(causa_sqlite(origem, rc)));
    };
    const auto texto = [](sqlite3_stmt* st, int i) -> QVariant {
        if (sqlite3_column_type(st, i) == SQLITE_NULL)
            return QVariant(QMetaType::fromType<QString>());
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };

    ConexaoPropria conexao(servidor, erro);
    QSqlDatabase db = conexao.db();
    const std::map<QString, QStringList> no_servidor = tabelas_do_servidor(db, erro);
    // The copy's tables, by the server's names (matched without regard to case).
    std::map<QString, QStringList> tabelas;
    QStringList nomes_copia;
    le_sqlite(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              [&](sqlite3_stmt* st) { nomes_copia << texto(st, 0).toString(); });
    for (const QString& nome : nomes_copia) {
        auto no = std::find_if(no_servidor.begin(), no_servidor.end(),
                               [&](const auto& t) { return t.first.compare(nome, Qt::CaseInsensitive) == 0; });
        if (no == no_servidor.end())
            throw ErroCopia(erro + QStringLiteral(": a tabela %1 da cópia não existe no banco do servidor.").arg(nome));
        QStringList colunas;
        le_sqlite(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(QString(nome).replace(QLatin1Char('\''), QStringLiteral("''"))),
                  [&](sqlite3_stmt* st) { colunas << texto(st, 0).toString(); });
        for (const QString& c : colunas)
            if (!no->second.contains(c))
                throw ErroCopia(erro + QStringLiteral(": a coluna %1 da tabela %2 da cópia não existe no banco do servidor.")
                                           .arg(c, no->first));
        tabelas[no->first] = colunas;
    }
    if (tabelas.empty())
        throw ErroCopia(erro + QStringLiteral(": a cópia não tem tabelas."));

    // Parents first: a table comes after every table of the copy it refers to.
    std::map<QString, QStringList> pais;
    {
        QSqlQuery q = consulta(db,
                               QStringLiteral("SELECT f.relname, p.relname FROM pg_constraint k "
                                              "JOIN pg_class f ON f.oid = k.conrelid JOIN pg_class p ON p.oid = k.confrelid "
                                              "WHERE k.contype = 'f' AND f.relnamespace = current_schema()::regnamespace"),
                               {}, erro);
        while (q.next())
            pais[q.value(0).toString()] << q.value(1).toString();
    }
    QStringList ordem;
    std::function<void(const QString&, int)> poe = [&](const QString& t, int fundo) {
        if (ordem.contains(t) || fundo > 64)
            return;
        for (const QString& p : pais[t])
            if (p != t && tabelas.count(p))
                poe(p, fundo + 1);
        if (!ordem.contains(t))
            ordem << t;
    };
    for (const auto& t : tabelas)
        poe(t.first, 0);

    // Lives past the rollback below: its statement can only be freed once the failed
    // transaction has ended.
    std::optional<QSqlQuery> insercao;
    if (!db.transaction())
        throw ErroCopia(erro + QStringLiteral(": %1.").arg(motivo_falha_servidor(db.lastError(), db.connectionName())));
    try {
        consulta(db, QStringLiteral("SET LOCAL lock_timeout = '60s'"), {}, erro);
        QStringList todas;
        for (const QString& t : ordem)
            todas << identificador(t);
        consulta(db, QStringLiteral("TRUNCATE %1").arg(todas.join(u", ")), {}, erro);
        for (const QString& t : ordem) {
            const QStringList& colunas = tabelas[t];
            QStringList nomes, marcas, da_copia;
            for (const QString& c : colunas) {
                nomes << identificador(c);
                marcas << QStringLiteral("?");
                da_copia << identificador(c);
            }
            insercao.emplace(db);
            QSqlQuery& q = *insercao;
            q.prepare(QStringLiteral("INSERT INTO %1 (%2) OVERRIDING SYSTEM VALUE VALUES (%3)")
                          .arg(identificador(t), nomes.join(u", "), marcas.join(u", ")));
            le_sqlite(QStringLiteral("SELECT %1 FROM %2").arg(da_copia.join(u", "), identificador(t)), [&](sqlite3_stmt* st) {
                for (int i = 0; i < colunas.size(); ++i)
                    q.bindValue(i, texto(st, i));
                if (!q.exec())
                    throw ErroCopia(erro + QStringLiteral(": o servidor recusou uma linha da tabela %1 (%2).")
                                               .arg(t, motivo_falha_servidor(q.lastError(), db.connectionName())));
            });
            for (const QString& c : colunas) {
                QSqlQuery s = consulta(db, QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"),
                                       {identificador(t), c}, erro);
                if (s.next() && !s.value(0).isNull())
                    consulta(db,
                             QStringLiteral("SELECT setval(?, COALESCE(max(%1)::bigint, 1), max(%1) IS NOT NULL) FROM %2")
                                 .arg(identificador(c), identificador(t)),
                             {s.value(0).toString()}, erro);
            }
        }
        if (!db.commit())
            throw ErroCopia(erro + QStringLiteral(": %1.").arg(motivo_falha_servidor(db.lastError(), db.connectionName())));
    } catch (...) {
        db.rollback();
        throw;
    }
}

QString erro_copia(const ConfiguracaoServidor& servidor)
{
    return QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados do servidor (%1)")
        .arg(servidor.descricao());
}

// The copy, without the pruning.
QString grava_copia(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                    const RelogioCopias& relogio, const QString& pasta_programas)
{
    CopiaServidorEmCurso copia(servidor, pasta_banco, etapa, relogio, pasta_programas);
    return copia.espera();
}

// The table a line "COPY schema.table (columns) FROM stdin;" of pg_restore's output fills, in
// capitals, without schema and quotes.
QByteArray tabela_do_copy(const QByteArray& linha)
{
    QByteArray nome = linha.mid(5);
    const qsizetype fim = nome.indexOf(" (");
    nome = nome.left(fim >= 0 ? fim : nome.indexOf(' '));
    const qsizetype ponto = nome.lastIndexOf('.');
    if (ponto >= 0 && nome.count('"') % 2 == 0 && nome.mid(ponto + 1).count('"') % 2 == 0)
        nome = nome.mid(ponto + 1);
    return nome.replace('"', "").toUpper();
}

} // namespace

bool exportacao_do_servidor(const QString& arquivo)
{
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray cabecalho = f.read(100);
    if (cabecalho.size() < 100 || !cabecalho.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return false;
    const auto* h = reinterpret_cast<const unsigned char*>(cabecalho.constData()) + 68;
    return ((quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3]) == marca_copia_servidor;
}

QString programa_postgres(const QString& nome, const QString& pasta_programas)
{
    if (!pasta_programas.isEmpty()) {
        const QFileInfo f(QDir(pasta_programas).filePath(nome));
        return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
    }
    const QString no_path = QStandardPaths::findExecutable(nome);
    if (!no_path.isEmpty() && !QFileInfo(no_path).canonicalFilePath().endsWith(QLatin1String("/pg_wrapper")))
        return no_path;
    QString melhor;
    QVersionNumber versao_melhor;
    const QDir raiz(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& versao : raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber v = QVersionNumber::fromString(versao);
        const QFileInfo f(raiz.filePath(versao + QStringLiteral("/bin/") + nome));
        if (!v.isNull() && f.isFile() && f.isExecutable() && (melhor.isEmpty() || v > versao_melhor)) {
            melhor = f.absoluteFilePath();
            versao_melhor = v;
        }
    }
    return melhor.isEmpty() ? no_path : melhor;
}

CopiaServidorEmCurso::CopiaServidorEmCurso(const ConfiguracaoServidor& servidor, const QString& pasta_banco,
                                           EtapaCopia etapa, const RelogioCopias& relogio,
                                           const QString& pasta_programas)
    : erro_(erro_copia(servidor))
{
    const QString pg_dump = programa_postgres(QStringLiteral("pg_dump"), pasta_programas);
    if (pg_dump.isEmpty()) {
        final_ = exporta_copia(servidor, pasta_banco, etapa, relogio, erro_);
        pronta_ = true;
        return;
    }
    final_ = nome_nova_copia(pasta_banco, etapa, relogio, true);
    processo_ = std::make_unique<QProcess>();
    processo_->setProcessEnvironment(ambiente());
    processo_->setStandardInputFile(QProcess::nullDevice());
    processo_->setStandardOutputFile(QProcess::nullDevice());
    // The copy is put on the medium by conclui_copia, once whole: pg_dump's own sync of it
    // would only be done twice. The fastest compression (the notes' text still shrinks about
    // fivefold), and none of the kinds of object the program never makes, whose catalogues
    // pg_dump would otherwise read through at every copy.
    processo_->start(pg_dump,
                     {QStringLiteral("--format=custom"), QStringLiteral("--compress=1"), QStringLiteral("--no-password"),
                      QStringLiteral("--no-sync"), QStringLiteral("--no-comments"), QStringLiteral("--no-security-labels"),
                      QStringLiteral("--no-publications"), QStringLiteral("--no-subscriptions"),
                      QStringLiteral("--lock-wait-timeout=60000"), QStringLiteral("--file=") + arquivo_parcial(final_),
                      QStringLiteral("--dbname=") + servidor.conninfo()},
                     QIODevice::ReadOnly);
    if (!processo_->waitForStarted(-1)) {
        Resultado r;
        r.erros = processo_->errorString();
        processo_.reset();
        throw ErroCopia(erro_ + QStringLiteral(" em \"%1\": %2.").arg(nativo(final_), causa(r, QStringLiteral("pg_dump")))
                        + detalhe(r));
    }
}

CopiaServidorEmCurso::~CopiaServidorEmCurso()
{
    if (!processo_)
        return;
    // Given up: pg_dump stopped, and what it wrote is no copy.
    if (processo_->state() != QProcess::NotRunning) {
        processo_->kill();
        processo_->waitForFinished(-1);
    }
    QFile::remove(arquivo_parcial(final_));
}

std::optional<QString> CopiaServidorEmCurso::falha()
{
    if (pronta_ || !processo_)
        return falha_;
    if (processo_->state() != QProcess::NotRunning && !processo_->waitForFinished(0))
        return std::nullopt;
    termina();
    return falha_;
}

QString CopiaServidorEmCurso::espera()
{
    if (processo_) {
        processo_->waitForFinished(-1);
        termina();
    }
    if (falha_)
        throw ErroCopia(*falha_);
    pronta_ = true;
    return final_;
}

void CopiaServidorEmCurso::termina()
{
    Resultado r;
    r.iniciou = true;
    r.codigo = processo_->exitStatus() == QProcess::NormalExit ? processo_->exitCode() : -1;
    r.erros = QString::fromLocal8Bit(processo_->readAllStandardError()).trimmed();
    processo_.reset();
    const QString temporario = arquivo_parcial(final_);
    if (r.codigo != 0 || QFileInfo(temporario).size() == 0) {
        QFile::remove(temporario);
        falha_ = erro_ + QStringLiteral(" em \"%1\": %2.").arg(nativo(final_), causa(r, QStringLiteral("pg_dump")))
                 + detalhe(r);
        return;
    }
    try {
        conclui_copia(final_);
    } catch (const ErroCopia& e) {
        falha_ = e.mensagem();
    }
}

QString faz_copia_servidor(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                           const RelogioCopias& relogio, const QString& pasta_programas)
{
    const QString final = grava_copia(servidor, pasta_banco, etapa, relogio, pasta_programas);
    poda_copias(pasta_banco);
    return final;
}

void le_detalhes_copia_servidor(Copia& copia)
{
    copia.lida = true;
    copia.danificada = false;
    copia.problema.clear();
    copia.notas = copia.unidades = -1;
    const QString pg_restore = programa_postgres(QStringLiteral("pg_restore"));
    if (pg_restore.isEmpty()) {
        copia.danificada = true;
        copia.problema = QStringLiteral("não pode ser lida: ") + falta_programa(QStringLiteral("pg_restore"));
        return;
    }
    // The rows as pg_restore writes them out: each table's rows between its COPY line and
    // "\.", one line a row. Reading them all through is what finds a damaged copy.
    int notas = 0;
    int unidades = 0;
    int outras = 0;
    int* contando = nullptr;
    const Resultado r = roda(pg_restore, {QStringLiteral("--data-only"), QStringLiteral("--file=-"), copia.arquivo},
                             [&](const QByteArray& linha) {
                                 if (contando) {
                                     if (linha == "\\.\n" || linha == "\\.")
                                         contando = nullptr;
                                     else
                                         ++*contando;
                                 } else if (linha.startsWith("COPY ")) {
                                     const QByteArray tabela = tabela_do_copy(linha);
                                     contando = tabela == "MOVIMENTO" ? &notas : tabela == "CADASTRO" ? &unidades : &outras;
                                 }
                             });
    if (r.codigo != 0) {
        copia.danificada = true;
        detalhe(r);
        const QString motivo = QStringLiteral("o pg_restore não conseguiu lê-la até o fim");
        copia.problema = r.iniciou ? QStringLiteral("está danificada (%1)").arg(motivo)
                                   : QStringLiteral("não pode ser lida (%1)").arg(causa(r, QStringLiteral("pg_restore")));
        return;
    }
    copia.notas = notas;
    copia.unidades = unidades;
}

void restaura_copia_servidor(const ConfiguracaoServidor& servidor, const QString& pasta_banco, const QString& copia,
                             const RelogioCopias& relogio)
{
    if (copia_do_servidor(copia)) {
        Copia c;
        c.arquivo = copia;
        le_detalhes_copia_servidor(c);
        if (c.danificada)
            throw ErroCopia(QStringLiteral("A cópia \"%1\" %2 e não pode ser restaurada.").arg(nativo(copia), c.problema));
    } else {
        // A copy made without pg_dump: an SQLite file of the server's tables.
        const Diagnostico d = diagnostica_banco(copia, true, 0);
        if (d.estado == EstadoBanco::Ausente || d.estado == EstadoBanco::Vazio || d.estado == EstadoBanco::NaoEBanco
            || d.estado == EstadoBanco::Danificado)
            throw ErroCopia(QStringLiteral("A cópia \"%1\" %2 e não pode ser restaurada.").arg(nativo(copia), descreve_diagnostico(d)));
        if (!exportacao_do_servidor(copia))
            throw ErroCopia(QStringLiteral("A cópia \"%1\" é do banco de dados deste computador, não do servidor, e não "
                                           "pode ser restaurada no servidor (%2).")
                                .arg(nativo(copia), servidor.descricao()));
    }

    // The copy of the current database is pruned only once the restore is done: the pruning
    // could otherwise remove the very copy being restored.
    grava_copia(servidor, pasta_banco, EtapaCopia::Restauracao, relogio, {});

    if (!copia_do_servidor(copia)) {
        restaura_exportacao(servidor, copia);
        poda_copias(pasta_banco);
        return;
    }
    const QString pg_restore = programa_postgres(QStringLiteral("pg_restore"));
    // One transaction of the server: every object of the copy dropped and made again, or,
    // at the first error, nothing.
    const Resultado r = roda(pg_restore, {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                          QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                          QStringLiteral("--no-owner"), QStringLiteral("--no-password"),
                                          QStringLiteral("--dbname=") + servidor.conninfo(), copia});
    if (r.codigo != 0)
        throw ErroCopia(QStringLiteral("Não foi possível restaurar a cópia \"%1\" no servidor (%2): %3.")
                            .arg(nativo(copia), servidor.descricao(), causa(r, QStringLiteral("pg_restore")))
                        + detalhe(r));
    poda_copias(pasta_banco);
}

} // namespace orve
