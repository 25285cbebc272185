/*
 * Runs PostgreSQL's command-line tools to dump a server database into the copy folder, to count
 * the rows in a dump and to restore one. Each operation finds its tool with programa_postgres,
 * runs it through roda, which blocks until the tool ends, and turns a failure into a Portuguese
 * message with causa and detalhe. A restore chains these steps: it reads the chosen dump through,
 * copies the current database, runs pg_restore and prunes last. No state is kept between calls;
 * file paths and a Resultado pass from step to step.
 */
#include "copias_servidor.h"

#include "caminho_nativo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QVersionNumber>

#include <algorithm>
#include <functional>

namespace orve {

namespace {

// What a run of a tool gave.
struct Resultado {
    bool iniciou = false;
    // Stays -1 when the tool never started or crashed, so a test for codigo != 0 covers those
    // cases as well as an error the tool reported.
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
    // Appended after any options already set, so a lock_timeout given there is overridden by this
    // later one; trimmed() drops the leading space when there were none.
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
    // The -1 waits without a time limit. On failure erros holds Qt's own error text, as the tool
    // said nothing.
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
        // Lines are handed over while the tool runs, so the output of a large dump is not held in
        // memory whole. The one-second wait only bounds a pass; the process state ends the loop.
        while (p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(1000);
            consome();
        }
        // Output that came between the last pass and the exit is still buffered. canReadLine()
        // does not report a last line without a newline, so the remainder is passed on as it is.
        consome();
        if (p.bytesAvailable() > 0)
            linha(p.readAll());
    } else {
        // The -1 lifts Qt's default limit of 30 seconds, which a long dump or restore would
        // exceed.
        p.waitForFinished(-1);
    }
    r.codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.erros = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

// The cause of a failure, in the user's words, from what the tool said.
QString causa(const Resultado& r, const QString& programa)
{
    // The first match wins, so the order of the tests matters. A refused password can read
    // "connection to server at ... failed: FATAL: password authentication failed"; it also
    // contains "connection to server", so the access and missing-database tests must stay above
    // the unreachable-server one.
    const QString t = r.erros.toLower();
    if (!r.iniciou)
        return QStringLiteral("o programa %1 não pôde ser iniciado").arg(programa);
    if (t.contains(u"no space left on device") || t.contains(u"disk quota exceeded"))
        return QStringLiteral("o disco está cheio");
    if (t.contains(u"could not open output file") || t.contains(u"permission denied"))
        return QStringLiteral("não há permissão para gravar ali");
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
    if (t.contains(u"lock timeout") || t.contains(u"canceling statement due to lock timeout"))
        return QStringLiteral("outro computador está alterando o banco de dados; tente de novo em instantes");
    // Anything unrecognised ends here; the tool's own words still reach the user through detalhe.
    return QStringLiteral("o programa %1 terminou com erro").arg(programa);
}

QString detalhe(const Resultado& r)
{
    return r.erros.isEmpty() ? QString() : QStringLiteral("\n\nDetalhe: ") + r.erros;
}

QString falta_programa(const QString& programa)
{
    return QStringLiteral("o programa %1 não foi encontrado; instale as ferramentas do PostgreSQL (pacote "
                          "postgresql-client)")
        .arg(programa);
}

// The copy, without the pruning.
QString grava_copia(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                    const RelogioCopias& relogio, const QString& pasta_programas)
{
    const QString erro = QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados do servidor (%1)")
                             .arg(servidor.descricao());
    const QString pg_dump = programa_postgres(QStringLiteral("pg_dump"), pasta_programas);
    if (pg_dump.isEmpty())
        throw ErroCopia(erro + QStringLiteral(": ") + falta_programa(QStringLiteral("pg_dump")) + QLatin1Char('.'));

    const QString final = nome_nova_copia(pasta_banco, etapa, relogio, true);
    // pg_dump writes under this name, so a dump cut short never stands under the final one.
    const QString temporario = arquivo_parcial(final);
    // --no-password makes pg_dump fail rather than prompt, which would block roda for ever.
    // --dbname takes a whole connection string, so host, port and user need no options of their
    // own.
    const Resultado r = roda(pg_dump, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                       QStringLiteral("--lock-wait-timeout=60000"),
                                       QStringLiteral("--file=") + temporario,
                                       QStringLiteral("--dbname=") + servidor.conninfo()});
    // QFileInfo gives size 0 for a missing file too, so an exit code of 0 without any output still
    // counts as a failure.
    if (r.codigo != 0 || QFileInfo(temporario).size() == 0) {
        QFile::remove(temporario);
        throw ErroCopia(erro + QStringLiteral(" em \"%1\": %2.").arg(nativo(final), causa(r, QStringLiteral("pg_dump")))
                        + detalhe(r));
    }
    conclui_copia(final);
    return final;
}

// The table a line "COPY schema.table (columns) FROM stdin;" of pg_restore's output fills, in
// capitals, without schema and quotes.
QByteArray tabela_do_copy(const QByteArray& linha)
{
    // Skips the five characters of "COPY ". For example "COPY public.movimento (id, nota) FROM
    // stdin;" gives "public.movimento", then "movimento", then "MOVIMENTO".
    QByteArray nome = linha.mid(5);
    const qsizetype fim = nome.indexOf(" (");
    nome = nome.left(fim >= 0 ? fim : nome.indexOf(' '));
    const qsizetype ponto = nome.lastIndexOf('.');
    // Even quote counts show that the last dot lies outside quotes and so separates schema from
    // table. In public."a.b" one quote follows the dot, so nothing is cut and the result is
    // PUBLIC.A.B.
    if (ponto >= 0 && nome.count('"') % 2 == 0 && nome.mid(ponto + 1).count('"') % 2 == 0)
        nome = nome.mid(ponto + 1);
    return nome.replace('"', "").toUpper();
}

} // namespace

