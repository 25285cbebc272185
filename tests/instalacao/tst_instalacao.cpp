// The installed program: `cmake --install` into a temporary prefix, the layout and the desktop
// entry it leaves, and the installed program started by a user who cannot write to its folder
// (as an unprivileged user when the tests run as root).
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The pair owns the folders made by cria_pasta_do_usuario and is also the identity setpriv gives
// the program, so both uses must agree or the program could not write to its own home.
constexpr uid_t uid_sem_privilegio = 65534; // nobody
constexpr gid_t gid_sem_privilegio = 65534; // nogroup

// Root passes over file permission bits, so a program started as root would not notice a protected
// folder. The tests branch on this to change owner and identity.
bool e_root()
{
    return ::geteuid() == 0;
}

// Run as root, the tests start the program as the unprivileged user through setpriv.
#define PRECISA_DE_USUARIO_SEM_PRIVILEGIO()                                                        \
    do {                                                                                           \
        if (e_root() && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())      \
            QSKIP("setpriv is needed to start the program as an unprivileged user");              \
    } while (false)

// A folder the program's user owns (when the tests run as root: the unprivileged user).
bool cria_pasta_do_usuario(const QString& caminho)
{
    // mkpath accepts a folder that already exists. Parents it creates on the way are not given to
    // the user below, so callers list each level themselves.
    if (!QDir().mkpath(caminho))
        return false;
    // Without root the new folder already belongs to the user running the tests, and the chown is
    // skipped.
    return !e_root() || ::chown(QFile::encodeName(caminho).constData(), uid_sem_privilegio, gid_sem_privilegio) == 0;
}

// Paths come back relative and sorted, so two listings compare equal whatever order the file
// system gives. Hidden files count; empty folders do not show, and a missing root gives an empty
// list.
QStringList arquivos_em(const QString& raiz)
{
    QStringList lista;
    QDirIterator it(raiz, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        lista << QDir(raiz).relativeFilePath(it.next());
    lista.sort();
    return lista;
}

// Returns -1 when the database does not open or the query fails, for instance before the table
// exists, so a caller that polls can take it as "not yet".
int conta_municipios(const QString& arquivo)
{
    int total = -1;
    const QString conexao = QStringLiteral("verificacao");
    {
        // The inner block destroys the query and the handle before removeDatabase, which needs the
        // connection to be out of use. The fixed name can then be added again on the next poll.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
        db.setDatabaseName(arquivo);
        // Read-only opening fails on a missing file instead of creating one, so looking at the
        // database cannot produce it. The option has to be set before open().
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT count(*) FROM MUNICIPIOS")) && q.next())
                total = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(conexao);
    return total;
}

// Leaves a mark in the database between two starts; tem_unidade looks for it afterwards to tell a
// kept database from a rebuilt one.
void grava_unidade(const QString& arquivo, const QString& cnpj)
{
    const QString conexao = QStringLiteral("marca");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
        db.setDatabaseName(arquivo);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO CADASTRO (cad_cd_cnpj, cad_status) VALUES (?, 'N')")));
        q.addBindValue(cnpj);
        QVERIFY(q.exec());
    }
    QSqlDatabase::removeDatabase(conexao);
}

// True for exactly one matching row. A database that does not open, a failed query and a
// duplicated row all give false.
bool tem_unidade(const QString& arquivo, const QString& cnpj)
{
    bool achou = false;
    const QString conexao = QStringLiteral("procura");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
        db.setDatabaseName(arquivo);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT count(*) FROM CADASTRO WHERE cad_cd_cnpj = ?"));
            q.addBindValue(cnpj);
            achou = q.exec() && q.next() && q.value(0).toInt() == 1;
        }
    }
    QSqlDatabase::removeDatabase(conexao);
    return achou;
}

// Gives 0 when the file cannot be examined. Another file renamed over the path would have a
// different number even with the same contents.
ino_t inode(const QString& caminho)
{
    struct stat st {};
    return ::stat(QFile::encodeName(caminho).constData(), &st) == 0 ? st.st_ino : 0;
}

