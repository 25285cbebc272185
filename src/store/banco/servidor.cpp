#include "servidor.h"

#include "dialeto_sql.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSysInfo>

#include <libpq-fe.h>

#include <algorithm>
#include <memory>

namespace orve {

namespace {

const QString prefixo = QStringLiteral("postgresql:");

[[noreturn]] void alias_invalido(const QString& motivo)
{
    throw ErroBanco(QStringLiteral("O alias ORVEDBPX do motor.ini não pode ser lido: %1").arg(motivo));
}

[[noreturn]] void senha_no_alias()
{
    alias_invalido(QStringLiteral("a senha não pode ficar no motor.ini; guarde-a no arquivo de senhas do "
                                  "PostgreSQL (~/.pgpass, permissão 0600) ou no arquivo de serviços"));
}

// The blanks of the client library's reading of connection texts (C's isspace).
bool branco(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Whether a keyword, however written (case, signs and blanks put in it), names a password.
bool palavra_de_senha(const QString& chave)
{
    QString letras;
    for (const QChar c : chave)
        if (c.isLetter())
            letras += c.toLower();
    return letras == u"password" || letras == u"sslpassword";
}

// A value the server-side tools would read as a connection text of its own (pg_dump and
// pg_restore expand a dbname that is one): it could carry any keyword, a password included.
bool texto_de_conexao(const QString& valor)
{
    return valor.contains(QLatin1Char('=')) || valor.startsWith(QLatin1String("postgresql://"))
        || valor.startsWith(QLatin1String("postgres://"));
}

// The keywords the client library knows.
QSet<QString> palavras_conhecidas()
{
    QSet<QString> palavras;
    PQconninfoOption* padrao = PQconndefaults();
    for (PQconninfoOption* o = padrao; o && o->keyword; ++o)
        palavras.insert(QString::fromUtf8(o->keyword));
    if (padrao)
        PQconninfoFree(padrao);
    return palavras;
}

// The client library refused the text: says why, reading it by the library's own rules
// (keyword, blanks, "=", blanks, a value plain or in single quotes with backslash escapes).
[[noreturn]] void explica_recusa(const QString& texto)
{
    struct Palavra {
        QString chave;
        QString problema; // what is wrong with its form; empty when none
    };
    QList<Palavra> palavras;
    qsizetype i = 0;
    const qsizetype n = texto.size();
    while (true) {
        while (i < n && branco(texto[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype inicio = i;
        while (i < n && texto[i] != u'=' && !branco(texto[i]))
            ++i;
        const QString chave = texto.mid(inicio, i - inicio);
        while (i < n && branco(texto[i]))
            ++i;
        if (i >= n || texto[i] != u'=') {
            palavras.append({chave, QStringLiteral("\"%1\" não tem a forma palavra=valor").arg(chave)});
            break;
        }
        ++i;
        while (i < n && branco(texto[i]))
            ++i;
        if (i < n && texto[i] == u'\'') {
            ++i;
            bool fechada = false;
            while (i < n) {
                if (texto[i] == u'\\' && i + 1 < n) {
                    i += 2;
                } else if (texto[i] == u'\'') {
                    fechada = true;
                    ++i;
                    break;
                } else {
                    ++i;
                }
            }
            palavras.append({chave, fechada ? QString() : QStringLiteral("falta fechar as aspas do valor de %1").arg(chave)});
            if (!fechada)
                break;
        } else {
            while (i < n && !branco(texto[i]))
                i += texto[i] == u'\\' && i + 1 < n ? 2 : 1;
            palavras.append({chave, QString()});
        }
    }
    // A password is refused as such wherever it stands, before any other fault is named.
    for (const Palavra& p : palavras)
        if (palavra_de_senha(p.chave))
            senha_no_alias();
    const QSet<QString> conhecidas = palavras_conhecidas();
    for (const Palavra& p : palavras) {
        if (!p.problema.isEmpty())
            alias_invalido(p.problema);
        if (!conhecidas.contains(p.chave))
            alias_invalido(QStringLiteral("a palavra \"%1\" não foi entendida: não é uma palavra de conexão do PostgreSQL "
                                          "(elas são escritas em minúsculas, como host, port, dbname, user, service)")
                               .arg(p.chave));
    }
    alias_invalido(QStringLiteral("o texto depois de \"postgresql:\" não é uma conexão que o PostgreSQL entenda"));
}

// What the client library says when it can't reach the server at all, refuses who is
// connecting, or finds no such database. Its texts are in English unless the server's own
// language was chosen; the connection errors carry no error code to tell them apart.
enum class Falha { Inalcancavel, LoginRecusado, BancoAusente, Outra };

Falha classifica(const QString& texto)
{
    const QString t = texto.toLower();
    if (t.contains(u"password authentication failed") || t.contains(u"no password supplied")
        || t.contains(u"no pg_hba.conf entry") || (t.contains(u"role \"") && t.contains(u"does not exist"))
        || t.contains(u"peer authentication failed") || t.contains(u"authentication failed"))
        return Falha::LoginRecusado;
    if (t.contains(u"database \"") && t.contains(u"does not exist"))
        return Falha::BancoAusente;
    if (t.contains(u"could not connect") || t.contains(u"connection refused") || t.contains(u"no such file or directory")
        || t.contains(u"could not translate host name") || t.contains(u"timeout expired")
        || t.contains(u"network is unreachable") || t.contains(u"no route to host") || t.contains(u"connection to server"))
        return Falha::Inalcancavel;
    return Falha::Outra;
}

// --- connections lost and found again ----------------------------------------------------

struct EstadoConexao {
    bool perdida = false;
    int fixa = 0;               // fixa_sessao calls not yet ended
    QString descricao;          // the server, as messages name it
    // Attempts to connect again that failed in a row, and when the next may be made: a server
    // out of reach holds the window's thread for the connection's timeout at each attempt, and
    // the main window asks the store every second.
    int tentativas_falhas = 0;
    QDeadlineTimer proxima_tentativa;
};

QHash<QString, EstadoConexao>& estados()
{
    static QHash<QString, EstadoConexao> e;
    return e;
}

QString texto_sem_resposta(const QString& descricao)
{
    return QStringLiteral("O servidor de banco de dados%1 não respondeu: a conexão com ele foi perdida. Nada foi "
                          "gravado. A próxima operação tenta conectar de novo; se o servidor continuar sem "
                          "responder, verifique se ele está ligado e acessível.")
        .arg(descricao.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(descricao));
}

// The client library's connection under a Qt Sql connection on the server.
PGconn* conexao_libpq(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver registers the handle under the structure's own name.
    if (!h.isValid() || (qstrcmp(h.typeName(), "pg_conn*") != 0 && qstrcmp(h.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

// The driver's own text of a failure, for the program's warnings (never for a window).
void registra(const QSqlError& erro)
{
    qWarning("servidor de banco de dados: %s", qPrintable(erro.text().trimmed()));
}

LeitoresConexao& leitores()
{
    static LeitoresConexao l;
    return l;
}

// The connection is gone: reads running on it are dropped and it is closed, so that nothing
// made on the old session is used on a new one; the next operation opens it again.
void marca_perdida(const QString& conexao)
{
    estados()[conexao].perdida = true;
    if (leitores().soltam)
        leitores().soltam(conexao);
    QSqlDatabase db = QSqlDatabase::database(conexao, false);
    if (db.isOpen())
        db.close();
}

// Whether a failure on a server connection means the server is no longer there.
bool sem_servidor(const QSqlDatabase& db, const QSqlError& erro)
{

    if (!db.isOpen())
        return true;
    if (PGconn* c = conexao_libpq(db); !c || PQstatus(c) == CONNECTION_BAD)
        return true;
    const QString codigo = erro.nativeErrorCode();
    // connection_exception, admin_shutdown, crash_shutdown, cannot_connect_now
    return codigo.startsWith(QLatin1String("08")) || codigo == u"57P01" || codigo == u"57P02" || codigo == u"57P03";
}

// The server's own first line of an error a function or trigger of the database raised.
QString texto_levantado(const QSqlError& erro)
{
    QString t = erro.databaseText().trimmed();
    t = t.section(QLatin1Char('\n'), 0, 0).trimmed();
    static const QRegularExpression severidade(QStringLiteral("^[A-Z]+:\\s*"));
    t.remove(severidade);
    static const QRegularExpression codigo(QStringLiteral("\\s*\\([0-9A-Z]{5}\\)$"));
    t.remove(codigo);
    return t;
}

// What the server refused, in the user's words, from the error's code (SQLSTATE).
QString motivo_do_servidor(const QSqlError& erro)
{
    const QString c = erro.nativeErrorCode();
    if (c == u"P0001") {
        // Raised by a function or trigger of the database, in the words of whoever wrote it.
        if (const QString t = texto_levantado(erro); !t.isEmpty())
            return t;
    }
    if (c == u"42501")
        return QStringLiteral("o usuário do servidor não tem acesso a essas tabelas");
    if (c == u"23505")
        return QStringLiteral("já existe uma linha com a mesma chave");
    if (c == u"23502")
        return QStringLiteral("falta um valor obrigatório");
    if (c.startsWith(QLatin1String("23")))
        return QStringLiteral("um valor não segue as regras da tabela (tamanho ou conteúdo do campo)");
    if (c.startsWith(QLatin1String("22")))
        return QStringLiteral("um valor não pôde ser gravado (fora do formato ou do tamanho do campo)");
    if (c == u"40001" || c == u"40P01")
        return QStringLiteral("outra estação alterava os mesmos dados ao mesmo tempo; tente de novo");
    if (c == u"55P03" || c == u"57014")
        return QStringLiteral("outra estação está usando essas tabelas; tente de novo em instantes");
    if (c == u"53100")
        return QStringLiteral("o disco do servidor está cheio");
    if (c.startsWith(QLatin1String("53")))
        return QStringLiteral("o servidor está sem recursos (memória, disco ou conexões)");
    if (c.startsWith(QLatin1String("42")))
        return QStringLiteral("as tabelas do banco não são as que este programa espera");
    if (c == u"25P02")
        return QStringLiteral("a operação já tinha sido desfeita por um erro anterior");
    if (c == u"25006")
        return QStringLiteral("o banco de dados do servidor só permite leitura");
    return QStringLiteral("erro interno do servidor");
}

} // namespace

QString ConfiguracaoServidor::valor(const QString& chave) const
{
    for (const auto& [k, v] : parametros)
        if (k == chave)
            return v;
    return {};
}

QString ConfiguracaoServidor::descricao() const
{
    if (!valor(QStringLiteral("service")).isEmpty() && valor(QStringLiteral("dbname")).isEmpty())
        return QStringLiteral("serviço %1").arg(valor(QStringLiteral("service")));
    QStringList partes;
    const QString banco = valor(QStringLiteral("dbname"));
    partes << QStringLiteral("banco %1").arg(banco.isEmpty() ? QStringLiteral("(padrão)") : banco);
    if (const QString usuario = valor(QStringLiteral("user")); !usuario.isEmpty())
        partes << QStringLiteral("usuário %1").arg(usuario);
    QString onde = valor(QStringLiteral("host"));
    if (onde.isEmpty())
        onde = valor(QStringLiteral("hostaddr"));
    if (!onde.isEmpty()) {
        if (const QString porta = valor(QStringLiteral("port")); !porta.isEmpty())
            onde += QLatin1Char(':') + porta;
        partes << QStringLiteral("em %1").arg(onde);
    }
    return partes.join(QStringLiteral(", "));
}

QString ConfiguracaoServidor::conninfo() const
{
    // Every value in single quotes: the Qt driver turns each semicolon of its options into a
    // blank, and a value never holds one (le_alias_servidor refuses it), so no blank made
    // there can stand outside quotes and start a keyword of its own.
    QStringList partes;
    for (const auto& [k, v] : parametros) {
        QString valor_citado = v;
        valor_citado.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        partes << k + QStringLiteral("='") + valor_citado + QLatin1Char('\'');
    }
    return partes.join(QLatin1Char(' '));
}

std::optional<ConfiguracaoServidor> le_alias_servidor(const QString& alias)
{
    const QString texto = alias.trimmed();
    if (!texto.startsWith(prefixo, Qt::CaseInsensitive))
        return std::nullopt;
    const QString resto = texto.mid(prefixo.size());
    const QString inicio = resto.trimmed().toLower();
    if (inicio.startsWith(QLatin1String("//")) || inicio.startsWith(QLatin1String("postgresql://"))
        || inicio.startsWith(QLatin1String("postgres://")))
        alias_invalido(QStringLiteral("escreva o servidor na forma palavra=valor (host=… dbname=… user=…), "
                                      "não como endereço postgresql://"));
    if (resto.trimmed().isEmpty())
        alias_invalido(QStringLiteral("depois de \"postgresql:\" faltam o servidor e o banco (por exemplo "
                                      "service=orve ou host=… dbname=… user=…)"));

    // The client library reads the text: what it did not take is refused, and only what it
    // read is handed on, to the Qt driver and to pg_dump alike.
    char* erro = nullptr;
    const QByteArray utf8 = resto.toUtf8();
    const std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> opcoes(PQconninfoParse(utf8.constData(), &erro),
                                                                               PQconninfoFree);
    if (erro)
        PQfreemem(erro);
    if (!opcoes)
        explica_recusa(resto);

    ConfiguracaoServidor servidor;
    for (const PQconninfoOption* o = opcoes.get(); o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString chave = QString::fromUtf8(o->keyword);
        const QString valor = QString::fromUtf8(o->val);
        if (palavra_de_senha(chave))
            senha_no_alias();
        if (chave == u"dbname" && texto_de_conexao(valor))
            alias_invalido(QStringLiteral("o valor de dbname deve ser só o nome do banco, não outra conexão"));
        // The driver hands the keywords to the client library with semicolons turned into blanks.
        if (valor.contains(QLatin1Char(';')))
            alias_invalido(QStringLiteral("o valor de %1 não pode conter ponto e vírgula").arg(chave));
        servidor.parametros.append({chave, valor});
    }
    if (servidor.parametros.isEmpty())
        alias_invalido(QStringLiteral("depois de \"postgresql:\" faltam o servidor e o banco (por exemplo "
                                      "service=orve ou host=… dbname=… user=…)"));
    return servidor;
}

QString nome_estacao()
{
    const QString nome = QSysInfo::machineHostName().trimmed();
    return nome.isEmpty() ? QStringLiteral("(sem nome)") : nome;
}

bool conexao_no_servidor(const QString& nome_conexao)
{
    const QSqlDatabase db = QSqlDatabase::database(nome_conexao, false);
    return db.isValid() && db.driverName() == QLatin1String("QPSQL");
}

void abre_conexao_servidor(const ConfiguracaoServidor& servidor, const QString& nome_conexao)
{
    QString erro;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome_conexao);
        if (!db.isValid()) {
            erro = QStringLiteral("o programa não tem o acesso ao PostgreSQL instalado (driver QPSQL)");
        } else {
            // The driver builds its connection text from these options alone (no host, user
            // or database set on it): exactly the keywords the client library read.
            QString opcoes = servidor.conninfo();
            // A server that does not answer must not hold the start-up for minutes.
            if (servidor.valor(QStringLiteral("connect_timeout")).isEmpty())
                opcoes += QStringLiteral(" connect_timeout='10'");
            // The server shows each connection with the desk it comes from: a desk told that
            // a close is running elsewhere learns at which computer.
            if (servidor.valor(QStringLiteral("application_name")).isEmpty()) {
                ConfiguracaoServidor nome;
                nome.parametros.append(
                    {QStringLiteral("application_name"), nome_estacao().left(60).remove(QLatin1Char(';'))});
                opcoes += QLatin1Char(' ') + nome.conninfo();
            }
            db.setConnectOptions(opcoes);
            // Money is NUMERIC on the server: read as its decimal text, never through a
            // binary floating-point value of the driver's.
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (db.open()) {
                EstadoConexao& estado = estados()[nome_conexao];
                estado = EstadoConexao{};
                estado.descricao = servidor.descricao();
                return;
            }
            erro = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(nome_conexao);
    qWarning("servidor de banco de dados: %s", qPrintable(erro.trimmed()));
    const QString alvo = servidor.descricao();
    QString texto;
    switch (classifica(erro)) {
    case Falha::Inalcancavel:
        texto = QStringLiteral("O servidor de banco de dados (%1) não pôde ser alcançado. Verifique se ele está "
                               "ligado e acessível a partir deste computador.")
                    .arg(alvo);
        break;
    case Falha::LoginRecusado:
        texto = QStringLiteral("O servidor de banco de dados (%1) recusou o acesso. Verifique o usuário e a senha "
                               "guardada no arquivo de senhas do PostgreSQL (~/.pgpass).")
                    .arg(alvo);
        break;
    case Falha::BancoAusente:
        texto = QStringLiteral("O banco de dados pedido não existe no servidor (%1). Peça ao responsável pelo "
                               "servidor que o crie.")
                    .arg(alvo);
        break;
    case Falha::Outra:
        texto = QStringLiteral("Não foi possível conectar ao servidor de banco de dados (%1). Verifique o alias "
                               "ORVEDBPX do motor.ini e se o servidor está ligado e acessível.")
                    .arg(alvo);
        break;
    }
    throw ErroBanco(texto);
}

void ajusta_sessao_servidor(const QString& nome_conexao)
{
    QSqlQuery q(QSqlDatabase::database(nome_conexao, false));
    // The desk shows dates and reads texts as the program writes them, whatever the server's
    // own settings.
    for (const QString& sql : {QStringLiteral("SET client_encoding = 'UTF8'"), QStringLiteral("SET DateStyle = 'ISO, YMD'")})
        if (!q.exec(sql))
            lanca_falha_banco(q.lastError(), nome_conexao);
}

void lanca_falha_banco(const QSqlError& erro, const QString& conexao)
{
    QSqlDatabase db = QSqlDatabase::database(conexao, false);
    if (motor_do_banco(db) != Motor::PostgreSQL) {
        if (erro_de_chave_duplicada(erro.nativeErrorCode()))
            throw ErroChaveDuplicada(erro.text());
        throw ErroBanco(erro.text());
    }
    registra(erro);
    const QString descricao = estados().value(conexao).descricao;
    if (estados().value(conexao).perdida || sem_servidor(db, erro)) {
        marca_perdida(conexao);
        throw ErroServidorSemResposta(texto_sem_resposta(descricao));
    }
    const QString texto = QStringLiteral("O servidor de banco de dados recusou a operação: %1 (código %2).")
                              .arg(motivo_do_servidor(erro), erro.nativeErrorCode().isEmpty()
                                                                 ? QStringLiteral("desconhecido")
                                                                 : erro.nativeErrorCode());
    if (erro_de_chave_duplicada(erro.nativeErrorCode()))
        throw ErroChaveDuplicada(texto);
    throw ErroBanco(texto);
}

QString motivo_falha_servidor(const QSqlError& erro, const QString& conexao)
{
    registra(erro);
    if (estados().value(conexao).perdida || sem_servidor(QSqlDatabase::database(conexao, false), erro)) {
        marca_perdida(conexao);
        return QStringLiteral("o servidor não respondeu (a conexão com ele foi perdida)");
    }
    return QStringLiteral("o servidor recusou a operação: %1 (código %2)")
        .arg(motivo_do_servidor(erro),
             erro.nativeErrorCode().isEmpty() ? QStringLiteral("desconhecido") : erro.nativeErrorCode());
}

bool conexao_perdida(const QString& conexao)
{
    return estados().value(conexao).perdida;
}

void fixa_sessao(const QString& conexao)
{
    ++estados()[conexao].fixa;
}

void solta_sessao(const QString& conexao)
{
    auto it = estados().find(conexao);
    if (it != estados().end() && it->fixa > 0)
        --it->fixa;
}

void prepara_conexao(const QString& conexao)
{
    const auto it = estados().find(conexao);
    if (it == estados().end() || !it->perdida)
        return;
    const QString descricao = it->descricao;
    QSqlDatabase db = QSqlDatabase::database(conexao, false);
    if (motor_do_banco(db) != Motor::PostgreSQL) {
        estados().erase(it); // the name now stands for another connection
        return;
    }
    // A transaction or a lock of the lost session can't be carried over to a new one: what
    // runs under it fails as the lost connection does, until it ends.
    if (it->fixa > 0 || !it->proxima_tentativa.hasExpired())
        throw ErroServidorSemResposta(texto_sem_resposta(descricao));
    if (db.isOpen())
        db.close();
    if (!db.open()) {
        qWarning("servidor de banco de dados: %s", qPrintable(db.lastError().text().trimmed()));
        db.close();
        // The next attempt after 5 s, then 10, 20, at most 30 s.
        EstadoConexao& e = estados()[conexao];
        e.tentativas_falhas = std::min(e.tentativas_falhas + 1, 4);
        e.proxima_tentativa.setRemainingTime(std::min(30000, 5000 << (e.tentativas_falhas - 1)));
        throw ErroServidorSemResposta(texto_sem_resposta(descricao));
    }
    {
        EstadoConexao& e = estados()[conexao];
        e.perdida = false;
        e.tentativas_falhas = 0;
        e.proxima_tentativa = QDeadlineTimer();
    }
    try {
        ajusta_sessao_servidor(conexao);
    } catch (const ErroBanco&) {
        marca_perdida(conexao);
        throw ErroServidorSemResposta(texto_sem_resposta(descricao));
    }
    // What the datasets showed may be gone (a save the server undid with the lost session) or
    // changed at other desks meanwhile.
    if (leitores().releem)
        leitores().releem(conexao);
}

void define_leitores_conexao(const LeitoresConexao& l)
{
    leitores() = l;
}

} // namespace orve