QString programa_postgres(const QString& nome, const QString& pasta_programas)
{
    if (!pasta_programas.isEmpty()) {
        const QFileInfo f(QDir(pasta_programas).filePath(nome));
        return f.isFile() && f.isExecutable() ? f.absoluteFilePath() : QString();
    }
    const QString no_path = QStandardPaths::findExecutable(nome);
    // The wrapper is reached through a symbolic link on PATH, so only the canonical path reveals
    // it.
    if (!no_path.isEmpty() && !QFileInfo(no_path).canonicalFilePath().endsWith(QLatin1String("/pg_wrapper")))
        return no_path;
    QString melhor;
    QVersionNumber versao_melhor;
    const QDir raiz(QStringLiteral("/usr/lib/postgresql"));
    for (const QString& versao : raiz.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Versions compare as numbers: 16 beats 9.6, which as text would sort after it. A folder
        // name that doesn't start with a number gives a null version and is skipped.
        const QVersionNumber v = QVersionNumber::fromString(versao);
        const QFileInfo f(raiz.filePath(versao + QStringLiteral("/bin/") + nome));
        if (!v.isNull() && f.isFile() && f.isExecutable() && (melhor.isEmpty() || v > versao_melhor)) {
            melhor = f.absoluteFilePath();
            versao_melhor = v;
        }
    }
    // The wrapper, if PATH had one, is still used when no version folder holds the tool.
    return melhor.isEmpty() ? no_path : melhor;
}

QString faz_copia_servidor(const ConfiguracaoServidor& servidor, const QString& pasta_banco, EtapaCopia etapa,
                           const RelogioCopias& relogio, const QString& pasta_programas)
{
    const QString final = grava_copia(servidor, pasta_banco, etapa, relogio, pasta_programas);
    // Reached only with the new copy complete: a failed dump throws first, so it costs no older
    // copy.
    poda_copias(pasta_banco);
    return final;
}

