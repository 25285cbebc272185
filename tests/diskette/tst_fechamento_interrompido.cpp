// A month close killed at any moment. A child process (this program, started with --filho)
// closes a month of 10^4 notes and is killed with SIGKILL at many different moments, from
// before the first copy to after the bookkeeping. The moments are measured in the child's own
// CPU time (a process CPU-time timer delivers the SIGKILL), so that they spread over the whole
// close however busy the machine is. After each kill the database is reopened and must show
// one of two states, checked against the diskette folder with pxlib:
//   - the month open and every note as it was;
//   - the month closed, and every note marked sent on a complete, readable diskette.
#include "cenario_fechamento.h"
#include "dialogos.h"
#include "fechamento.h"
#include "../store/tst_paradox_pxlib.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

using namespace orve;
using namespace orve::teste;

namespace {

constexpr int total_notas = 10000;
constexpr int mortes = 40;

// The child's dialogs: every question answered Yes/OK, the format step confirmed on the
// folder it shows.
class DialogosAutomaticos : public Dialogos {
protected:
    bool mostrar(TipoDialogo, const QString&) override { return true; }
    std::optional<QString> escolher_formatacao(const QString& pasta) override { return pasta; }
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

    // The database and the diskette folder as they were before the close.
    void restaura()
    {
        for (const char* resto : {"-journal", "-wal", "-shm"})
            QFile::remove(arquivo_banco() + QString::fromLatin1(resto));
        QFile f(arquivo_banco());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(banco_intacto_), banco_intacto_.size());
        f.close();
        QVERIFY(QDir(c_->disquete).removeRecursively());
        QVERIFY(QDir().mkpath(c_->disquete));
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
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
            db.setDatabaseName(arquivo_banco());
            if (!db.open())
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
            ++vistos[e];
        }
        qInfo("fechamento de %d notas: %lld µs de CPU; estados após %d mortes: aberto %d, fechado %d", total_notas, duracao_us,
              mortes, vistos.value('A'), vistos.value('B'));
        QVERIFY(vistos.value('A') > 0 && vistos.value('B') > 0);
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
