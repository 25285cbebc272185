// "VisualOrve --importar-tabelas PASTA [--confirmar]": the built program run as a process,
// without any display, on a database of its own (the file, or the test server), with the exit
// status, the standard output and the standard error it gives.
#include "apoio_testes.h"
#include "estrutura_tabelas.h"
#include "tabelas_unidade.h"
#include "trava_fechamento.h"
#include "un_dm_dados.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

// Takes a u"" literal, so accented Portuguese text reaches the comparisons as UTF-16 whatever the
// narrow encoding in use.
QString s(const char16_t* t) { return QString::fromUtf16(t); }

// What one run left behind. The status stays -1 when the process did not start, did not finish in
// time or crashed, which no expected status (0, 1 or 2) can match.
struct Execucao {
    int status = -1;
    QString saida;
    QString erros;
};

} // namespace

// Each test, and each data row, gets a fresh database and a fresh folder of tables from init().
// The program under test is a separate process, so on the file the database must normally be
// closed here before executa() and is reopened only to look at the result.
class TesteLinhaComandoTabelas : public QObject {
    Q_OBJECT

    std::unique_ptr<BancoTemporario> banco_;
    std::unique_ptr<PastaTemporaria> tabelas_;

    // Runs the program to its end and blocks meanwhile, for two minutes at most.
    Execucao executa(const QStringList& argumentos)
    {
        QProcess p;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // Without these variables the child finds no display and no platform choice inherited from
        // the test run, so a command that needed a window would fail here.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ambiente.remove(QString::fromLatin1(v));
        p.setProcessEnvironment(ambiente);
        p.start(QStringLiteral(ORVE_PROGRAMA), argumentos);
        // False also when the program could not be started. On a timeout, the destructor of p
        // kills the process still running.
        if (!p.waitForFinished(120000))
            return {};
        // exitCode() means something only after a normal exit, so a crash is turned into -1.
        // Decoding both channels as UTF-8 is part of the test: output in another encoding would
        // not match the accented texts.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Opens the database, counts and closes it again, so it must be called with the database
    // closed and leaves it free for the next run of the program.
    qint64 notas()
    {
        banco_->abre();
        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        q.exec(QStringLiteral("SELECT count(*) FROM movimento"));
        q.next();
        const qint64 n = q.value(0).toLongLong();
        banco_->fecha();
        return n;
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<BancoTemporario>(false);
        // The program's engine configuration names this test's database.
        QVERIFY(QDir().mkpath(banco_->pasta.arquivo(QStringLiteral("based"))));
        aponta_alias(banco_->servidor ? alias_servidor(banco_->servidor->nome()) : banco_->pasta.arquivo(QStringLiteral("based")));
        tabelas_ = std::make_unique<PastaTemporaria>();
        std::vector<QVariantList> notas;
        // Notes numbered 0 to 29, all of 01/2005: i < 20 gives 20 sent ("S") and 10 unsent ("N"),
        // the two totals the review must print. The unit's number is the one in CADASTRO.DB below.
        for (int i = 0; i < 30; ++i)
            notas.push_back({1, QStringLiteral("40718265000144"), s(u"Ação"), QDate(2005, 1, 3), QDate(2005, 1, 2), 10.0 * i,
                             QStringLiteral("11222333000181"), QStringLiteral("271234567"), QStringLiteral("012005"),
                             QStringLiteral("N"), i < 20 ? QStringLiteral("S") : QStringLiteral("N"), QString::number(i), QString()});
        grava_tabela(tabelas_->arquivo(QStringLiteral("movimento.DB")), campos_de(estrutura_movimento()), notas, {7, 1252, false});
        grava_tabela(tabelas_->arquivo(QStringLiteral("CADASTRO.DB")), campos_de(estrutura_cadastro()),
                     {{s(u"Secretaria de Educação"), QStringLiteral("Rua A"), QStringLiteral("Centro"), QStringLiteral("49000000"),
                       QStringLiteral("SE"), s(u"José"), QStringLiteral("79"), QString(), QString(), QString(),
                       QStringLiteral("2800308"), QStringLiteral("40718265000144"), QStringLiteral("S"), 1}},
                     {7, 1252, false});
        // The month open in the tables, 01/2005. The "mes" case of recusas() sets 02/2005 in the
        // database against it.
        grava_tabela(tabelas_->arquivo(QStringLiteral("referencias.db")), campos_de(estrutura_referencias()),
                     {{1, QString(), QStringLiteral("012005")}}, {7, 1252, false});
    }

    // Runs after a failed or skipped row too, so nothing carries over to the next one.
    void cleanup()
    {
        banco_.reset();
        tabelas_.reset();
    }

    // Review, import and a second import: status 0 each time, the review in UTF-8 on the
    // standard output, nothing stored by the review, nothing added by the second import.
    void revisa_importa_repete()
    {
        const QString pasta = tabelas_->caminho();
        // Without --confirmar the command only reviews.
        Execucao e = executa({QStringLiteral("--importar-tabelas"), pasta});
        QCOMPARE(e.status, 0);
        QCOMPARE(e.erros, QString());
        // The line break closing each text pins the end of the line: "enviadas: 20" would
        // otherwise also match 200.
        for (const QString& trecho : {s(u"Unidade nova: 40718265000144 - Secretaria de Educação\n"),
                                      s(u"Notas de 01/2005, não enviadas: 10\n"), s(u"Notas de 01/2005, enviadas: 20\n"),
                                      s(u"Mês aberto: 01/2005, será aberto neste banco de dados\n"),
                                      s(u"Nada foi gravado. Para importar, repita o comando com --confirmar.\n")})
            QVERIFY2(e.saida.contains(trecho), qPrintable(e.saida));
        QCOMPARE(notas(), 0);

        e = executa({QStringLiteral("--importar-tabelas"), pasta, QStringLiteral("--confirmar")});
        QCOMPARE(e.status, 0);
        QVERIFY2(e.saida.contains(s(u"Importação concluída. Cópia de segurança do banco de dados antes dela: ")), qPrintable(e.saida));
        QVERIFY2(e.saida.contains(QStringLiteral("antes-da-importacao")), qPrintable(e.saida));
        QCOMPARE(notas(), 30);

        e = executa({QStringLiteral("--importar-tabelas"), pasta, QStringLiteral("--confirmar")});
        QCOMPARE(e.status, 0);
        QVERIFY2(e.saida.contains(s(u"Total: 0 unidade(s) nova(s), 0 nota(s) nova(s), 30 linha(s) fora da importação.")),
                 qPrintable(e.saida));
        QVERIFY2(e.saida.contains(s(u"movimento.DB, linha 30: nota 29 do emitente 11222333000181 já está neste banco de dados")),
                 qPrintable(e.saida));
        QCOMPARE(notas(), 30);
    }

    // Refusals and wrong arguments: the status, one message on the standard error, nothing
    // on the standard output, nothing stored.
    void recusas_data()
    {
        // "caso" picks the branch in recusas(). Status 2 goes with wrong arguments or a database
        // that can't be opened, status 1 with an import refused for another reason.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("sem pasta") << QStringLiteral("sem pasta") << 2 << s(u"argumentos inválidos");
        QTest::newRow("opção desconhecida") << QStringLiteral("opcao") << 2 << s(u"argumentos inválidos");
        QTest::newRow("tabela danificada") << QStringLiteral("danificada") << 1 << s(u"movimento.DB");
        QTest::newRow("outro mês aberto") << QStringLiteral("mes") << 1 << s(u"é diferente do mês aberto neste banco");
        QTest::newRow("fechamento em andamento") << QStringLiteral("fechamento") << 1 << s(u"está em andamento");
        QTest::newRow("banco aberto pelo programa") << QStringLiteral("em uso") << 1 << s(u"");
        QTest::newRow("banco danificado") << QStringLiteral("banco danificado") << 2 << s(u"Não foi possível abrir o banco de dados");
    }

    // Starts from the arguments of a valid, confirmed import and spoils one thing per case, so the
    // refusal has a single cause.
    void recusas()
    {
        QFETCH(QString, caso);
        QFETCH(int, status);
        QFETCH(QString, trecho);
        QStringList argumentos = {QStringLiteral("--importar-tabelas"), tabelas_->caminho(), QStringLiteral("--confirmar")};
        // Declared outside the branches so that the lock is still held while the program runs.
        std::optional<TravaFechamento> trava;
        if (caso == QLatin1String("sem pasta")) {
            argumentos = {QStringLiteral("--importar-tabelas")};
        } else if (caso == QLatin1String("opcao")) {
            // Replaces --confirmar and keeps the folder, leaving the option as the only error.
            argumentos.last() = QStringLiteral("--forcar");
        } else if (caso == QLatin1String("danificada")) {
            QFile f(tabelas_->arquivo(QStringLiteral("movimento.DB")));
            QVERIFY(f.resize(f.size() - 100));
        } else if (caso == QLatin1String("mes")) {
            banco_->abre();
            QSqlQuery(QSqlDatabase::database(QString::fromLatin1(nome_banco)))
                .exec(QStringLiteral("INSERT INTO referencias (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '022005')"));
            banco_->fecha();
        } else if (caso == QLatin1String("fechamento")) {
            // A close at another desk on the server; on the file, in another window of this computer.
            banco_->abre();
            if (banco_->servidor) {
                trava.emplace(*banco_->dm, EtapaExclusiva::Fechamento);
            } else {
                // The path is read before closing, then the lock is taken by path alone. Were the
                // database left open, the program could be refused for that instead of for the
                // close in progress.
                const QString arquivo = banco_->dm->arquivo_banco();
                banco_->fecha();
                trava.emplace(QString(), arquivo, EtapaExclusiva::Fechamento);
            }
        } else if (caso == QLatin1String("em uso")) {
            if (banco_->servidor)
                QSKIP("no servidor, vários programas usam o mesmo banco");
            banco_->abre(); // this process holds the database file
        } else if (caso == QLatin1String("banco danificado")) {
            if (banco_->servidor) {
                aponta_alias(alias_servidor(QStringLiteral("orve_nenhum_banco_assim")));
            } else {
                // Opened once to learn the file's path, then closed before the contents are
                // overwritten. f goes out of scope at the end of this block, which flushes the
                // bytes before the program starts.
                banco_->abre();
                const QString arquivo = banco_->dm->arquivo_banco();
                banco_->fecha();
                QFile f(arquivo);
                QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                f.write(QByteArray(8192, 'x'));
            }
        }
        const Execucao e = executa(argumentos);
        QCOMPARE(e.status, status);
        QCOMPARE(e.saida, QString());
        QVERIFY2(e.erros.startsWith(QStringLiteral("VisualOrve: ")) && e.erros.contains(trecho), qPrintable(e.erros));
        // Exactly one prefix means exactly one message, not a refusal followed by a second error.
        QCOMPARE(e.erros.count(QStringLiteral("VisualOrve: ")), 1);
        // Released before the data module is closed below, since on the server the lock was built
        // on it.
        trava.reset();
        // A damaged database can't be opened to count its notes. In the other cases one may still
        // be open here ("em uso", or the close on the server), and notas() needs it closed.
        if (caso != QLatin1String("banco danificado")) {
            if (banco_->dm)
                banco_->fecha();
            QCOMPARE(notas(), 0);
        }
    }
};

// Builds a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(TesteLinhaComandoTabelas)
#include "tst_linha_comando_tabelas.moc"
