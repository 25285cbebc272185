// A month close killed at any moment. A child process (this program, started with --filho)
// closes a month of 10^4 notes and is killed with SIGKILL at many different moments, from
// before the first copy to after the bookkeeping, chosen two ways:
//   - by the child's own CPU time (a process CPU-time timer delivers the SIGKILL), spread over
//     the whole close however busy the machine is;
//   - right before each call that writes, flushes, renames or deletes a file (strace delivers
//     the SIGKILL instead of letting the call run), which reaches the short moments between
//     two file operations that a timer hardly ever hits.
// On the test server the child's copy is pg_dump's, written while the diskette is, and a kill
// of the child leaves its transaction to the server, which drops it with the connection.
// After each kill the database is reopened and must show one of two states, checked against
// the diskette folder with pxlib:
//   - the month open and every note as it was;
//   - the month closed, and every note marked sent on a complete, readable diskette.
// And the copies folder (the embedded database's): the good copy that was there before is
// still there, and every copy listed (offered for restore) passes the engine's check and holds
// the whole database as it was before the close, not one note marked.
#include "cenario_fechamento.h"
#include "dialogos.h"
#include "fechamento.h"
#include "../store/tst_paradox_pxlib.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSet>
#include <QSqlError>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

using namespace orve;
using namespace orve::teste;

namespace {

constexpr int total_notas = 10000;
constexpr int mortes = 30;

// The child's dialogs: every question answered Yes/OK, the format step confirmed on the
// folder it shows.
class DialogosAutomaticos : public Dialogos {
public:
    // When set, the success message is said on the standard output and the process killed
    // at once, as by a power cut right after the user read it.
    bool morre_no_sucesso = false;

protected:
    bool mostrar(TipoDialogo, const QString& texto, QWidget*) override
    {
        if (morre_no_sucesso && texto == QStringLiteral("Dados Gerados com Sucesso!")) {
            static const char aviso[] = "sucesso\n";
            (void)!::write(1, aviso, sizeof aviso - 1);
            ::kill(::getpid(), SIGKILL);
        }
        return true;
    }
    void mostrar_impressao(const QString&, const DesenhoPaginas&, QWidget*) override {}
    QString mostrar_salvar_arquivo(const QString&, const QString&, const QString&, QWidget*) override { return {}; }
    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget*) override { return pasta; }
};

// The child: closes the month of the program folder argv[2] onto the folder argv[3]; when
// argv[4] is not negative, a SIGKILL comes after that many microseconds of the process's CPU
// time, counted from the start of the close. Says "fim <CPU microseconds of the close>" when
// the close ran to its end.
int filho(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString programa = QString::fromLocal8Bit(argv[2]);
    const QString disquete = QString::fromLocal8Bit(argv[3]);
    const long long morte_us = std::atoll(argv[4]);
    Tdm_dados dm(programa);
    DialogosAutomaticos dialogos;
    dialogos.morre_no_sucesso = qEnvironmentVariableIsSet("ORVE_MORRE_NO_SUCESSO");

    timespec inicio{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &inicio);
    if (morte_us >= 0) {
        sigevent aviso{};
        aviso.sigev_notify = SIGEV_SIGNAL;
        aviso.sigev_signo = SIGKILL;
        timer_t relogio{};
        if (::timer_create(CLOCK_PROCESS_CPUTIME_ID, &aviso, &relogio) != 0)
            return 3;
        const long long ns = inicio.tv_nsec + morte_us * 1000 + 1; // 0 would disarm
        itimerspec quando{};
        quando.it_value.tv_sec = inicio.tv_sec + ns / 1000000000;
        quando.it_value.tv_nsec = ns % 1000000000;
        if (::timer_settime(relogio, TIMER_ABSTIME, &quando, nullptr) != 0)
            return 3;
    }
    FechamentoMes(dm, dialogos, disquete, QString()).fecha_mes();
    timespec fim{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &fim);
    const long long gasto = (fim.tv_sec - inicio.tv_sec) * 1000000LL + (fim.tv_nsec - inicio.tv_nsec) / 1000;
    std::printf("fim %lld\n", gasto);
    std::fflush(stdout);
    return 0;
}