// Gives the owner write access back when the test ends, so the temporary folders can go.
struct DevolveEscrita {
    explicit DevolveEscrita(QString p) : pasta(std::move(p)) {}
    // Adds the owner's write bit to whatever permissions the folder has by then. It runs on early
    // returns from failed checks too, and must be declared after the temporary folder it serves,
    // so that it is destroyed first.
    ~DevolveEscrita() { QFile::setPermissions(pasta, QFileInfo(pasta).permissions() | QFile::WriteOwner); }
    QString pasta;
};

// The user's side of a start: home, data and configuration folders.
struct Usuario {
    explicit Usuario(const QString& raiz)
        : casa(raiz + QStringLiteral("/casa")),
          dados(casa + QStringLiteral("/.local/share")),
          config(casa + QStringLiteral("/.config")),
          execucao(raiz + QStringLiteral("/execucao"))
    {
    }
    bool cria() const
    {
        // Parents come before children, and .local is named on its own because mkpath for the data
        // folder would otherwise leave it owned by root.
        for (const QString& p : {casa, casa + QStringLiteral("/.local"), dados, config, execucao})
            if (!cria_pasta_do_usuario(p))
                return false;
        // Qt expects the runtime folder to belong to the user and be closed to others (mode 0700),
        // and complains on standard error otherwise.
        return QFile::setPermissions(execucao, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString banco() const { return dados + QStringLiteral("/ORVE/based/orve.sqlite"); }

    // The declaration order matters: members are initialised in this order, and dados and config
    // are built from casa.
    QString casa, dados, config, execucao;
};

// The installed program started offscreen as the user; stopped by the test by its id.
class Execucao {
public:
    Execucao(const QString& programa, const Usuario& usuario)
    {
        // The environment starts empty, so the display, folders and language of whoever runs the
        // tests do not reach the program; it sees just the variables inserted here.
        QProcessEnvironment amb;
        amb.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        amb.insert(QStringLiteral("HOME"), usuario.casa);
        amb.insert(QStringLiteral("XDG_DATA_HOME"), usuario.dados);
        amb.insert(QStringLiteral("XDG_CONFIG_HOME"), usuario.config);
        amb.insert(QStringLiteral("XDG_RUNTIME_DIR"), usuario.execucao);
        amb.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        amb.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        processo_.setProcessEnvironment(amb);
        processo_.setWorkingDirectory(usuario.casa);
        // setpriv replaces itself with the program, so the process id stays the same and encerra
        // signals the program directly. Clearing the groups drops root's supplementary groups,
        // which could still open folders.
        if (e_root())
            processo_.start(QStringLiteral("setpriv"),
                            {QStringLiteral("--reuid=%1").arg(uid_sem_privilegio),
                             QStringLiteral("--regid=%1").arg(gid_sem_privilegio), QStringLiteral("--clear-groups"),
                             QStringLiteral("--"), programa});
        else
            processo_.start(programa, {});
        // Lets the process leave the Starting state, because rodando() is true just for Running
        // and espera gives up as soon as it is false.
        processo_.waitForStarted(10000);
    }
    // Covers tests that leave early on a failed check: the program stops before the folders
    // declared ahead of it are removed.
    ~Execucao() { encerra(); }

    bool rodando() const { return processo_.state() == QProcess::Running; }
    QString erros()
    {
        // Reading drains the channel, so the text is accumulated; each call returns what was said
        // since the start, not just the newest part.
        erros_ += QString::fromLocal8Bit(processo_.readAllStandardError());
        return erros_;
    }
    // Waits up to `ms` for `pronto` to hold, while the program runs.
    template <typename F>
    bool espera(F pronto, int ms = 30000)
    {
        QElapsedTimer relogio;
        relogio.start();
        while (relogio.elapsed() < ms) {
            // The condition is tested before the process state, so a result reached just before
            // the program exits still counts.
            if (pronto())
                return true;
            if (!rodando())
                return false;
            // qWait keeps the event loop running, through which QProcess collects output and
            // notices the exit; a plain sleep would not.
            QTest::qWait(100);
        }
        // One last look, since the condition may have come true during the final pause.
        return pronto();
    }
    // The program's start failure message, as said on its standard error (offscreen, its
    // error box waits for an OK nobody presses).
    QString espera_erro()
    {
        // The outcome of the wait is dropped on purpose: on a timeout or an early exit the caller
        // still gets the text so far, to show in its failure message.
        espera([this] { return erros().contains(QStringLiteral("VisualOrve: ")); }, 20000);
        return erros();
    }
    void encerra()
    {
        // Makes a second call harmless, as when a test calls this and the destructor follows. A
        // running program gets a polite request first and is killed if it has not ended after 5
        // seconds.
        if (processo_.state() == QProcess::NotRunning)
            return;
        processo_.terminate();
        if (!processo_.waitForFinished(5000)) {
            processo_.kill();
            processo_.waitForFinished(5000);
        }
    }

private:
    QProcess processo_;
    QString erros_;
};

} // namespace

// Qt Test runs the slots in declaration order. initTestCase installs once and sets the paths the
// others read; if it fails, the others are not run.
class TstInstalacao : public QObject {
    Q_OBJECT

