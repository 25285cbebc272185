/*
 * Turns the text of a "postgresql:" alias into connection keywords and opens a Qt Sql connection
 * with them. le_alias_servidor() splits the text into parametros, with lower-case names and
 * unquoted values; conninfo() quotes them again for the driver, and descricao() picks out what a
 * message may show. abre_conexao_servidor() adds a time limit and the desk's name where the alias
 * gives none; on failure it removes the connection and chooses the message by what classifica()
 * finds in the error text. An opened connection stays in Qt's registry under the caller's name.
 */
#include "servidor.h"

#include "dataset.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSysInfo>

namespace orve {

namespace {

const QString prefixo = QStringLiteral("postgresql:");

[[noreturn]] void alias_invalido(const QString& motivo)
{
    throw ErroBanco(QStringLiteral("O alias ORVEDBPX do motor.ini não pode ser lido: %1").arg(motivo));
}

// These four characters separate the keywords; any other, such as a non-breaking space, counts as
// part of a word or value.
bool branco(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// What the client library says when it can't reach the server at all, refuses who is
// connecting, or finds no such database. Its texts are in English unless the server's own
// language was chosen; the connection errors carry no error code to tell them apart.
enum class Falha { Inalcancavel, LoginRecusado, BancoAusente, Outra };

// The order of the tests matters: the library may open its text with "connection to server" even
// when the server answered and refused. 'connection to server at "x" failed: FATAL: database
// "orve" does not exist' must end as BancoAusente, so the unreachable case is tested last.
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

} // namespace

// An absent keyword and one written with an empty value look the same to the caller.
QString ConfiguracaoServidor::valor(const QString& chave) const
{
    for (const auto& [k, v] : parametros)
        if (k == chave)
            return v;
    return {};
}

QString ConfiguracaoServidor::descricao() const
{
    // With a service and no dbname, the database is named in the service file, which is not read
    // here, so the service stands for the whole description.
    if (!valor(QStringLiteral("service")).isEmpty() && valor(QStringLiteral("dbname")).isEmpty())
        return QStringLiteral("serviço %1").arg(valor(QStringLiteral("service")));
    QStringList partes;
    const QString banco = valor(QStringLiteral("dbname"));
    partes << QStringLiteral("banco %1").arg(banco.isEmpty() ? QStringLiteral("(padrão)") : banco);
    if (const QString usuario = valor(QStringLiteral("user")); !usuario.isEmpty())
        partes << QStringLiteral("usuário %1").arg(usuario);
    // The port is shown only behind a host or address: host=servidor.local port=5432 dbname=orve
    // user=ana gives "banco orve, usuário ana, em servidor.local:5432".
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
    QStringList partes;
    for (const auto& [k, v] : parametros) {
        QString valor_citado = v;
        // Backslashes are doubled before the quotes are escaped; the other way round, the
        // backslash put before a quote would be doubled too and the quote would end the value
        // early. d'a becomes 'd\'a'.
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
    // Cut by the prefix's length from the trimmed text, so the prefix may be written in any case.
    const QString resto = texto.mid(prefixo.size());
    if (resto.startsWith(QLatin1String("//")))
        alias_invalido(QStringLiteral("escreva o servidor na forma palavra=valor (host=… dbname=… user=…), "
                                      "não como endereço postgresql://"));

    ConfiguracaoServidor servidor;
    qsizetype i = 0;
    const qsizetype n = resto.size();
    // One keyword per turn: name, "=", value. Each inner loop checks i against n before reading a
    // character, since the text may end at any point.
    while (true) {
        while (i < n && branco(resto[i]))
            ++i;
        if (i >= n)
            break;
        const qsizetype inicio = i;
        while (i < n && resto[i] != u'=' && !branco(resto[i]))
            ++i;
        const QString chave = resto.mid(inicio, i - inicio);
        while (i < n && branco(resto[i]))
            ++i;
        // Blanks may stand before the "=". A word followed by anything else is refused, and so is
        // a "=" with no word before it, which the message then shows as "=".
        if (chave.isEmpty() || i >= n || resto[i] != u'=')
            alias_invalido(QStringLiteral("\"%1\" não tem a forma palavra=valor").arg(chave.isEmpty() ? resto.mid(inicio, 1) : chave));
        ++i;
        // Blanks after the "=" are skipped as well, so "host= dbname=orve" gives host the value
        // "dbname=orve"; an empty value has to be written as ''.
        while (i < n && branco(resto[i]))
            ++i;
        QString valor;
        if (i < n && resto[i] == u'\'') {
            ++i;
            bool fechada = false;
            while (i < n) {
                // A backslash makes the next character part of the value, so \' does not close the
                // quotes.
                if (resto[i] == u'\\' && i + 1 < n) {
                    valor += resto[i + 1];
                    i += 2;
                } else if (resto[i] == u'\'') {
                    fechada = true;
                    ++i;
                    break;
                } else {
                    valor += resto[i++];
                }
            }
            if (!fechada)
                alias_invalido(QStringLiteral("falta fechar as aspas do valor de %1").arg(chave));
        } else {
            while (i < n && !branco(resto[i])) {
                if (resto[i] == u'\\' && i + 1 < n)
                    ++i;
                valor += resto[i++];
            }
        }
        // Names are kept in lower case because valor() compares them exactly; it also makes the
        // test below catch "PASSWORD".
        const QString nome = chave.toLower();
        if (nome == u"password")
            alias_invalido(QStringLiteral("a senha não pode ficar no motor.ini; guarde-a no arquivo de senhas do "
                                          "PostgreSQL (~/.pgpass, permissão 0600) ou no arquivo de serviços"));
        // The driver hands the keywords to the client library separated by semicolons.
        if (valor.contains(QLatin1Char(';')))
            alias_invalido(QStringLiteral("o valor de %1 não pode conter ponto e vírgula").arg(chave));
        servidor.parametros.append({nome, valor});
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
    // The false keeps Qt from opening the connection just to look at it; a name that is not
    // registered gives an invalid object, and the answer is false.
    const QSqlDatabase db = QSqlDatabase::database(nome_conexao, false);
    return db.isValid() && db.driverName() == QLatin1String("QPSQL");
}

void abre_conexao_servidor(const ConfiguracaoServidor& servidor, const QString& nome_conexao)
{
    // Kept outside the block below, since the reason must outlive the connection object.
    QString erro;
    {
        // The block ends this handle's life before removeDatabase(), which must not run while a
        // QSqlDatabase for the name still exists.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nome_conexao);
        // Invalid here means Qt could not load the driver; this text matches no test of
        // classifica(), so it comes out under the general message.
        if (!db.isValid()) {
            erro = QStringLiteral("o programa não tem o acesso ao PostgreSQL instalado (driver QPSQL)");
        } else {
            QString opcoes = servidor.conninfo();
            // A server that does not answer must not hold the start-up for minutes.
            if (servidor.valor(QStringLiteral("connect_timeout")).isEmpty())
                opcoes += QStringLiteral(" connect_timeout='10'");
            // The server shows each connection with the desk it comes from: a desk told that
            // a close is running elsewhere learns at which computer.
            if (servidor.valor(QStringLiteral("application_name")).isEmpty()) {
                // Passed through conninfo() for its quoting: a desk without a name gives
                // application_name='(sem nome)', where the bare blank would split the value.
                ConfiguracaoServidor nome;
                nome.parametros.append({QStringLiteral("application_name"), nome_estacao().left(60)});
                opcoes += QLatin1Char(' ') + nome.conninfo();
            }
            // The options, host and user included, are read when the connection opens, so they
            // must be set before open().
            db.setConnectOptions(opcoes);
            // Money is NUMERIC on the server: read as its decimal text, never through a
            // binary floating-point value of the driver's.
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
            if (db.open())
                return;
            erro = db.lastError().text();
        }
    }
    // Reached only on failure; it frees the name, so a later attempt can register it afresh.
    QSqlDatabase::removeDatabase(nome_conexao);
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
        texto = QStringLiteral("Não foi possível conectar ao servidor de banco de dados (%1).").arg(alvo);
        break;
    }
    throw ErroBanco(texto + QStringLiteral("\n\nDetalhe: ") + erro.trimmed());
}

} // namespace orve