void le_detalhes_copia_servidor(Copia& copia)
{
    copia.lida = true;
    copia.danificada = false;
    copia.problema.clear();
    // -1 means not counted, and stays when the reading fails, so it can't be taken for an empty
    // table.
    copia.notas = copia.unidades = -1;
    const QString pg_restore = programa_postgres(QStringLiteral("pg_restore"));
    if (pg_restore.isEmpty()) {
        copia.danificada = true;
        // A phrase without a subject, because restaura_copia_servidor puts it after the copy's
        // name in its message.
        copia.problema = QStringLiteral("não pode ser lida: ") + falta_programa(QStringLiteral("pg_restore"));
        return;
    }
    // The rows as pg_restore writes them out: each table's rows between its COPY line and
    // "\.", one line a row. Reading them all through is what finds a damaged copy.
    int notas = 0;
    int unidades = 0;
    int outras = 0;
    // Both the state and the target of the count: null between tables, else the counter of the
    // table being read. A COPY line for CADASTRO, two rows and "\." leave unidades at 2.
    int* contando = nullptr;
    const Resultado r = roda(pg_restore, {QStringLiteral("--data-only"), QStringLiteral("--file=-"), copia.arquivo},
                             [&](const QByteArray& linha) {
                                 if (contando) {
                                     // A row can't look like this end mark, since COPY doubles
                                     // backslashes in the data; line breaks inside values are
                                     // escaped too, which keeps one line to a row.
                                     if (linha == "\\.\n" || linha == "\\.")
                                         contando = nullptr;
                                     else
                                         ++*contando;
                                 } else if (linha.startsWith("COPY ")) {
                                     // Tested only between tables, so a row whose text begins with
                                     // "COPY " is counted as a row.
                                     const QByteArray tabela = tabela_do_copy(linha);
                                     // Other tables need a counter as well: with a null pointer
                                     // their rows would be examined as possible COPY lines.
                                     contando = tabela == "MOVIMENTO" ? &notas : tabela == "CADASTRO" ? &unidades : &outras;
                                 }
                             });
    if (r.codigo != 0) {
        copia.danificada = true;
        // Only the first line is kept and the tool's prefix removed, so the reason fits inside the
        // parentheses of the message.
        QString motivo = r.erros.section(QLatin1Char('\n'), 0, 0);
        motivo.remove(QStringLiteral("pg_restore: error: "));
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
    if (!copia_do_servidor(copia))
        throw ErroCopia(QStringLiteral("A cópia \"%1\" é de um banco de dados deste computador, não do servidor, e não "
                                       "pode ser restaurada no servidor (%2).")
                            .arg(nativo(copia), servidor.descricao()));
    Copia c;
    c.arquivo = copia;
    // Run for danificada alone; the row counts are not used here.
    le_detalhes_copia_servidor(c);
    if (c.danificada)
        throw ErroCopia(QStringLiteral("A cópia \"%1\" %2 e não pode ser restaurada.").arg(nativo(copia), c.problema));

    // The copy of the current database is pruned only once the restore is done: the pruning
    // could otherwise remove the very copy being restored.
    grava_copia(servidor, pasta_banco, EtapaCopia::Restauracao, relogio, {});

    // Reached only if the copy above succeeded, since grava_copia throws otherwise: the database
    // is never replaced without a fresh copy of what it held.
    const QString pg_restore = programa_postgres(QStringLiteral("pg_restore"));
    // One transaction of the server: every object of the copy dropped and made again, or,
    // at the first error, nothing.
    const Resultado r = roda(pg_restore, {QStringLiteral("--clean"), QStringLiteral("--if-exists"),
                                          QStringLiteral("--single-transaction"), QStringLiteral("--exit-on-error"),
                                          QStringLiteral("--no-owner"), QStringLiteral("--no-password"),
                                          QStringLiteral("--dbname=") + servidor.conninfo(), copia});
    // Throws before the pruning, so after a failed restore the copy just made and the older ones
    // all remain.
    if (r.codigo != 0)
        throw ErroCopia(QStringLiteral("Não foi possível restaurar a cópia \"%1\" no servidor (%2): %3.")
                            .arg(nativo(copia), servidor.descricao(), causa(r, QStringLiteral("pg_restore")))
                        + detalhe(r));
    poda_copias(pasta_banco);
}

} // namespace orve