QString nf(int i) { return QStringLiteral("NF-%1").arg(i); }

} // namespace

class TesteFechamentoInterrompido : public QObject {
    Q_OBJECT

    std::unique_ptr<CenarioFechamento> c_;
    QByteArray banco_intacto_;

    QString arquivo_banco() const { return c_->banco.pasta.arquivo(QStringLiteral("based/orve.sqlite")); }
    QString copia_anterior() const
    {
        return QDir(pasta_copias(QFileInfo(arquivo_banco()).absolutePath()))
            .filePath(QStringLiteral("orve-2005-01-31-1700-fechamento.sqlite"));
    }

    // The copies left in the folder: '+' when the good one is there and every one listed is
    // whole, checked and of the database before the close; else a word on what is wrong.
    QString copias_permitidas()
    {
        if (no_servidor())
            return QStringLiteral("+");
        if (!QFileInfo::exists(copia_anterior()))
            return QStringLiteral("a cópia anterior sumiu");
        for (Copia& c : lista_copias(QFileInfo(arquivo_banco()).absolutePath())) {
            le_detalhes(c, versao_esquema_atual());
            if (c.danificada || c.notas != total_notas)
                return QStringLiteral("%1 oferecida: %2, %3 notas").arg(QFileInfo(c.arquivo).fileName(), c.problema).arg(c.notas);
            const QString conexao = QStringLiteral("copia");
            int enviadas = -1;
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
                db.setDatabaseName(c.arquivo);
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                if (db.open()) {
                    QSqlQuery q(db);
                    if (q.exec(QStringLiteral("SELECT count(*) FROM MOVIMENTO WHERE mov_tp_gerado = 'S'")) && q.next())
                        enviadas = q.value(0).toInt();
                    q.finish();
                    db.close();
                }
            }
            QSqlDatabase::removeDatabase(conexao);
            if (enviadas != 0)
                return QStringLiteral("%1 tem %2 notas marcadas").arg(QFileInfo(c.arquivo).fileName()).arg(enviadas);
        }
        return QStringLiteral("+");
    }

    // The database and the diskette folder as they were before the close.
    void restaura()
    {
        if (no_servidor()) {
            restaura_servidor();
        } else {
            for (const char* resto : {"-journal", "-wal", "-shm"})
                QFile::remove(arquivo_banco() + QString::fromLatin1(resto));
            QFile f(arquivo_banco());
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(banco_intacto_), banco_intacto_.size());
            f.close();
            // One good copy from before, which no kill may cost.
            const QString copias = pasta_copias(QFileInfo(arquivo_banco()).absolutePath());
            QVERIFY(QDir(copias).removeRecursively());
            QVERIFY(QDir().mkpath(copias));
            QFile boa(copia_anterior());
            QVERIFY(boa.open(QIODevice::WriteOnly));
            QCOMPARE(boa.write(banco_intacto_), banco_intacto_.size());
        }
        QVERIFY(QDir(c_->disquete).removeRecursively());
        QVERIFY(QDir().mkpath(c_->disquete));
    }

    // On the server: once the connections a killed child left (its own, and that of a pg_dump
    // it started, which runs to its end) are gone, so that their locks are, the month is
    // opened again and every mark taken back.
    void restaura_servidor()
    {
        const QString conexao = QStringLiteral("restauracao");
        {
            QSqlDatabase db = abre_outra_conexao(c_->banco, conexao);
            QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
            QSqlQuery q(db);
            const auto outras = [&] {
                return q.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                                             "AND pid <> pg_backend_pid()"))
                    && q.next() && q.value(0).toInt() == 0;
            };
            QTRY_VERIFY_WITH_TIMEOUT(outras(), 60000);
            for (const char* sql : {"UPDATE movimento SET mov_tp_gerado = 'N'",
                                    "UPDATE cadastro SET cad_status = 'N' WHERE cad_status <> 'C'", "DELETE FROM referencias",
                                    "INSERT INTO referencias (ref_mesreferencia) VALUES ('022005')"})
                QVERIFY2(q.exec(QString::fromLatin1(sql)), qPrintable(q.lastError().text()));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(conexao);
    }

    // Runs the child, to be killed after `morte_us` microseconds of its CPU time (never, when
    // negative). Returns the CPU time the whole close took when it ran to its end, -1 when it
    // was killed, -2 when it did not run.
    qint64 roda_filho(qint64 morte_us)
    {
        QProcess p;
        p.setProgram(QCoreApplication::applicationFilePath());
        p.setArguments({QStringLiteral("--filho"), c_->banco.pasta.caminho(), c_->disquete, QString::number(morte_us)});
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        if (!p.waitForFinished(120000))
            return -2;
        const QByteArray saida = p.readAll().trimmed();
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && saida.startsWith("fim "))
            return saida.mid(4).toLongLong();
        if (p.exitStatus() == QProcess::CrashExit)
            return -1;
        return -2;
    }

    // Reopens the database and tells which of the two allowed states it holds: 'A' (month
    // open, nothing changed) or 'B' (closed, every marked note on the diskette). Fails the
    // test otherwise.
    char estado_permitido()
    {
        const QString conexao = QStringLiteral("verificacao");
        int referencias = -1;
        QStringList gerado;
        QSet<QString> enviadas;
        QStringList status;
        {
            QSqlDatabase db;
            if (no_servidor()) {
                db = abre_outra_conexao(c_->banco, conexao);
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
                db.setDatabaseName(arquivo_banco());
                db.open();
            }
            if (!db.isOpen())
                return 'x';
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT count(*) FROM REFERENCIAS"));
            if (q.next())
                referencias = q.value(0).toInt();
            q.exec(QStringLiteral("SELECT mov_nr_nf, mov_tp_gerado FROM MOVIMENTO"));
            while (q.next()) {
                gerado << q.value(1).toString();
                if (q.value(1).toString() == QLatin1String("S"))
                    enviadas.insert(q.value(0).toString());
            }
            q.exec(QStringLiteral("SELECT cad_status FROM CADASTRO ORDER BY rowid"));
            while (q.next())
                status << q.value(0).toString();
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(conexao);

        if (gerado.size() != total_notas)
            return 'x';
        if (referencias == 1 && enviadas.isEmpty() && status == QStringList{QStringLiteral("N"), QStringLiteral("C")})
            return 'A';
        if (referencias != 0 || status != QStringList{QStringLiteral("S"), QStringLiteral("C")})
            return 'x';
        // Closed: the diskette must be complete and hold every note marked sent.
        const TabelaPx mov = ler_com_pxlib(c_->no_disquete(QStringLiteral("movimento.DB")));
        const TabelaPx cad = ler_com_pxlib(c_->no_disquete(QStringLiteral("cadastro.DB")));
        if (!mov.aberta || !mov.erros.isEmpty() || static_cast<int>(mov.linhas.size()) != mov.registros ||
            !cad.aberta || cad.linhas.size() != 1)
            return 'x';
        QSet<QString> no_disquete;
        for (const QVariantList& l : mov.linhas)
            no_disquete.insert(l.value(11).toString());
        for (const QString& n : enviadas)
            if (!no_disquete.contains(n))
                return 'x';
        return 'B';
    }

    // Runs the child under strace. `injecao` empty: counts the calls of `chamadas` the close
    // makes (by name). Otherwise the strace injection that kills it.
    QMap<QString, int> roda_sob_strace(const QString& chamadas, const QString& injecao)
    {
        const QString registro = c_->banco.pasta.arquivo(QStringLiteral("strace.txt"));
        QStringList argumentos{QStringLiteral("-f"), QStringLiteral("--seccomp-bpf"), QStringLiteral("-o"), registro,
                               QStringLiteral("-e"), QStringLiteral("trace=") + chamadas};
        if (!injecao.isEmpty())
            argumentos << QStringLiteral("-e") << QStringLiteral("inject=") + injecao;
        argumentos << QCoreApplication::applicationFilePath() << QStringLiteral("--filho") << c_->banco.pasta.caminho()
                   << c_->disquete << QStringLiteral("-1");
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("strace"), argumentos);
        p.waitForFinished(120000);
        QMap<QString, int> contagem;
        QFile f(registro);
        if (!f.open(QIODevice::ReadOnly))
            return contagem;
        const QRegularExpression chamada(QStringLiteral("^\\d+\\s+(\\w+)\\("));
        while (!f.atEnd()) {
            const QRegularExpressionMatch m = chamada.match(QString::fromLatin1(f.readLine()));
            if (m.hasMatch())
                ++contagem[m.captured(1)];
        }
        return contagem;
    }