    QTemporaryDir raiz_{QDir::tempPath() + QStringLiteral("/orve-instalacao-XXXXXX")};
    QString prefixo_;
    QString pasta_programa_;

private slots:
    // The build's install rules, into a temporary prefix.
    void initTestCase()
    {
        QVERIFY(raiz_.isValid());
        // Every user walks down to the installation, as under /.
        QVERIFY(QFile::setPermissions(raiz_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                        QFile::ExeOther));
        prefixo_ = raiz_.filePath(QStringLiteral("raiz"));
        pasta_programa_ = prefixo_ + QStringLiteral("/opt/VisualOrve");
        QProcess cmake;
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        cmake.start(QStringLiteral(ORVE_CMAKE),
                    {QStringLiteral("--install"), QStringLiteral(ORVE_PASTA_BUILD), QStringLiteral("--prefix"), prefixo_});
        QVERIFY(cmake.waitForFinished(60000));
        QVERIFY2(cmake.exitCode() == 0, cmake.readAll().constData());
    }

    // The program folder under /opt; the desktop entry, the icon and the package's documents in
    // the standard folders.
    void disposicao()
    {
        // The whole list is compared, so an extra file fails as surely as a missing one. Expected
        // names must be kept in sorted order, capitals first: Setup, VisualOrve, then saida.
        QCOMPARE(arquivos_em(prefixo_),
                 (QStringList{
                     QStringLiteral("opt/VisualOrve/Setup"),
                     QStringLiteral("opt/VisualOrve/VisualOrve"),
                     QStringLiteral("opt/VisualOrve/saida/cadastro.DB"),
                     QStringLiteral("opt/VisualOrve/saida/movimento.DB"),
                     QStringLiteral("usr/share/applications/VisualOrve.desktop"),
                     QStringLiteral("usr/share/doc/orve/changelog.gz"),
                     QStringLiteral("usr/share/doc/orve/copyright"),
                     QStringLiteral("usr/share/icons/hicolor/48x48/apps/visualorve.png"),
                     QStringLiteral("usr/share/icons/hicolor/scalable/apps/visualorve.svg"),
                     QStringLiteral("usr/share/lintian/overrides/orve"),
                 }));
        for (const QString& programa : {QStringLiteral("VisualOrve"), QStringLiteral("Setup")}) {
            const QFileInfo info(pasta_programa_ + u'/' + programa);
            QVERIFY2(info.permissions().testFlag(QFile::ExeOther), qPrintable(programa));
        }
        // An image that cannot be read has size 0x0, so this also catches a missing or broken
        // file.
        QCOMPARE(QImage(prefixo_ + QStringLiteral("/usr/share/icons/hicolor/48x48/apps/visualorve.png")).size(),
                 QSize(48, 48));

        const QString entrada = prefixo_ + QStringLiteral("/usr/share/applications/VisualOrve.desktop");
        QSettings desktop(entrada, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("ORVE - Orvenal"));
        // The entry holds the final path, without the temporary prefix, which stands in for /
        // here.
        QCOMPARE(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("/opt/VisualOrve/VisualOrve"));
        QCOMPARE(desktop.value(QStringLiteral("Icon")).toString(), QStringLiteral("visualorve"));

        const QString validador = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
        QVERIFY2(!validador.isEmpty(), "desktop-file-validate (desktop-file-utils) is missing");
        QProcess valida;
        valida.setProcessChannelMode(QProcess::MergedChannels);
        valida.start(validador, {entrada});
        QVERIFY(valida.waitForFinished(30000));
        const QByteArray saida = valida.readAll();
        // The output is searched as well as the exit code; warnings alone pass.
        QVERIFY2(valida.exitCode() == 0 && !saida.contains("error"), saida.constData());
    }