private slots:
    void initTestCase()
    {
        c_ = std::make_unique<CenarioFechamento>();
        insere(Unidade{QStringLiteral("Secretaria de Educação"), QStringLiteral("40718265000144"), QStringLiteral("N"), QString()});
        insere(Unidade{QStringLiteral("Fundo Extinto"), QStringLiteral("33000167000101"), QStringLiteral("C"), QString()});
        c_->dm().em_transacao([] {
            for (int i = 0; i < total_notas; ++i)
                insere(Nota{QStringLiteral("40718265000144"), nf(i), QStringLiteral("022005"), QStringLiteral("N"),
                            QStringLiteral("P-%1").arg(i), QDate(2005, 2, 1 + i % 28), QDate(2005, 1, 1 + i % 31),
                            i * 0.25, QStringLiteral("ISENTO"), QString()});
        });
        abre_mes(QStringLiteral("022005"));
        c_->banco.fecha();
        if (no_servidor())
            return;
        QFile f(arquivo_banco());
        QVERIFY(f.open(QIODevice::ReadOnly));
        banco_intacto_ = f.readAll();
    }

    void cleanupTestCase() { c_.reset(); }

    void morto_a_qualquer_momento()
    {
        // The whole close, uninterrupted, sets the span of the kill moments.
        restaura();
        const qint64 duracao_us = roda_filho(-1);
        QVERIFY2(duracao_us >= 0, "o fechamento sem interrupção não terminou");
        QCOMPARE(estado_permitido(), 'B');

        QMap<char, int> vistos;
        for (int i = 0; i < mortes; ++i) {
            restaura();
            // From the start to a little past the end of the close.
            const qint64 morte_us = duracao_us * 12 * i / (10 * (mortes - 1));
            const qint64 r = roda_filho(morte_us);
            QVERIFY2(r != -2, "o processo filho não rodou");
            const char e = estado_permitido();
            QVERIFY2(e != 'x', qPrintable(QStringLiteral("estado não permitido depois de matar o fechamento com %1 µs de "
                                                         "CPU")
                                              .arg(morte_us)));
            const QString copias = copias_permitidas();
            QVERIFY2(copias == QStringLiteral("+"), qPrintable(QStringLiteral("cópias depois de matar o fechamento com %1 µs "
                                                                              "de CPU: %2")
                                                                   .arg(morte_us)
                                                                   .arg(copias)));
            ++vistos[e];
        }
        qInfo("fechamento de %d notas: %lld µs de CPU; estados após %d mortes: aberto %d, fechado %d", total_notas, duracao_us,
              mortes, vistos.value('A'), vistos.value('B'));
        // Which states the timed kills reach depends on how busy the machine is; each one seen
        // must be allowed. The kills before each file operation below reach both states.
    }

    void morto_antes_de_cada_operacao_de_arquivo()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace não está instalado (scripts/instala_dependencias.sh o instala)");
        const QString chamadas =
            QStringLiteral("openat,write,pwrite64,copy_file_range,fsync,fdatasync,ftruncate,rename,renameat,renameat2,unlink,unlinkat");
        restaura();
        const QMap<QString, int> contagem = roda_sob_strace(chamadas, QString());
        QCOMPARE(estado_permitido(), 'B');
        QCOMPARE(copias_permitidas(), QStringLiteral("+"));
        QVERIFY2(contagem.value(QStringLiteral("rename")) + contagem.value(QStringLiteral("renameat")) +
                         contagem.value(QStringLiteral("renameat2")) >= 2,
                 "o fechamento não renomeou as tabelas do disquete");

        // Every call that flushes, renames or deletes; the writes, which are many, sampled.
        constexpr int amostras_por_chamada = 12;
        QStringList chamadas_feitas;
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it)
            chamadas_feitas << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        qInfo("chamadas do fechamento: %s", qPrintable(chamadas_feitas.join(QStringLiteral(", "))));
        QMap<char, int> vistos;
        int mortes_feitas = 0;
        for (auto it = contagem.cbegin(); it != contagem.cend(); ++it) {
            const int passo = std::max(1, it.value() / amostras_por_chamada);
            for (int k = 1; k <= it.value(); k += passo) {
                restaura();
                roda_sob_strace(it.key(), QStringLiteral("%1:error=EIO:signal=KILL:when=%2").arg(it.key()).arg(k));
                const char e = estado_permitido();
                QVERIFY2(e != 'x', qPrintable(QStringLiteral("estado não permitido depois de matar o fechamento antes da "
                                                             "chamada %1 número %2")
                                                  .arg(it.key())
                                                  .arg(k)));
                const QString copias = copias_permitidas();
                QVERIFY2(copias == QStringLiteral("+"), qPrintable(QStringLiteral("cópias depois de matar o fechamento antes "
                                                                                  "da chamada %1 número %2: %3")
                                                                       .arg(it.key())
                                                                       .arg(k)
                                                                       .arg(copias)));
                ++vistos[e];
                ++mortes_feitas;
            }
        }
        qInfo("%d mortes antes de operações de arquivo: aberto %d, fechado %d", mortes_feitas, vistos.value('A'),
              vistos.value('B'));
        QVERIFY(vistos.value('A') > 0 && vistos.value('B') > 0);
    }

    // Killed right after "Dados Gerados com Sucesso!": the marks are there. And what makes
    // them survive a power cut too, seen in the calls the close makes: after the last write to
    // the database or its journal, the database is synced, the journal removed and the folder
    // synced (so the journal can't come back and undo the close), all before the message.
    void morto_logo_apos_o_sucesso()
    {
        restaura();
        {
            QProcess p;
            QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
            ambiente.insert(QStringLiteral("ORVE_MORRE_NO_SUCESSO"), QStringLiteral("1"));
            p.setProcessEnvironment(ambiente);
            p.setProgram(QCoreApplication::applicationFilePath());
            p.setArguments({QStringLiteral("--filho"), c_->banco.pasta.caminho(), c_->disquete, QStringLiteral("-1")});
            p.start();
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitStatus(), QProcess::CrashExit);
            QCOMPARE(p.readAllStandardOutput(), QByteArray("sucesso\n"));
        }
        QCOMPARE(estado_permitido(), 'B');

        if (no_servidor())
            QSKIP("o que o servidor faz para guardar uma transação confirmada é com ele");
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace não está instalado (scripts/instala_dependencias.sh o instala)");
        restaura();
        const QString registro = c_->banco.pasta.arquivo(QStringLiteral("strace.txt"));
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("ORVE_MORRE_NO_SUCESSO"), QStringLiteral("1"));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral("strace"),
                {QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-s0"), QStringLiteral("-o"), registro,
                 QStringLiteral("-e"), QStringLiteral("trace=write,pwrite64,fsync,fdatasync,unlink,unlinkat"),
                 QCoreApplication::applicationFilePath(), QStringLiteral("--filho"), c_->banco.pasta.caminho(),
                 c_->disquete, QStringLiteral("-1")});
        QVERIFY(p.waitForFinished(120000));
        QCOMPARE(estado_permitido(), 'B');
        QFile f(registro);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString banco = arquivo_banco();
        const QString pasta = QFileInfo(banco).absolutePath();
        int ultima_escrita = -1, sync_banco = -1, journal_apagado = -1, sync_pasta = -1, sucesso = -1;
        QStringList linhas;
        while (!f.atEnd())
            linhas << QString::fromLocal8Bit(f.readLine());
        for (int i = 0; i < linhas.size(); ++i) {
            const QString& l = linhas[i];
            const bool escrita = l.contains(QStringLiteral(" write(")) || l.contains(QStringLiteral(" pwrite64("));
            const bool sync = l.contains(QStringLiteral(" fsync(")) || l.contains(QStringLiteral(" fdatasync("));
            if (escrita && l.contains(QStringLiteral("(1<")) && sucesso < 0)
                sucesso = i;
            if (sucesso >= 0)
                continue;
            if (escrita && (l.contains(QStringLiteral("<%1>").arg(banco)) || l.contains(QStringLiteral("<%1-journal>").arg(banco))))
                ultima_escrita = i, sync_banco = journal_apagado = sync_pasta = -1;
            else if (sync && l.contains(QStringLiteral("<%1>").arg(banco)) && ultima_escrita >= 0)
                sync_banco = i;
            else if (l.contains(QStringLiteral("unlink")) && l.contains(banco + QStringLiteral("-journal")) && sync_banco >= 0)
                journal_apagado = i;
            else if (sync && l.contains(QStringLiteral("<%1>").arg(pasta)) && journal_apagado >= 0)
                sync_pasta = i;
        }
        QVERIFY2(sucesso > 0, "a mensagem de sucesso não foi vista");
        QVERIFY2(ultima_escrita > 0, "nenhuma gravação no banco foi vista");
        QVERIFY2(sync_banco > ultima_escrita, "o banco não foi sincronizado depois da última gravação");
        QVERIFY2(journal_apagado > sync_banco, "o diário não foi apagado depois da sincronização");
        QVERIFY2(sync_pasta > journal_apagado, "a pasta do banco não foi sincronizada depois de apagar o diário");
    }

    // A medium that says it wrote what it never did: the last write of the notes' table (its
    // header, which makes the new rows part of the table) is answered as done and not made.
    // The read-back finds none of the notes, so not one is marked sent and the month stays
    // open for the next close.
    void escrita_perdida_nao_marca_nada()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("strace")).isEmpty())
            QSKIP("strace não está instalado (scripts/instala_dependencias.sh o instala)");
        const QString registro = c_->banco.pasta.arquivo(QStringLiteral("strace.txt"));
        auto roda = [&](const QStringList& extra) {
            QStringList argumentos{QStringLiteral("-f"), QStringLiteral("-y"), QStringLiteral("-s0"), QStringLiteral("-o"),
                                   registro, QStringLiteral("-e"), QStringLiteral("trace=pwrite64")};
            argumentos << extra << QCoreApplication::applicationFilePath() << QStringLiteral("--filho")
                       << c_->banco.pasta.caminho() << c_->disquete << QStringLiteral("-1");
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QStringLiteral("strace"), argumentos);
            return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        };

        // Which pwrite64 of the close is the last one to the notes' table, and of what size.
        restaura();
        QVERIFY(roda({}));
        QFile f(registro);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QRegularExpression chamada(QStringLiteral("pwrite64\\(\\d+<([^>]*)>.*, (\\d+), (\\d+)\\)\\s+=\\s+(\\d+)"));
        int numero = 0, ultima = 0;
        QString tamanho;
        while (!f.atEnd()) {
            const QRegularExpressionMatch m = chamada.match(QString::fromLocal8Bit(f.readLine()));
            if (!m.hasMatch())
                continue;
            ++numero;
            if (m.captured(1).endsWith(QStringLiteral("movimento.DB.gravando"))) {
                ultima = numero;
                tamanho = m.captured(2);
            }
        }
        QVERIFY2(ultima > 0, "nenhuma gravação da tabela de notas foi vista");

        restaura();
        QVERIFY(roda({QStringLiteral("-e"), QStringLiteral("inject=pwrite64:retval=%1:when=%2").arg(tamanho).arg(ultima)}));
        QCOMPARE(estado_permitido(), 'A');
    }
};

int main(int argc, char** argv)
{
    if (argc > 4 && qstrcmp(argv[1], "--filho") == 0)
        return filho(argc, argv);
    QCoreApplication app(argc, argv);
    TesteFechamentoInterrompido teste;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_fechamento_interrompido.moc"