    // From a program folder the user cannot write to, the program keeps its database in the
    // user's data folder, writes nothing beside itself, and a second start reuses the database.
    void inicio_em_pasta_protegida()
    {
        PRECISA_DE_USUARIO_SEM_PRIVILEGIO();
        const DevolveEscrita devolve(pasta_programa_);
        // Without root, the test user owns the installed folder and has to give up writing to it.
        // As root, the folder is root's and the program runs as someone else.
        if (!e_root())
            QVERIFY(QFile::setPermissions(pasta_programa_, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                               QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        const QStringList instalados = arquivos_em(pasta_programa_);
        const Usuario usuario(raiz_.filePath(QStringLiteral("usuario")));
        QVERIFY(usuario.cria());
        const QString banco = usuario.banco();
        const QString programa = pasta_programa_ + QStringLiteral("/VisualOrve");
        {
            Execucao primeira(programa, usuario);
            // A rollback journal beside the file means a transaction is still open, so the rows
            // are counted after it has gone. A count of -1 or a partial one keeps the wait going
            // until all 5571 rows are there.
            QVERIFY2(primeira.espera([&] {
                         return QFileInfo::exists(banco) && !QFileInfo::exists(banco + QStringLiteral("-journal")) &&
                                conta_municipios(banco) == 5571;
                     }),
                     qPrintable(primeira.erros()));
            QTest::qWait(2000); // the datasets open and the main window shows
            QVERIFY2(primeira.rodando(), qPrintable(primeira.erros()));
            QVERIFY2(!primeira.erros().contains(QStringLiteral("VisualOrve: ")), qPrintable(primeira.erros()));
        }
        QCOMPARE(arquivos_em(pasta_programa_), instalados);
        const ino_t criado = inode(banco);
        grava_unidade(banco, QStringLiteral("40718265000144"));
        {
            Execucao segunda(programa, usuario);
            // A fixed pause, because the database already meets the first start's condition and
            // espera would return at once.
            QTest::qWait(4000); // start-up pause, table rebuild, datasets, main window
            QVERIFY2(segunda.rodando(), qPrintable(segunda.erros()));
            QVERIFY2(!segunda.erros().contains(QStringLiteral("VisualOrve: ")), qPrintable(segunda.erros()));
        }
        // The inode and the marked row complete each other: the first shows the file was not
        // swapped, the second that its contents were not rebuilt.
        QCOMPARE(inode(banco), criado);
        QVERIFY(tem_unidade(banco, QStringLiteral("40718265000144")));
        QCOMPARE(arquivos_em(pasta_programa_), instalados);
    }

    // Starts that cannot go on: a clear message and no database anywhere.
    void inicio_recusado_data()
    {
        // The messages carry %1, %2 and %3 because the folders they name are created later,
        // separately for each row.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("sem saida") << QStringLiteral("sem saida")
                                   << QStringLiteral("VisualOrve: O ORVE não pode ser iniciado: não foi encontrado o "
                                                     "modelo das tabelas do disquete %1/saida/cadastro.DB (pasta "
                                                     "saida da instalação).\nReinstale o ORVE.");
        QTest::newRow("pasta de dados protegida")
            << QStringLiteral("dados protegidos")
            << QStringLiteral("VisualOrve: Não foi possível abrir o banco de dados.\n\nNão foi possível criar a pasta "
                              "do banco de dados %2/ORVE/based.");
        QTest::newRow("alias numa pasta que não existe")
            << QStringLiteral("alias ausente")
            << QStringLiteral("VisualOrve: Não foi possível abrir o banco de dados.\n\nA pasta %3, configurada para o "
                              "alias ORVEDBPX, não existe.");
    }
    void inicio_recusado()
    {
        PRECISA_DE_USUARIO_SEM_PRIVILEGIO();
        QFETCH(QString, caso);
        QFETCH(QString, mensagem);

        QTemporaryDir pasta(raiz_.filePath(QStringLiteral("recusa-XXXXXX")));
        // QTemporaryDir creates its folder for the owner alone; without the wider permissions the
        // unprivileged user could not reach anything inside.
        QVERIFY(QFile::setPermissions(pasta.path(), QFileInfo(raiz_.path()).permissions()));
        const Usuario usuario(pasta.filePath(QStringLiteral("usuario")));
        QVERIFY(usuario.cria());

        // A copy of the installed folder, without saida/ for its case.
        const QString programa_pasta = pasta.filePath(QStringLiteral("VisualOrve"));
        QVERIFY(QDir().mkpath(programa_pasta));
        // QFile::copy carries the permissions over, so the copy stays executable.
        QVERIFY(QFile::copy(pasta_programa_ + QStringLiteral("/VisualOrve"), programa_pasta + QStringLiteral("/VisualOrve")));
        if (caso != QStringLiteral("sem saida")) {
            QVERIFY(QDir().mkpath(programa_pasta + QStringLiteral("/saida")));
            for (const QString& nome : {QStringLiteral("cadastro.DB"), QStringLiteral("movimento.DB")})
                QVERIFY(QFile::copy(pasta_programa_ + QStringLiteral("/saida/") + nome,
                                    programa_pasta + QStringLiteral("/saida/") + nome));
        }
        const DevolveEscrita devolve_programa(programa_pasta);
        const DevolveEscrita devolve_dados(usuario.dados);
        // Write access goes after the copying is done, since the copies need it; 0755, for
        // example, becomes 0555.
        QVERIFY(QFile::setPermissions(programa_pasta, QFileInfo(pasta_programa_).permissions() &
                                                          ~(QFile::WriteUser | QFile::WriteOwner | QFile::WriteGroup)));

        // The parent folder is not created either, so the last check of the test can show that the
        // program did not make the path itself.
        const QString alias_ausente = pasta.filePath(QStringLiteral("disco-nao-montado/based"));
        if (caso == QStringLiteral("dados protegidos")) {
            // The data folder belongs to someone else.
            QVERIFY(QFile::setPermissions(usuario.dados, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                             QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
            // Had the program's user remained the owner, it could have given itself write access
            // back.
            if (e_root())
                QCOMPARE(::chown(QFile::encodeName(usuario.dados).constData(), 0, 0), 0);
        } else if (caso == QStringLiteral("alias ausente")) {
            QSettings motor(usuario.config + QStringLiteral("/ORVE/motor.ini"), QSettings::IniFormat);
            motor.setValue(QStringLiteral("aliases/ORVEDBPX"), alias_ausente);
            // Puts the alias on disk before the program starts and reads it; status() then reports
            // a failed write.
            motor.sync();
            QCOMPARE(motor.status(), QSettings::NoError);
        }

        Execucao execucao(programa_pasta + QStringLiteral("/VisualOrve"), usuario);
        const QString erros = execucao.espera_erro();
        // Each message holds one of the markers, and replace leaves the text alone when the others
        // are absent.
        mensagem.replace(QStringLiteral("%1"), programa_pasta)
            .replace(QStringLiteral("%2"), usuario.dados)
            .replace(QStringLiteral("%3"), alias_ausente);
        QVERIFY2(erros.contains(mensagem), qPrintable(erros));
        execucao.encerra();

        // Checked after the program has stopped, so nothing can still be written. An empty folder
        // left behind would pass, as files alone are listed.
        QCOMPARE(arquivos_em(usuario.dados), QStringList{});
        QVERIFY(!QFileInfo::exists(programa_pasta + QStringLiteral("/based")));
        QVERIFY(!QFileInfo::exists(alias_ausente));
    }
};

// The test itself needs no display: the graphical program runs in its own process, and QImage
// works without a GUI application.
QTEST_GUILESS_MAIN(TstInstalacao)
#include "tst_instalacao.moc"
