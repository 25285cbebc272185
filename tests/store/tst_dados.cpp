// The data layer on a real SQLite file in a temporary program folder.
#include "apoio_testes.h"
#include "batch_move.h"
#include "configuracao_motor.h"
#include "historico_fechamentos.h"
#include "massa_dados.h"
#include "un_dm_dados.h"

#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace orve;

namespace {

// Takes the text as a UTF-16 literal and reads it up to its terminating zero, so accented names
// such as "cad_nm_responsável" reach the comparisons unchanged whatever encoding narrow literals
// have.
QString s(const char16_t* t) { return QString::fromUtf16(t); }

// Inserts a note through the given dataset; returns its auto-increment number.
qlonglong nova_nota(Dataset& ds, const QString& nf, const QString& emitente, const QString& mes,
                    const QString& gerado, const QString& unidade = QStringLiteral("40718265000144"))
{
    // The note exists only in the dataset's edit buffer until Post; if an assignment throws before
    // that, the table has no new row. Field names are given in mixed case because FieldByName
    // ignores case.
    ds.Insert();
    ds.FieldByName(u"mov_nr_nf").setAsString(nf);
    ds.FieldByName(u"MOV_CD_CNPJ").setAsString(emitente);
    ds.FieldByName(u"mov_dt_referencia").setAsString(mes);
    ds.FieldByName(u"mov_tp_gerado").setAsString(gerado);
    ds.FieldByName(u"cad_cd_cnpj").setAsString(unidade);
    ds.Post();
    // After Post the cursor stands on the new row, which is why its number can be read here. A row
    // the dataset's filter refuses leaves the selection at once, and this would then read another
    // row, so the tests that use the returned number insert through a dataset on which they set no
    // filter.
    return ds.FieldByName(u"mov_cd_controle").AsVariant().toLongLong();
}

// Adds a unit through the dataset and leaves it in browse state on the new row. Texts are cut to
// the field widths, so a cnpj above 28 characters or a status above 2 would not be stored as
// given.
void nova_unidade(Dataset& ds, const QString& cnpj, const QString& status, const QString& nome = QStringLiteral("U"))
{
    ds.Insert();
    ds.FieldByName(u"cad_cd_cnpj").setAsString(cnpj);
    ds.FieldByName(u"cad_status").setAsString(status);
    ds.FieldByName(u"cad_dc_unidade").setAsString(nome);
    ds.Post();
}

// Reads one field over the whole selection in its current order. It moves the cursor and leaves it
// on the last row with Eof set, so anything a test wants to know about the current row has to be
// checked before this call.
QStringList coluna(Dataset& ds, QStringView campo)
{
    QStringList valores;
    for (ds.First(); !ds.Eof(); ds.Next())
        valores << ds.FieldByName(campo).AsString();
    return valores;
}

// A layout as "name:type[:width]" items.
QStringList descreve(const EstruturaTabela& e)
{
    QStringList itens;
    for (const DefinicaoCampo& c : e.campos) {
        // A type outside the switch would leave this text empty and give an item such as "name:",
        // which equals no expected item, so a new field type shows up as a failed comparison
        // instead of passing unnoticed.
        const char* tipo = "";
        switch (c.tipo) {
        case TipoCampo::AutoIncremento: tipo = "+"; break;
        case TipoCampo::Alfa: tipo = "A"; break;
        case TipoCampo::Data: tipo = "D"; break;
        case TipoCampo::Timestamp: tipo = "@"; break;
        case TipoCampo::Numero: tipo = "N"; break;
        case TipoCampo::Curto: tipo = "S"; break;
        case TipoCampo::Longo: tipo = "I"; break;
        }
        QString item = c.nome + QLatin1Char(':') + QLatin1String(tipo);
        // Only text fields carry a width in the description: a text field of 4 becomes
        // "cad_sg_uf:A:4", while a date is just "mov_dt_notaf:D". The width of another type is
        // therefore not compared.
        if (c.tipo == TipoCampo::Alfa)
            item += QLatin1Char(':') + QString::number(c.tamanho);
        itens << item;
    }
    return itens;
}

// One value of a row as the table holds it, read past every dataset.
QVariant na_tabela(const QString& tabela, const QString& campo, qlonglong rowid)
{
    // Uses the same named connection as the datasets, so it also sees what an unfinished
    // transaction on that connection has written.
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    // Names can't be bound as parameters, so they go into the text inside double quotes. Quoted
    // names are case-sensitive on the server, and the tables keep theirs in lower case, hence
    // toLower on both.
    q.prepare(QStringLiteral("SELECT \"%1\" FROM \"%2\" WHERE rowid = ?").arg(campo.toLower(), tabela.toLower()));
    q.addBindValue(rowid);
    // A marker text stands for "no such row", so a test can tell a deleted row from a field that
    // is NULL. A statement that fails gives the same marker.
    if (!q.exec() || !q.next())
        return QStringLiteral("<sem linha>");
    return q.value(0);
}

// Stores notes 1..n straight into the table (every 7th one sent, value 1.5 x its number);
// returns their numbers as text.
QStringList notas_em_massa(int n)
{
    // The callback gets a zero-based index, so the note number is i + 1. For i = 6 the note is
    // "7", it is marked "S", and its value is 7 * 1.5 = 10.5. The rows bypass the datasets, so a
    // dataset already open needs a Refresh or a new filter before it shows them.
    const QString erro = teste::guarda_notas(n, [](int i) {
        teste::NotaTeste nota = teste::NotaTeste::vazia();
        nota.nf = QString::number(i + 1);
        nota.gerado = (i + 1) % 7 == 0 ? QStringLiteral("S") : QStringLiteral("N");
        nota.mes = QStringLiteral("012001");
        nota.valor = (i + 1) * 1.5;
        return nota;
    });
    // A failure is only logged, because the QVERIFY macros return without a value and this
    // function has to return a list. The counts the callers compare afterwards then fail.
    if (!erro.isEmpty())
        qWarning() << erro;
    QStringList numeros;
    for (int i = 1; i <= n; ++i)
        numeros << QString::number(i);
    return numeros;
}

using Mudanca = QPair<Alteracao, int>;

// Turns the recorded signals into pairs of change kind and row, in the order they were sent, so a
// whole sequence can be compared in one go.
QList<Mudanca> mudancas(QSignalSpy& espiao)
{
    QList<Mudanca> lista;
    for (const auto& sinal : espiao)
        lista << Mudanca{sinal.at(0).value<Alteracao>(), sinal.at(1).toInt()};
    // Emptying the spy makes the next call report only newer signals. A second spy on the same
    // dataset is not touched and keeps its own count.
    espiao.clear();
    return lista;
}

// Changes the database behind the datasets' backs, the way another statement would. A failed check
// in here returns from this helper only; the calling test is marked as failed but goes on with its
// next line.
void executa_sql(const QString& sql, const QVariantList& parametros = {})
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    if (parametros.isEmpty()) { // the server prepares no DROP or CREATE
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        return;
    }
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    // Parameters are bound by position, so the list has to follow the order of the question marks
    // in the text.
    for (const QVariant& p : parametros)
        q.addBindValue(p);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

} // namespace

// Each private slot without the _data suffix is one test, and its _data slot gives the rows it
// runs with. Qt Test calls init before and cleanup after every run, once per data row, so each row
// starts on its own new database and no test depends on what another one stored.
class TesteDados : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;

private slots:
    // Opens a new temporary program folder with its data module. Auto-increment numbers start
    // again at 1, which tests such as estados_e_auto_incremento count on.
    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>();
    }

    void cleanup()
    {
        // Runs after a failed test too. The database has to go here and not at the next init:
        // make_unique builds the new object before the assignment drops the old one, so two of
        // them would exist at once under the same connection name.
        banco_.reset();
    }

    // Items follow the column order of the table, and the spelling of the names counts:
    // "Cad_controle" and "Mov_cd_validade" keep their capital letter, because the layout is
    // compared exactly and only the check against the database lowers the names.
    void layouts_das_tabelas_data()
    {
        QTest::addColumn<QString>("tabela");
        QTest::addColumn<QStringList>("esperado"); // name:type[:width]
        QTest::newRow("CADASTRO") << QStringLiteral("CADASTRO")
                                  << QStringList{s(u"cad_dc_unidade:A:70"), s(u"cad_dc_endereco:A:70"),
                                                 s(u"cad_dc_bairro:A:70"), s(u"cad_nr_cep:A:18"),
                                                 s(u"cad_sg_uf:A:4"), s(u"cad_nm_responsável:A:70"),
                                                 s(u"cad_nr_fone:A:22"), s(u"cad_nr_fax:A:22"),
                                                 s(u"cad_dc_email:A:70"), s(u"cad_dc_municipio:A:70"),
                                                 s(u"cad_cd_municipio:A:12"), s(u"cad_cd_cnpj:A:28"),
                                                 s(u"cad_status:A:2"), s(u"Cad_controle:+")};
        QTest::newRow("MOVIMENTO") << QStringLiteral("MOVIMENTO")
                                   << QStringList{s(u"mov_cd_controle:+"), s(u"cad_cd_cnpj:A:28"),
                                                  s(u"mov_nr_processo:A:24"), s(u"mov_dt_processo:D"),
                                                  s(u"mov_dt_notaf:D"), s(u"mov_vl_valor:N"),
                                                  s(u"mov_cd_cnpj:A:28"), s(u"mov_nr_inscricao:A:28"),
                                                  s(u"mov_dt_referencia:A:12"), s(u"mov_tp_retificadora:A:2"),
                                                  s(u"mov_tp_gerado:A:2"), s(u"mov_nr_nf:A:30"),
                                                  s(u"Mov_cd_validade:A:1"), s(u"mov_cd_chave:A:50")};
        QTest::newRow("REFERENCIAS") << QStringLiteral("REFERENCIAS")
                                     << QStringList{s(u"ref_controle:+"), s(u"cad_cd_cnpj:A:28"),
                                                    s(u"ref_mesreferencia:A:12")};
        QTest::newRow("MUNICIPIOS") << QStringLiteral("MUNICIPIOS")
                                    << QStringList{s(u"AR_AGRE:S"), s(u"AR_DESCR:A:70"), s(u"AR_CODNOVO:A:12"),
                                                   s(u"AR_DELEGAC:A:2"), s(u"AR_TOTP:N"), s(u"AR_TOTA:N")};
    }

    // The layout the program uses and the columns of the file it created, in order.
    void layouts_das_tabelas()
    {
        QFETCH(QString, tabela);
        QFETCH(QStringList, esperado);
        // The rows name the tables in capitals and the lookup gets them in lower case, so the name
        // in the layout and the name asked for may differ in case. The check for null has to come
        // before the dereference below.
        const EstruturaTabela* e = estrutura_por_nome(tabela.toLower());
        QVERIFY(e);
        QCOMPARE(descreve(*e), esperado);

        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        if (teste::no_servidor()) {
            QVERIFY(q.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns WHERE table_name = ? "
                                             "AND table_schema = current_schema() AND column_name <> 'rowid' "
                                             "ORDER BY ordinal_position")));
            q.addBindValue(tabela.toLower());
            QVERIFY(q.exec());
        } else {
            QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(\"%1\")").arg(tabela)));
        }
        QStringList colunas;
        while (q.next())
            colunas << q.value(q.record().count() > 1 ? 1 : 0).toString();
        // Names are the same in any case on both engines; the tables keep them in lower case.
        QStringList nomes;
        for (const QString& item : esperado)
            nomes << item.section(QLatin1Char(':'), 0, 0).toLower();
        // Comparing whole lists covers three things at once: no column is absent, none is extra,
        // and they stand in the same order as in the layout.
        QCOMPARE(colunas, nomes);
    }

    void dados_de_instalacao()
    {
        Dataset& m = *banco_->dm->qry_municipios;
        // The count comes from a dataset the module opened by itself, so it shows that creating
        // the database also filled the table of municipalities.
        QCOMPARE(m.RecordCount(), 5571);
        // A dataset of its own leaves the selection of qry_municipios alone, which is walked in
        // full further down.
        Dataset sp(QString::fromLatin1(nome_banco), QStringLiteral("sp"));
        sp.setSql(QStringLiteral("municipios"), Filtro::igual(QStringLiteral("AR_CODNOVO"), QStringLiteral("3550308")));
        sp.Open();
        QCOMPARE(sp.RecordCount(), 1);
        QCOMPARE(sp.FieldByName(u"AR_DESCR").AsString(), s(u"São Paulo - SP"));
        QCOMPARE(sp.FieldByName(u"ar_delegac").AsString(), QStringLiteral("SP"));
        QCOMPARE(sp.FieldByName(u"AR_TOTP").AsVariant().toDouble(), 0.0);

        // Offered in alphabetical order, accents sorting with their letters.
        QStringList nomes;
        for (m.First(); !m.Eof(); m.Next())
            nomes << m.FieldByName(u"AR_DESCR").AsString();
        QCOMPARE(nomes.first(), s(u"Abadia de Goiás - GO"));
        // By plain character codes "Á" comes after every unaccented letter, which would put
        // "Águas" behind "Alagoinhas". With the accent folded, "ag" sorts before "al", and that is
        // the order expected here.
        QVERIFY(nomes.indexOf(s(u"Águas Belas - PE")) < nomes.indexOf(s(u"Alagoinhas - BA")));
    }

    // A second start finds the file and leaves its rows alone.
    void banco_existente_nao_e_sobrescrito()
    {
        // This unit is the row that would disappear if the second start created the database
        // again; finding it at the end shows that the file was kept.
        nova_unidade(*banco_->dm->tab_cadastros_nao_env, QStringLiteral("40718265000144"), QStringLiteral("N"));
        const QString arquivo = banco_->dm->arquivo_banco();
        banco_->fecha();
        // The table rebuild runs while the database is closed, between fecha and abre, in the
        // place it has when the program starts.
        reconstroi_tabelas(banco_->pasta.caminho());
        banco_->abre();
        QCOMPARE(banco_->dm->arquivo_banco(), arquivo);
        QCOMPARE(banco_->dm->tab_cadastros_nao_env->RecordCount(), 1);
        // The municipalities are counted again because a start that loaded the installation data a
        // second time would change this number or fail.
        QCOMPARE(banco_->dm->qry_municipios->RecordCount(), 5571);
    }

    // Starting again on a healthy file (the table-file rebuild, then the data module with the
    // datasets that stay open) only reads it: the file is byte for byte as it was.
    void partida_nao_escreve_no_banco()
    {
        if (teste::no_servidor())
            QSKIP("o banco do servidor não é um arquivo desta estação");
        nova_unidade(*banco_->dm->tab_cadastros_nao_env, QStringLiteral("40718265000144"), QStringLiteral("N"));
        notas_em_massa(50);
        // The path is read while the module is open, since the database is closed on the next line
        // and the file is then compared from outside.
        const QString arquivo = banco_->dm->arquivo_banco();
        banco_->fecha();
        // Reads the whole file again at each call. A file that can't be opened gives an empty
        // array, and the check that the first reading is not empty keeps two failed readings from
        // passing as equal contents.
        auto conteudo = [&] {
            QFile f(arquivo);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray antes = conteudo();
        QVERIFY(!antes.isEmpty());

        reconstroi_tabelas(banco_->pasta.caminho());
        // Compared once after the rebuild and once after the module has opened, so a failure tells
        // which of the two steps wrote to the file.
        QVERIFY(conteudo() == antes);
        banco_->abre();
        // Opening a dataset does not read its selection yet; asking for the count does. The second
        // comparison therefore covers a real read and not only the opening.
        QCOMPARE(banco_->dm->tab_movimento_dupli->RecordCount(), 50);
        QVERIFY(conteudo() == antes);
    }

    // A database of the first schema version opens with its rows, its sent-state index
    // narrowed to the unsent notes, the access-key column (empty on the old notes), the
    // record of closes, and the current version.
    void esquema_antigo_atualizado()
    {
        if (teste::no_servidor())
            QSKIP("o servidor começa no esquema atual");
        nova_unidade(*banco_->dm->tab_cadastros_nao_env, QStringLiteral("40718265000144"), QStringLiteral("N"));
        const QString arquivo = banco_->dm->arquivo_banco();
        banco_->fecha();
        // Runs one statement on the connection "antigo" and returns the first value of its result,
        // or an invalid value when there is no row, as with DROP or CREATE. The query and the
        // connection handle live only inside the call, so none is left when the connection is
        // removed.
        auto consulta = [&](const QString& sql) {
            QSqlDatabase db = QSqlDatabase::database(QStringLiteral("antigo"));
            QSqlQuery q(db);
            if (!q.exec(sql))
                qWarning() << q.lastError().text();
            return q.next() ? q.value(0) : QVariant();
        };
        {
            // The block limits the life of this handle. removeDatabase below needs every
            // QSqlDatabase and QSqlQuery of that connection to be gone, or Qt warns that it is
            // still in use.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("antigo"));
            db.setDatabaseName(arquivo);
            QVERIFY(db.open());
            // From here the present file is turned back into the first schema: the index over all
            // notes instead of the unsent ones, and no access key.
            consulta(QStringLiteral("DROP INDEX mov_gerado"));
            consulta(QStringLiteral("CREATE INDEX mov_gerado ON MOVIMENTO (mov_tp_gerado)"));
            // The index has to go before the column it covers, because SQLite refuses to drop a
            // column that an index uses.
            consulta(QStringLiteral("DROP INDEX mov_chave"));
            consulta(QStringLiteral("ALTER TABLE MOVIMENTO DROP COLUMN mov_cd_chave"));
            consulta(QStringLiteral("PRAGMA user_version = 1"));
            // Three notes are stored while the old schema is in place, so they go through the
            // upgrade as existing rows. Only i = 1 is marked as sent, which leaves two unsent
            // notes for the check at the end.
            const QString erro = teste::guarda_notas(3, [](int i) {
                teste::NotaTeste nota = teste::NotaTeste::vazia();
                nota.unidade = QStringLiteral("40718265000144");
                nota.gerado = i == 1 ? QStringLiteral("S") : QStringLiteral("N");
                return nota;
            }, db);
            QVERIFY2(erro.isEmpty(), qPrintable(erro));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("antigo"));
        // Opening the module is what upgrades the file; everything after this line looks at the
        // result.
        banco_->abre();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("antigo"));
            db.setDatabaseName(arquivo);
            QVERIFY(db.open());
            QCOMPARE(consulta(QStringLiteral("PRAGMA user_version")).toInt(), 4);
            // The record of closes is there, empty.
            QCOMPARE(consulta(QStringLiteral("SELECT count(*) FROM FECHAMENTOS")).toInt(), 0);
                        // The comparison with '' is not true for NULL, so a count of 3 shows that
                        // the upgrade gave the old notes an empty text and not a null.
                        QCOMPARE(consulta(QStringLiteral("SELECT count(*) FROM MOVIMENTO WHERE mov_cd_chave = ''")).toInt(), 3);
            // The lookup returns an invalid value when no object has that name, so a valid one
            // means the index on the access key was created again.
            QVERIFY(consulta(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'mov_chave'")).isValid());
            // The stored CREATE text of the index is searched for its condition. An index of the
            // same name without the WHERE part, like the one created above, would not pass.
            QVERIFY(consulta(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'mov_gerado'"))
                        .toString()
                        .contains(QStringLiteral("WHERE mov_tp_gerado = 'N'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("antigo"));
        QCOMPARE(banco_->dm->tab_cadastros_nao_env->RecordCount(), 1);
        Dataset& nao_enviadas = *banco_->dm->tab_movimento_nao_env;
        nao_enviadas.setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        // Of the notes i = 0, 1 and 2, the filter leaves 0 and 2.
        QCOMPARE(nao_enviadas.RecordCount(), 2);
    }

    // The alias names based/ beneath the program folder unless the engine's configuration
    // points it elsewhere.
    void pasta_do_alias()
    {
        if (teste::no_servidor())
            QSKIP("o alias nomeia o servidor");
        QCOMPARE(banco_->dm->pasta_banco(), QDir(banco_->pasta.caminho()).filePath(QStringLiteral("based")));
        QVERIFY(QFileInfo::exists(banco_->dm->arquivo_banco()));

        teste::PastaTemporaria outra;
        // The same kind of user settings the engine's configuration is kept in. A value under
        // "aliases/" replaces the default folder for that alias.
        QSettings motor(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVE"), QStringLiteral("motor"));
        motor.setValue(QStringLiteral("aliases/ORVEDBPX"), outra.caminho());
        // Writes the value to disk now, so that it is in the file before the module is opened
        // again.
        motor.sync();
        // Makes sure the value went beneath the generic configuration folder and not to some other
        // place.
        QVERIFY(motor.fileName().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        // The folder is chosen when the database is opened, so a changed alias takes effect only
        // after closing and opening again.
        banco_->fecha();
        banco_->abre();
        // The alias is removed before the checks, because a failed check returns from the test at
        // once and would leave the setting behind for the tests that follow.
        motor.remove(QStringLiteral("aliases/ORVEDBPX"));
        motor.sync();
        QCOMPARE(banco_->dm->pasta_banco(), outra.caminho());
        QCOMPARE(banco_->dm->qry_municipios->RecordCount(), 5571);
        QVERIFY(banco_->dm->arquivo_banco().startsWith(outra.caminho()));
        // The database lies in the folder "outra", which is deleted when this function returns,
        // before cleanup runs. It has to be closed before that.
        banco_->fecha();
    }

    void nomes_de_campo_sem_distincao_de_caixa()
    {
        Dataset& c = *banco_->dm->tab_cadastros_nao_env;
        c.Insert();
        // The name has an accented capital, "Á", against "á" in the layout, so a comparison that
        // folds only the letters A to Z would not find the field.
        c.FieldByName(s(u"CAD_NM_RESPONSÁVEL")).setAsString(s(u"José"));
        QCOMPARE(c.FieldByName(s(u"cad_nm_responsável")).AsString(), s(u"José"));
        // An unknown name throws; it neither returns null nor a blank field. FindField is the call
        // to use when a field may be absent.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, c.FieldByName(u"cad_inexistente"));
        c.Cancel();
    }

    // The number chooses the filter in the switch of the test. The notes are marked N, S, N and G
    // in this order, so "not N" and "S or G" have to give the same two notes, reached by two
    // different conditions.
    void filtros_data()
    {
        QTest::addColumn<int>("forma");
        QTest::addColumn<QStringList>("notas");
        QTest::newRow("igual") << 0 << QStringList{QStringLiteral("1"), QStringLiteral("3")};
        QTest::newRow("diferente") << 1 << QStringList{QStringLiteral("2"), QStringLiteral("4")};
        QTest::newRow("(a)or(b)") << 2 << QStringList{QStringLiteral("2"), QStringLiteral("4")};
        QTest::newRow("sem filtro") << 3
                                    << QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                                   QStringLiteral("4")};
    }

    // The three filter forms, RecordCount after the filter, and the cursor on the first row.
    void filtros()
    {
        QFETCH(int, forma);
        QFETCH(QStringList, notas);
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        // The notes go in while no filter is set, so all four stay in the selection until the
        // filter under test narrows it.
        nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        nova_nota(t, QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("S"));
        nova_nota(t, QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("022001"), QStringLiteral("N"));
        nova_nota(t, QStringLiteral("4"), QStringLiteral("A"), QStringLiteral("022001"), QStringLiteral("G"));
        const QString campo = QStringLiteral("MOV_TP_GERADO");
        switch (forma) {
        case 0: t.setFilter(Filtro::igual(campo, QStringLiteral("N"))); break;
        case 1: t.setFilter(Filtro::diferente(campo, QStringLiteral("N"))); break;
        case 2:
            t.setFilter(Filtro::ou(Filtro::igual(campo, QStringLiteral("S")), Filtro::igual(campo, QStringLiteral("G"))));
            break;
        // An empty optional removes the filter, and the selection is the whole table again.
        default: t.setFilter(std::nullopt); break;
        }
        QCOMPARE(t.RecordCount(), notas.size());
        // This check has to stand before coluna, which walks to the end. It shows that setting a
        // filter puts the cursor on the first row that passes.
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), notas.first());
        QCOMPARE(coluna(t, u"mov_nr_nf"), notas);
    }

    // A value range joined to other conditions by "and"; the bounds are numbers, compared as
    // numbers (10 > 9.5, where texts would say otherwise); the sum covers what passes.
    void filtro_por_faixa_data()
    {
        QTest::addColumn<QVariant>("minimo");
        QTest::addColumn<QVariant>("maximo");
        QTest::addColumn<QStringList>("notas");
        QTest::addColumn<double>("soma");
        // The values are 2, 9.5, 10, 10 and 100, and note 4 is the only one marked S. From 9.5 to
        // 10 notes 2 and 3 pass and sum to 19.5; note 4 has the right value but fails the other
        // condition. An invalid bound means that side is open, and the sum of no rows is 0.
        QTest::newRow("de 9,5 a 10") << QVariant(9.5) << QVariant(10.0) << QStringList{QStringLiteral("2"), QStringLiteral("3")} << 19.5;
        QTest::newRow("a partir de 10") << QVariant(10.0) << QVariant() << QStringList{QStringLiteral("3"), QStringLiteral("5")} << 110.0;
        QTest::newRow("até 9,5") << QVariant() << QVariant(9.5) << QStringList{QStringLiteral("1"), QStringLiteral("2")} << 11.5;
        QTest::newRow("nenhuma") << QVariant(500.0) << QVariant() << QStringList{} << 0.0;
    }

    void filtro_por_faixa()
    {
        QFETCH(QVariant, minimo);
        QFETCH(QVariant, maximo);
        QFETCH(QStringList, notas);
        QFETCH(double, soma);
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        const double valores[] = {2, 9.5, 10, 10, 100};
        const char* gerados[] = {"N", "N", "N", "S", "N"};
        for (int i = 0; i < 5; ++i) {
            nova_nota(t, QString::number(i + 1), QStringLiteral("A"), QStringLiteral("012001"), QString::fromLatin1(gerados[i]));
            // nova_nota takes no value, so the note is opened again to set it; the cursor is still
            // on the row just posted.
            t.Edit();
            t.FieldByName(u"mov_vl_valor").setAsVariant(valores[i]);
            t.Post();
        }
        const QString valor = QStringLiteral("mov_vl_valor");
        // The filter is built up step by step, each part wrapping the former one. With both bounds
        // the result is ((N and at least the minimum) and at most the maximum).
        Filtro f = Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N"));
        if (minimo.isValid())
            f = Filtro::e(f, Filtro::maior_ou_igual(valor, minimo));
        if (maximo.isValid())
            f = Filtro::e(f, Filtro::menor_ou_igual(valor, maximo));
        t.setFilter(f);
        QCOMPARE(coluna(t, u"mov_nr_nf"), notas);
        QCOMPARE(t.soma(u"MOV_VL_VALOR"), soma);
    }

    // A selection ordered by a field, either way; equal values keep the table's order. Moving,
    // deleting, editing and the one-pass walk go by the selection's order; a new row shows after
    // the last one until the next refresh puts it in its place.
    void selecao_ordenada()
    {
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        // Notes 1 to 5 have the issuers B, C, A, B and A. Ascending, this gives A: 3 and 5, B: 1
        // and 4, C: 2.
        const char* emitentes[] = {"B", "C", "A", "B", "A"};
        for (int i = 0; i < 5; ++i)
            nova_nota(t, QString::number(i + 1), QString::fromLatin1(emitentes[i]), QStringLiteral("012001"), QStringLiteral("N"));
        t.setOrdem(OrdemDataset{QStringLiteral("MOV_CD_CNPJ")});
        QCOMPARE(coluna(t, u"mov_nr_nf"), (QStringList{QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("1"),
                                                      QStringLiteral("4"), QStringLiteral("2")}));
        // Descending reverses the groups but not the rows within them: C: 2, then B: 1 and 4, then
        // A: 3 and 5. Reversing the ascending list would have given 4 before 1 and 5 before 3.
        t.setOrdem(OrdemDataset{QStringLiteral("mov_cd_cnpj"), true});
        QCOMPARE(coluna(t, u"mov_nr_nf"), (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("4"),
                                                      QStringLiteral("3"), QStringLiteral("5")}));
        // Rows count from 0, and coluna has just walked to the end of five rows, so the cursor is
        // on row 4.
        QCOMPARE(t.RecNo(), 4);

        t.setRecNo(1);
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("1"));
        // Deleting row 1, note 1, leaves the cursor at the same position, where note 4 has moved
        // up. The order is now 2, 4, 3, 5, so note 3 is found at row 2.
        t.Delete();
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("4"));
        QVERIFY(t.Locate(QStringLiteral("mov_nr_nf"), QStringLiteral("3")));
        QCOMPARE(t.RecNo(), 2);

        t.Edit();
        t.FieldByName(u"mov_nr_processo").setAsString(QStringLiteral("editada"));
        t.Post();
        QCOMPARE(t.RecNo(), 2);
        QCOMPARE(t.FieldByName(u"mov_nr_processo").AsString(), QStringLiteral("editada"));

        // Issuer Z belongs at the top of a descending order, but a new row is shown last, at row
        // 4, and stays there until Refresh.
        nova_nota(t, QStringLiteral("6"), QStringLiteral("Z"), QStringLiteral("012001"), QStringLiteral("N"));
        QCOMPARE(t.RecNo(), 4);
        const QStringList esperado{QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5"),
                                   QStringLiteral("6")};
        QCOMPARE(coluna(t, u"mov_nr_nf"), esperado);
        // percorrer hands over plain values without names, so the position of the field has to be
        // found first. The loop stops only at a match and needs the field to be in the dataset.
        int nf = 0;
        while (t.Fields(nf).nome() != QStringLiteral("mov_nr_nf"))
            ++nf;
        QStringList percorridas;
        // The walk starts at the first row by itself: coluna had left the cursor at the end, and
        // all five rows are still handed over.
        t.percorrer([&](const QVariantList& v) { percorridas << v.value(nf).toString(); });
        QCOMPARE(percorridas, esperado);
        t.Refresh();
        QCOMPARE(coluna(t, u"mov_nr_nf").first(), QStringLiteral("6"));
        // Of the rows that match, Locate finds the one at the top of the order, not the oldest.
        QVERIFY(t.Locate(QStringLiteral("mov_dt_referencia"), QStringLiteral("012001")));
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("6"));
        QVERIFY_THROWS_EXCEPTION(ErroBanco, t.setOrdem(OrdemDataset{QStringLiteral("nao_existe")}));
        // Without an order the rows come back in table order. Note 1 was deleted above, so five
        // remain.
        t.setOrdem(std::nullopt);
        QCOMPARE(coluna(t, u"mov_nr_nf"), (QStringList{QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                                      QStringLiteral("5"), QStringLiteral("6")}));
    }

    // Comparisons are exact: case and blanks count.
    void filtro_exato()
    {
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        // Each note differs from the usual text in one field only: note 1 has a small "n", note 2
        // a blank after the month. A comparison that ignored case or trailing blanks would find
        // both notes in one of the filters below.
        nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("n"));
        nova_nota(t, QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("012001 "), QStringLiteral("N"));
        t.setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        QCOMPARE(coluna(t, u"mov_nr_nf"), QStringList{QStringLiteral("2")});
        t.setFilter(Filtro::igual(QStringLiteral("mov_dt_referencia"), QStringLiteral("012001")));
        QCOMPARE(coluna(t, u"mov_nr_nf"), QStringList{QStringLiteral("1")});
        QVERIFY_THROWS_EXCEPTION(ErroBanco, t.setFilter(Filtro::igual(QStringLiteral("nao_existe"), QStringLiteral("x"))));
    }

    // A value holding quotes or SQL text is stored and matched as plain text.
    void aspas_e_sql_literais_data()
    {
        QTest::addColumn<QString>("valor");
        // The values have to fit the 28 characters of the field, since longer text is cut when it
        // is entered; the longest one here has 26.
        QTest::newRow("aspa") << QStringLiteral("D'Ávila");
        QTest::newRow("sql") << QStringLiteral("x' or '1'='1");
        QTest::newRow("comando") << QStringLiteral("'; drop table cadastro; --");
        QTest::newRow("aspas duplas") << QStringLiteral("\"a\"");
    }

    void aspas_e_sql_literais()
    {
        QFETCH(QString, valor);
        nova_unidade(*banco_->dm->tab_cadastros_nao_env, valor, QStringLiteral("N"));
        // The second unit shows whether a value was read as a condition: with "x' or '1'='1" taken
        // as SQL, the query would return both rows and not one.
        nova_unidade(*banco_->dm->tab_cadastros_nao_env, QStringLiteral("11111111111111"), QStringLiteral("N"));
        Dataset& q = *banco_->dm->qry_login;
        q.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("CAD_CD_CNPJ"), valor));
        q.Open();
        QCOMPARE(q.RecordCount(), 1);
        QCOMPARE(q.FieldByName(u"CAD_CD_CNPJ").AsString(), valor);
        // Both units are counted again to show that the value holding a DROP statement was stored
        // as text and left the table in place.
        banco_->dm->tab_cadastros_nao_env->Refresh();
        QCOMPARE(banco_->dm->tab_cadastros_nao_env->RecordCount(), 2);
    }

    // Refresh shows rows written through another dataset; without it the cursor keeps its rows.
    void refresh_ve_gravacoes_de_outro_dataset()
    {
        Dataset& a = *banco_->dm->tab_movimento_atual;
        Dataset& b = *banco_->dm->tab_movimento_nao_env;
        nova_nota(b, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        // The note is already in the table, but this dataset keeps the selection it had, which was
        // empty.
        QCOMPARE(a.RecordCount(), 0);
        a.Refresh();
        QCOMPARE(a.RecordCount(), 1);
        b.First();
        b.Edit();
        b.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("99"));
        b.Post();
        a.Refresh();
        QCOMPARE(a.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("99"));
    }

    // Going to the first row and deleting until Eof removes exactly the rows the filter shows.
    void apagar_ate_eof_remove_so_os_filtrados()
    {
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        // Even numbers go to month 022001, so the filter shows notes 2, 4 and 6.
        for (int i = 1; i <= 6; ++i)
            nova_nota(t, QString::number(i), QStringLiteral("A"),
                      i % 2 ? QStringLiteral("012001") : QStringLiteral("022001"), QStringLiteral("N"));
        t.setFilter(Filtro::igual(QStringLiteral("mov_dt_referencia"), QStringLiteral("022001")));
        QCOMPARE(t.RecordCount(), 3);
        t.First();
        // There is no Next in this loop: Delete itself brings the following row under the cursor,
        // and a Next would skip every second one. Deleting the last row sets Eof and ends it.
        while (!t.Eof())
            t.Delete();
        QCOMPARE(t.RecordCount(), 0);
        // A dataset without the filter has to be read, because the filtered one could not show
        // that the odd notes survived.
        Dataset& todos = *banco_->dm->tab_movimento_dupli;
        todos.Refresh();
        QCOMPARE(coluna(todos, u"mov_nr_nf"),
                 (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")}));
    }

    // Insert/Edit/Post/Cancel report their states; auto-increment values show right after Post.
    void estados_e_auto_incremento()
    {
        Dataset& r = *banco_->dm->qry_referencias;
        // The spy is connected before the first Insert so that it records every change of state,
        // which the list further down compares in order.
        QSignalSpy estados(&r, &Dataset::estadoAlterado);
        r.Insert();
        QCOMPARE(r.State(), EstadoDataset::Insercao);
        r.FieldByName(u"ref_mesreferencia").setAsString(QStringLiteral("012001"));
        // The number is given by the database when the row is written, so it is null while the row
        // is being entered.
        QVERIFY(r.FieldByName(u"ref_controle").IsNull());
        r.Post();
        QCOMPARE(r.State(), EstadoDataset::Navegacao);
        QCOMPARE(r.FieldByName(u"ref_controle").AsString(), QStringLiteral("1"));
        // A field that was not filled in reads as empty text.
        QCOMPARE(r.FieldByName(u"cad_cd_cnpj").AsString(), QString());

        r.Edit();
        QCOMPARE(r.State(), EstadoDataset::Edicao);
        r.FieldByName(u"ref_mesreferencia").setAsString(QStringLiteral("022001"));
        // Cancel drops the typed text, and the field shows the stored value again.
        r.Cancel();
        QCOMPARE(r.State(), EstadoDataset::Navegacao);
        QCOMPARE(r.FieldByName(u"ref_mesreferencia").AsString(), QStringLiteral("012001"));

        r.Insert();
        r.FieldByName(u"ref_mesreferencia").setAsString(QStringLiteral("032001"));
        r.Post();
        QCOMPARE(r.FieldByName(u"ref_controle").AsString(), QStringLiteral("2"));
        QCOMPARE(r.RecordCount(), 2);

        // Three edits with two changes each: into Insert or Edit, and back to browsing by Post or
        // Cancel. Typing into a field changes no state and sends none.
        const QList<EstadoDataset> esperado{EstadoDataset::Insercao, EstadoDataset::Navegacao, EstadoDataset::Edicao,
                                            EstadoDataset::Navegacao, EstadoDataset::Insercao,
                                            EstadoDataset::Navegacao};
        QList<EstadoDataset> obtido;
        for (const auto& sinal : estados)
            obtido << sinal.at(0).value<EstadoDataset>();
        QCOMPARE(obtido, esperado);

        // Outside Insert and Edit a field refuses to be set, so a value can't be typed that no
        // Post would ever write.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, r.FieldByName(u"ref_mesreferencia").setAsString(QStringLiteral("x")));
    }

    // Edit on an empty selection starts a new row.
    void edit_sem_linhas_insere()
    {
        Dataset& q = *banco_->dm->qry_cadastro;
        // The new database holds no units, so this selection has no row to edit.
        q.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("cad_cd_cnpj"), QString()));
        q.Open();
        q.Edit();
        QCOMPARE(q.State(), EstadoDataset::Insercao);
        // Leaves the new row without writing it.
        q.Cancel();
    }

    // Text is cut to the field's width at input; a neighbour field is never touched.
    void texto_maior_que_o_campo()
    {
        Dataset& c = *banco_->dm->qry_cadastro;
        c.Open();
        c.Insert();
        // The field holds 4 characters, so "SPXYZ" becomes "SPXY"; the status holds 2, so "NAC"
        // becomes "NA". The text is cut without an error.
        c.FieldByName(u"cad_sg_uf").setAsString(QStringLiteral("SPXYZ"));
        c.FieldByName(u"cad_status").setAsString(QStringLiteral("NAC"));
        c.Post();
        QCOMPARE(c.FieldByName(u"cad_sg_uf").AsString(), QStringLiteral("SPXY"));
        QCOMPARE(c.FieldByName(u"cad_status").AsString(), QStringLiteral("NA"));
        QCOMPARE(c.FieldByName(u"cad_nr_fone").AsString(), QString());
    }

    void conversoes_de_campo()
    {
        Dataset& t = *banco_->dm->tab_movimento_atual;
        t.Insert();
        // Dates are read with the day first: this is 5 March, not 3 May.
        t.FieldByName(u"mov_dt_notaf").setAsString(QStringLiteral("05/03/2024"));
        QCOMPARE(t.FieldByName(u"mov_dt_notaf").AsVariant().toDate(), QDate(2024, 3, 5));
        // An input mask with nothing filled in counts as no date and gives null. A filled date
        // that does not exist, such as 31 February, throws and is not moved to March.
        t.FieldByName(u"mov_dt_notaf").setAsString(QStringLiteral("  /  /    "));
        QVERIFY(t.FieldByName(u"mov_dt_notaf").IsNull());
        QVERIFY_THROWS_EXCEPTION(ErroData, t.FieldByName(u"mov_dt_notaf").setAsString(QStringLiteral("31/02/2024")));
        t.FieldByName(u"mov_vl_valor").setAsString(QStringLiteral("-12,5"));
        QCOMPARE(t.FieldByName(u"mov_vl_valor").AsVariant().toDouble(), -12.5);
        t.Post();
        t.Refresh();
        // The value is typed with a comma but read back as text with a point, also after the row
        // has been read again from the table.
        QCOMPARE(t.FieldByName(u"mov_vl_valor").AsString(), QStringLiteral("-12.5"));
        QVERIFY(t.FieldByName(u"mov_dt_notaf").IsNull());
    }

    // A note's value is taken in its Brazilian form only and stored exactly as typed; any
    // other text, or a number the column can't hold exactly, gets the conversion error and
    // leaves the field as it was. Whatever is accepted is what MOVIMENTO holds.
    void valor_da_nota_data()
    {
        // A point separates thousands and a comma the cents, so "1.500" is 1500 while "1.50" is
        // refused, its last group being no three digits. At most two decimals pass, hence "1,500"
        // is refused as well. The long numbers have more digits than a double can hold exactly.
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QVariant>("guardado"); // invalid: refused
        const QVariant recusado;
        QTest::newRow("centavos") << "1,50" << QVariant(1.5);
        QTest::newRow("milhar") << "1.500" << QVariant(1500.0);
        QTest::newRow("milhar e centavos") << "R$ 1.500,00" << QVariant(1500.0);
        // This is a valid QVariant of type double that holds null: the blank text is accepted and
        // stored as NULL. It differs from the invalid QVariant, which means the text is refused.
        QTest::newRow("vazio") << "  " << QVariant(QMetaType(QMetaType::Double));
        QTest::newRow("nan") << "nan" << recusado;
        QTest::newRow("inf") << "inf" << recusado;
        QTest::newRow("-inf") << "-inf" << recusado;
        QTest::newRow("ponto decimal") << "1.50" << recusado;
        QTest::newRow("três decimais") << "1,500" << recusado;
        QTest::newRow("20 dígitos") << "12345678901234567890" << recusado;
        QTest::newRow("30 dígitos") << "123456789012345678901234567890" << recusado;
    }

    void valor_da_nota()
    {
        QFETCH(QString, texto);
        QFETCH(QVariant, guardado);
        Dataset& t = *banco_->dm->tab_movimento_atual;
        t.Insert();
        t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("1"));
        Campo& valor = t.FieldByName(u"mov_vl_valor");
        // A known value goes in first. When the text under test is refused, this is the one that
        // has to remain.
        valor.setAsString(QStringLiteral("7,25"));
        if (!guardado.isValid()) {
            // Written out as try and catch because the message is compared too, and it has to
            // quote the text exactly as it was typed.
            try {
                valor.setAsString(texto);
                QFAIL("o texto foi aceito");
            } catch (const ErroBanco& e) {
                QCOMPARE(e.mensagem(), QStringLiteral("'%1' não é um valor válido").arg(texto));
            }
            // After a refusal the row is still posted, and the table is expected to hold the
            // earlier value.
            guardado = 7.25;
        } else {
            try {
                valor.setAsString(texto);
            } catch (const ErroBanco& e) {
                QFAIL(qPrintable(e.mensagem()));
            }
        }
        t.Post();
        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        // Money is a binary double in the file and an exact decimal on the server.
        const bool servidor = teste::no_servidor();
        // The type is read along with the value, since a number stored as text could look the
        // same. On the server the CASE turns a null into the word that typeof gives in SQLite, so
        // one check serves both.
        QVERIFY(q.exec(servidor ? QStringLiteral("SELECT mov_vl_valor, CASE WHEN mov_vl_valor IS NULL THEN 'null' "
                                                 "ELSE pg_typeof(mov_vl_valor)::text END FROM MOVIMENTO")
                                : QStringLiteral("SELECT mov_vl_valor, typeof(mov_vl_valor) FROM MOVIMENTO")));
        QVERIFY(q.next());
        if (guardado.isNull()) {
            QCOMPARE(q.value(1).toString(), QStringLiteral("null"));
        } else {
            QCOMPARE(q.value(1).toString(), servidor ? QStringLiteral("numeric") : QStringLiteral("real"));
            // Compared with == because QCOMPARE lets doubles differ slightly, and the stored value
            // has to be the exact one.
            QVERIFY2(q.value(0).toDouble() == guardado.toDouble(), qPrintable(q.value(0).toString()));
        }
    }

    // A number handed over as a number is refused when it is no finite number.
    void valor_nao_finito_recusado()
    {
        Dataset& t = *banco_->dm->tab_movimento_atual;
        t.Insert();
        Campo& valor = t.FieldByName(u"mov_vl_valor");
        // Sets a value first, so that the check after the loop can show that none of the three
        // refused numbers replaced it.
        valor.setAsVariant(2.5);
        for (const double d : {qQNaN(), qInf(), -qInf()})
            QVERIFY_THROWS_EXCEPTION(ErroBanco, valor.setAsVariant(d));
        QCOMPARE(valor.AsVariant().toDouble(), 2.5);
        t.Cancel();
    }

    // The two update statements change the rows of every unit and month.
    void atualizacoes_tocam_todas_as_unidades()
    {
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        // The notes differ in unit and month, and two of them are unsent. The statement has no
        // condition on unit or month, so it changes both and leaves the one marked G.
        nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"),
                  QStringLiteral("11111111111111"));
        nova_nota(t, QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("022002"), QStringLiteral("N"),
                  QStringLiteral("22222222222222"));
        nova_nota(t, QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("022002"), QStringLiteral("G"));
        Dataset& c = *banco_->dm->tab_cadastros_nao_env;
        // The letter also serves as the unit's number, which keeps the rows distinct. Four of five
        // rows are changed: N, A, S and the small c. Only the capital C is left out, and the row
        // that already had S counts as changed.
        for (const char* st : {"N", "A", "S", "C", "c"})
            nova_unidade(c, QString::fromLatin1(st), QString::fromLatin1(st));

        QCOMPARE(banco_->dm->qry_mov_tornagerado.ExecSQL(), 2);
        QCOMPARE(banco_->dm->qry_cad_tornagerado.ExecSQL(), 4);
        // The statements write directly to the tables, so both datasets show the old marks until
        // they are refreshed.
        t.Refresh();
        c.Refresh();
        QCOMPARE(coluna(t, u"mov_tp_gerado"), (QStringList{QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("G")}));
        QCOMPARE(coluna(c, u"cad_status"), (QStringList{QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S"),
                                                         QStringLiteral("C"), QStringLiteral("S")}));
    }

    // A query whose text was cleared is closed and cannot be opened until it gets a new one.
    void limpar_sql_fecha()
    {
        Dataset& q = *banco_->dm->qry_cadastro_swap;
        q.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("CAD_CD_CNPJ"), QStringLiteral("1")));
        q.Open();
        QVERIFY(q.Active());
        // Clearing the text closes the query as well, so no old result stays visible under a query
        // that no longer has one.
        q.limparSql();
        QVERIFY(!q.Active());
        QVERIFY(q.sqlVazio());
        QVERIFY_THROWS_EXCEPTION(ErroBanco, q.Open());
    }

    // One user action that changes several rows runs in one transaction.
    void transacao_desfeita_por_excecao()
    {
        Dataset& c = *banco_->dm->tab_cadastros_nao_env;
        // The exception leaves the function through em_transacao, which undoes the work and passes
        // the exception on. The unit had already been posted, so a Post inside a transaction is
        // not final by itself.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, banco_->dm->em_transacao([&] {
            nova_unidade(c, QStringLiteral("1"), QStringLiteral("N"));
            throw ErroBanco(QStringLiteral("falha"));
        }));
        c.Refresh();
        QCOMPARE(c.RecordCount(), 0);
    }

    void esvaziar_tabela()
    {
        nova_nota(*banco_->dm->tab_movimento_nao_env, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"),
                  QStringLiteral("N"));
        // The note was written through another dataset, so this one has to be refreshed to count
        // it.
        banco_->dm->apaga_mov->Refresh();
        QCOMPARE(banco_->dm->apaga_mov->RecordCount(), 1);
        banco_->dm->EmptyTable(*banco_->dm->apaga_mov);
        // No Refresh here: emptying the table also brings the dataset's own selection up to date.
        QCOMPARE(banco_->dm->apaga_mov->RecordCount(), 0);
    }

    void dataset_sem_campo_de_validade()
    {
        // FindField gives null for an absent field where FieldByName would throw. The MOVIMENTO
        // layout has 14 fields and this dataset shows 12 of them.
        QVERIFY(!banco_->dm->tab_movimento_dupli->FindField(u"Mov_cd_validade"));
        QCOMPARE(banco_->dm->tab_movimento_dupli->FieldCount(), 12);
    }

    // What the module opens while it is created, in that order, on which table; the batch
    // moves' ends; the diskette tables' layouts and files.
    void ligacoes_do_modulo()
    {
        Tdm_dados& dm = *banco_->dm;
        QList<Dataset*> abertos;
        for (Dataset* ds : dm.findChildren<Dataset*>())
            if (ds->Active())
                abertos << ds;
        // The children are found in the order of the object tree, which need not be the order of
        // opening. Each dataset knows its place in that order, and the sort relies on it.
        std::sort(abertos.begin(), abertos.end(),
                  [](const Dataset* a, const Dataset* b) { return a->ordemAbertura() < b->ordemAbertura(); });
        QStringList obtido;
        for (const Dataset* ds : abertos)
            obtido << ds->nome() + QLatin1Char(':') + ds->estrutura()->nome;
        // The list is complete as well as ordered: a dataset opened in addition, or one no longer
        // opened, changes it. Other tests count on these datasets being open from the start.
        QCOMPARE(obtido, (QStringList{s(u"qry_municipios:MUNICIPIOS"), s(u"qry_referencias:REFERENCIAS"),
                                      s(u"tab_movimento_atual:MOVIMENTO"), s(u"tab_movimento_nao_env:MOVIMENTO"),
                                      s(u"tab_cadastros_nao_env:CADASTRO"), s(u"tab_movimento_dupli:MOVIMENTO"),
                                      s(u"apaga_mov:MOVIMENTO"), s(u"apaga_ref:REFERENCIAS")}));

        // Each batch move has its source in the program's tables and its destination in a diskette
        // table; the diskette tables stay closed while the module is created.
        QCOMPARE(dm.BatchMove1->Source(), dm.tab_movimento_nao_env);
        QCOMPARE(dm.BatchMove1->Destination(), dm.tab_saida_mov.get());
        QCOMPARE(dm.BatchMove2->Source(), dm.tab_cadastros_nao_env);
        QCOMPARE(dm.BatchMove2->Destination(), dm.tab_saida_cad.get());

        QVERIFY(!dm.tab_saida_cad->Active());
        QVERIFY(!dm.tab_saida_mov->Active());
        // a:\ is the folder that stands for drive A:.
        QCOMPARE(dm.tab_saida_cad->TableName(), pasta_disquete() + s(u"/cadastro.DB"));
        QCOMPARE(dm.tab_saida_mov->TableName(), pasta_disquete() + s(u"/movimento.DB"));
        QCOMPARE(descreve(dm.tab_saida_cad->estrutura()), descreve(estrutura_cadastro()));
        // The unit table has the same layout on the diskette, but the note table does not: its two
        // dates are timestamps, shown as "@" where MOVIMENTO has "D", and the access key
        // mov_cd_chave is left out.
        QCOMPARE(descreve(dm.tab_saida_mov->estrutura()),
                 (QStringList{s(u"mov_cd_controle:+"), s(u"cad_cd_cnpj:A:28"), s(u"mov_nr_processo:A:24"),
                              s(u"mov_dt_processo:@"), s(u"mov_dt_notaf:@"), s(u"mov_vl_valor:N"),
                              s(u"mov_cd_cnpj:A:28"), s(u"mov_nr_inscricao:A:28"), s(u"mov_dt_referencia:A:12"),
                              s(u"mov_tp_retificadora:A:2"), s(u"mov_tp_gerado:A:2"), s(u"mov_nr_nf:A:30"),
                              s(u"Mov_cd_validade:A:1")}));
    }

    void edicao_nao_desfaz_gravacao_alheia_data()
    {
        QTest::addColumn<bool>("durante_a_edicao");
        QTest::newRow("gravada antes do Edit") << false;
        QTest::newRow("gravada durante a edição") << true;
    }

    // Edit reads the row as the table holds it and Post writes only the fields the edit
    // changed: a statement's change to another field survives.
    void edicao_nao_desfaz_gravacao_alheia()
    {
        QFETCH(bool, durante_a_edicao);
        Dataset& t = *banco_->dm->tab_movimento_atual;
        const qlonglong id = nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"),
                                       QStringLiteral("N"));
        // Here the dataset still holds "N" in memory while the table already has "S". Edit has to
        // read the row again, or the old mark would be taken for the current one.
        if (!durante_a_edicao)
            QCOMPARE(banco_->dm->qry_mov_tornagerado.ExecSQL(), 1);
        t.Edit();
        // Here the mark changes after Edit has read the row, so the edit still holds "N". A Post
        // that wrote every field would put it back; the note number is the only one changed and
        // the only one to be written.
        if (durante_a_edicao)
            QCOMPARE(banco_->dm->qry_mov_tornagerado.ExecSQL(), 1);
        else
            QCOMPARE(t.FieldByName(u"mov_tp_gerado").AsString(), QStringLiteral("S"));
        t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("99"));
        t.Post();
        // The table is read directly first, so that the dataset's own view can't hide what was
        // really stored; then the dataset has to show the same mark.
        QCOMPARE(na_tabela(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_nr_nf"), id).toString(), QStringLiteral("99"));
        QCOMPARE(na_tabela(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_tp_gerado"), id).toString(), QStringLiteral("S"));
        QCOMPARE(t.FieldByName(u"mov_tp_gerado").AsString(), QStringLiteral("S"));
    }

    // A row deleted by another statement while it is edited: Post refuses with a clear
    // message and keeps the edit with what was typed; Edit of such a row refuses too.
    void linha_apagada_por_outro_comando()
    {
        Dataset& t = *banco_->dm->tab_movimento_atual;
        const qlonglong id = nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"),
                                       QStringLiteral("N"));
        t.Edit();
        t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("77"));
        // Deletes the row past the dataset, which goes on editing it without knowing.
        executa_sql(QStringLiteral("DELETE FROM MOVIMENTO WHERE rowid = ?"), {id});
        try {
            t.Post();
            QFAIL("Post gravou uma linha que não existe mais");
        } catch (const ErroBanco& e) {
            // Only the stem of the word is looked for, so the check holds for either ending and
            // leaves the rest of the message free.
            QVERIFY2(e.mensagem().contains(s(u"excluíd")), qPrintable(e.mensagem()));
        }
        // The edit survives the failed Post, so the user does not lose what was typed and can copy
        // it or cancel.
        QCOMPARE(t.State(), EstadoDataset::Edicao);
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("77"));
        QCOMPARE(na_tabela(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_nr_nf"), id), QVariant(QStringLiteral("<sem linha>")));
        t.Cancel();

        // The row is still in the selection, but Edit reads it from the table, finds it gone and
        // refuses. The state stays at browsing, so no edit is left half open.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, t.Edit());
        QCOMPARE(t.State(), EstadoDataset::Navegacao);
    }

    // After a rollback every open dataset shows the tables as they are, without a Refresh.
    void transacao_desfeita_reflete_nos_datasets()
    {
        Tdm_dados& dm = *banco_->dm;
        const qlonglong id = nova_nota(*dm.tab_movimento_atual, QStringLiteral("1"), QStringLiteral("A"),
                                       QStringLiteral("012001"), QStringLiteral("N"));
        dm.tab_movimento_dupli->Refresh();
        // Inside the transaction a unit is added through one dataset and the note is deleted
        // through another, and the function ends with an exception. Everything checked afterwards
        // compares with the state before this call.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, dm.em_transacao([&] {
            nova_unidade(*dm.tab_cadastros_nao_env, QStringLiteral("1"), QStringLiteral("N"));
            // This dataset has not yet seen the note, which was added through another one, so it
            // is refreshed before its first row is deleted.
            dm.tab_movimento_nao_env->Refresh();
            dm.tab_movimento_nao_env->First();
            dm.tab_movimento_nao_env->Delete();
            dm.tab_movimento_dupli->Refresh();
            QCOMPARE(dm.tab_movimento_dupli->RecordCount(), 0);
            dm.tab_movimento_atual->Edit();
            dm.tab_movimento_atual->FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("2"));
            dm.tab_movimento_atual->Post();
            throw ErroBanco(QStringLiteral("falha"));
        }));
        // None of the datasets is refreshed here. The unit is gone from the one that added it, and
        // the note is back in the one that deleted it and in the one that had already counted 0.
        QCOMPARE(dm.tab_cadastros_nao_env->RecordCount(), 0);
        QCOMPARE(dm.tab_movimento_nao_env->RecordCount(), 1);
        QCOMPARE(dm.tab_movimento_dupli->RecordCount(), 1);
        QCOMPARE(dm.tab_movimento_dupli->FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("1"));
        QCOMPARE(dm.tab_movimento_atual->FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("1"));
        QCOMPARE(na_tabela(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_nr_nf"), id).toString(), QStringLiteral("1"));
    }

    // What the record of a close sums: the notes whose keys it is given, each once, runs of
    // consecutive keys and scattered ones alike, with the months they belong to.
    void resumo_das_notas_de_um_fechamento()
    {
        Dataset& t = *banco_->dm->tab_movimento_atual;
        std::vector<qint64> chaves;
        double esperado = 0;
        for (int i = 1; i <= 60; ++i) {
            const QString mes = i <= 40 ? QStringLiteral("012001") : QStringLiteral("022001");
            const qlonglong id = nova_nota(t, QString::number(i), QStringLiteral("A"), mes, QStringLiteral("N"));
            // The value is set in a second edit of the row just added. Note 7, for example, gets
            // 7.25.
            t.Edit();
            t.FieldByName(u"mov_vl_valor").setAsString(QStringLiteral("%1,25").arg(i));
            t.Post();
            // A run of 30 (2..31), then every fifth of the rest; the run's ends and a key
            // handed over twice count once.
            if ((i >= 2 && i <= 31) || i % 5 == 0) {
                // Notes 2 to 31 and then 35, 40, 45, 50, 55 and 60 make 36 keys. Their numbers sum
                // to 780, and 36 quarters add 9, so the total is 789. A multiple of five inside
                // the run is taken once, because both conditions share one if.
                chaves.push_back(id);
                esperado += i + 0.25;
            }
        }
        // The first and the last key are given a second time, which also leaves the list out of
        // ascending order. Neither repetition may add to the total.
        chaves.push_back(chaves.front());
        chaves.push_back(chaves.back());
        const ResumoNotas r = resumo_das_notas(chaves);
        QCOMPARE(r.total, esperado);
        // Each month appears once, although many of the notes share it.
        QCOMPARE(r.meses, (QStringList{QStringLiteral("012001"), QStringLiteral("022001")}));
    }

    void dataset_fechado_recusa_data()
    {
        QTest::addColumn<int>("operacao");
        // The position of a name in this list is the number the switch of the test acts on, so the
        // two have to be kept in the same order; the text itself only labels the row.
        const char* nomes[] = {"First", "Next", "RecordCount", "Refresh", "Insert", "Edit", "Post", "Delete", "Locate"};
        for (int i = 0; i < int(std::size(nomes)); ++i)
            QTest::newRow(nomes[i]) << i;
    }

    // As the old engine did: no silent open, no silent nothing.
    void dataset_fechado_recusa()
    {
        QFETCH(int, operacao);
        // There is a note in the table, so a refusal comes from the dataset being closed and not
        // from an empty table.
        nova_nota(*banco_->dm->tab_movimento_atual, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"),
                  QStringLiteral("N"));
        // This dataset has a table name but is never opened, unlike the ones of the module, which
        // are open from the start.
        Dataset t(QString::fromLatin1(nome_banco), QStringLiteral("tab_teste"));
        t.setTableName(QStringLiteral("movimento"));
        auto executa = [&] {
            switch (operacao) {
            case 0: t.First(); break;
            case 1: t.Next(); break;
            case 2: t.RecordCount(); break;
            case 3: t.Refresh(); break;
            case 4: t.Insert(); break;
            case 5: t.Edit(); break;
            case 6: t.Post(); break;
            case 7: t.Delete(); break;
            case 8: t.Locate(QStringLiteral("mov_nr_nf"), QStringLiteral("1")); break;
            }
        };
        QVERIFY_THROWS_EXCEPTION(ErroBanco, executa());
        // The refused call must not have opened the dataset on its way, and the state still has to
        // say closed.
        QVERIFY(!t.Active());
        QCOMPARE(t.State(), EstadoDataset::Fechado);
    }

    // A query without a live result (qry_login, qry_cadastro_swap ...) refuses to change rows;
    // a live one (qry_cadastro) and a table do not.
    void consulta_somente_leitura()
    {
        nova_unidade(*banco_->dm->tab_cadastros_nao_env, QStringLiteral("40718265000144"), QStringLiteral("N"));
        Dataset& login = *banco_->dm->qry_login;
        login.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("cad_cd_cnpj"), QStringLiteral("40718265000144")));
        login.Open();
        // The refusal comes from Edit, Insert and Delete themselves, so the state never leaves
        // browsing and nothing is left to cancel.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, login.Edit());
        QVERIFY_THROWS_EXCEPTION(ErroBanco, login.Insert());
        QVERIFY_THROWS_EXCEPTION(ErroBanco, login.Delete());
        QCOMPARE(login.State(), EstadoDataset::Navegacao);
        QCOMPARE(login.RecordCount(), 1);

        Dataset& cadastro = *banco_->dm->qry_cadastro;
        cadastro.setSql(QStringLiteral("CADASTRO"), Filtro::igual(QStringLiteral("cad_cd_cnpj"), QStringLiteral("40718265000144")));
        cadastro.Open();
        cadastro.Edit();
        cadastro.FieldByName(u"cad_status").setAsString(QStringLiteral("A"));
        cadastro.Post();
        // The read-only query can't change the row but does see the change made through the other
        // one, once it is refreshed.
        login.Refresh();
        QCOMPARE(login.FieldByName(u"cad_status").AsString(), QStringLiteral("A"));
    }

    // Deleting the row being edited ends the edit.
    void apagar_em_edicao()
    {
        Dataset& t = *banco_->dm->tab_movimento_atual;
        nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        nova_nota(t, QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        t.First();
        t.Edit();
        t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("9"));
        // Connected after Edit, so the only change it can record is the one made by Delete.
        QSignalSpy estados(&t, &Dataset::estadoAlterado);
        t.Delete();
        QCOMPARE(t.State(), EstadoDataset::Navegacao);
        // One signal only: the edit ends and browsing begins in a single step, with no other state
        // between.
        QCOMPARE(estados.size(), 1);
        QCOMPARE(t.RecordCount(), 1);
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("2"));
        // A dataset without part in the edit shows what the table holds: note 2 alone, and no note
        // with the number 9 that was being typed.
        banco_->dm->tab_movimento_dupli->Refresh();
        QCOMPARE(coluna(*banco_->dm->tab_movimento_dupli, u"mov_nr_nf"), QStringList{QStringLiteral("2")});
    }

    void selecao_longa_data()
    {
        QTest::addColumn<bool>("esparsa");
        QTest::newRow("todas as notas") << false;
        QTest::newRow("uma em sete") << true;
    }

    // A selection longer than what a dataset keeps in memory: count, walk, moves back and
    // forth, reads without moving, Locate, Refresh on the same row.
    void selecao_longa()
    {
        QFETCH(bool, esparsa);
        // One row in seven leaves 428 of the 3000 notes, from 7 to 2996 at most; 2996 is itself
        // the last multiple of seven.
        const QStringList todas = notas_em_massa(3000);
        QStringList esperado;
        for (const QString& n : todas)
            if (!esparsa || n.toInt() % 7 == 0)
                esperado << n;
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        // The notes were stored past the dataset. Setting a filter reads the selection anew by
        // itself; without one, Refresh has to do it.
        if (esparsa)
            t.setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("S")));
        else
            t.Refresh();
        QCOMPARE(t.RecordCount(), esperado.size());

        QStringList lidos;
        // The positions are gathered into one flag and checked after the walk, instead of once for
        // each of the rows. Before a row is added, the length of the list is its zero-based
        // position.
        bool posicoes = true;
        for (t.First(); !t.Eof(); t.Next()) {
            posicoes = posicoes && t.RecNo() == lidos.size();
            lidos << t.FieldByName(u"mov_nr_nf").AsString();
        }
        QVERIFY(posicoes);
        QCOMPARE(lidos, esperado);

        int nf = -1;
        for (int i = 0; i < t.FieldCount(); ++i)
            if (t.Fields(i).nome() == QStringLiteral("mov_nr_nf"))
                nf = i;
        // The jumps go to the end, the start, the middle, near the start and near the end, so that
        // neighbouring jumps are far apart and the rows kept in memory can't serve them all.
        for (int linha : {int(esperado.size()) - 1, 0, int(esperado.size()) / 2, 5, int(esperado.size()) - 3}) {
            t.setRecNo(linha);
            QCOMPARE(t.RecNo(), linha);
            QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), esperado[linha]);
            // Reads a field of another row, at a third of the position, and the check after it
            // shows that the cursor did not move.
            QCOMPARE(t.valorNaLinha(linha / 3, nf).toString(), esperado[linha / 3]);
            QCOMPARE(t.RecNo(), linha);
        }
        // The position one past the last row gives null; it does not throw.
        QVERIFY(t.valorNaLinha(int(esperado.size()), nf).isNull());

        const int meio = int(esperado.size()) / 2;
        QVERIFY(t.Locate(QStringLiteral("MOV_NR_NF"), esperado[meio]));
        QCOMPARE(t.RecNo(), meio);
        // With several fields all of them have to match on the same row. Without a filter row 3 is
        // note 4 with 6.0; with it, note 28 with 42.0. The next call gives an existing number with
        // another note's value and finds nothing.
        QVERIFY(t.Locate({QStringLiteral("mov_nr_nf"), QStringLiteral("mov_vl_valor")},
                         {esperado[3], esperado[3].toInt() * 1.5}));
        QCOMPARE(t.RecNo(), 3);
        QVERIFY(!t.Locate({QStringLiteral("mov_nr_nf"), QStringLiteral("mov_vl_valor")}, {esperado[4], 1.0}));
        QVERIFY(!t.Locate(QStringLiteral("mov_nr_nf"), QStringLiteral("3001")));
        if (esparsa)
            QVERIFY(!t.Locate(QStringLiteral("mov_nr_nf"), QStringLiteral("1"))); // stored, not selected
        // Three searches without a match, or two when no filter is set, leave the cursor where the
        // last successful one had put it.
        QCOMPARE(t.RecNo(), 3);

        // Refresh stays on the current row when rows before it go.
        t.setRecNo(meio);
        // The number is cast because as text "9" would be greater than "10". This removes ten rows
        // of the selection in both cases: notes 1 to 10, or the multiples of seven up to 70, along
        // with the unselected ones between them.
        executa_sql(QStringLiteral("DELETE FROM MOVIMENTO WHERE CAST(mov_nr_nf AS INTEGER) <= ?"), {esperado[9]});
        executa_sql(QStringLiteral("DELETE FROM MOVIMENTO WHERE mov_nr_nf = ?"), {esperado.last()});
        // Until the Refresh the dataset still shows the row it is on, although the rows around it
        // have changed.
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), esperado[meio]);
        t.Refresh();
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), esperado[meio]);
        // The ten rows removed before this one bring it ten places up. The last row, also removed,
        // lies behind it and counts only in the total, hence 11 fewer.
        QCOMPARE(t.RecNo(), meio - 10);
        QCOMPARE(t.RecordCount(), esperado.size() - 11);
    }

    void percurso_em_lote_data()
    {
        QTest::addColumn<bool>("esparsa");
        QTest::addColumn<bool>("ordenada");
        QTest::newRow("todas as notas") << false << false;
        QTest::newRow("uma em sete") << true << false;
        QTest::newRow("por valor, decrescente") << false << true;
    }

    // The one-pass walk hands over every row of the selection still in the table, with the
    // values a walk with Next reads (texts, dates, numbers, nulls), also when a write through
    // the connection ends its read halfway; the cursor ends past the last row.
    void percurso_em_lote()
    {
        QFETCH(bool, esparsa);
        QFETCH(bool, ordenada);
        notas_em_massa(3000);
        // Every fifth note gets a process date and a text with a character outside ASCII. The
        // others keep what they were stored with, so the walk meets filled and unfilled fields in
        // turn.
        executa_sql(QString::fromUtf16(u"UPDATE MOVIMENTO SET mov_dt_processo = '2005-01-31', "
                                       u"mov_nr_processo = 'Proc. nº ' || mov_nr_nf WHERE rowid % 5 = 0"));
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        if (esparsa)
            t.setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("S")));
        else
            t.Refresh();
        if (ordenada)
            t.setOrdem(OrdemDataset{QStringLiteral("mov_vl_valor"), true});
        // Finds a field's position by its exact name. It hides the file's function of the same
        // name within this test.
        const auto coluna = [&](const QString& nome) {
            for (int i = 0; i < t.FieldCount(); ++i)
                if (t.Fields(i).nome() == nome)
                    return i;
            return -1;
        };
        const int coluna_nf = coluna(QStringLiteral("mov_nr_nf"));
        const int coluna_processo = coluna(QStringLiteral("mov_nr_processo"));
        std::vector<QVariantList> esperado;
        // An ordinary walk gathers the values of every field first and serves as the measure for
        // the one-pass walk.
        for (t.First(); !t.Eof(); t.Next()) {
            QVariantList l;
            for (int i = 0; i < t.FieldCount(); ++i)
                l << t.valor(i);
            esperado.push_back(l);
        }
        // Positions up to 360 are used below. The smallest selection, one note in seven, has 428
        // rows and so is long enough.
        QVERIFY(esperado.size() > 400);
        // The fifth note of the table (the first one of the descending order) has a process date.
        QCOMPARE(esperado[ordenada ? 0 : 4].value(coluna(QStringLiteral("mov_dt_processo"))).toDate(), QDate(2005, 1, 31));

        // Gone before the walk, and gone and changed during it, ahead of where it stands.
        const QString antes = esperado[5][coluna_nf].toString();
        const QString durante = esperado[350][coluna_nf].toString();
        const QString mudada = esperado[360][coluna_nf].toString();
        executa_sql(QStringLiteral("DELETE FROM MOVIMENTO WHERE mov_nr_nf = ?"), {antes});
        esperado[360][coluna_processo] = QStringLiteral("mudou");
        // The later position is erased first; the other way round, everything behind row 5 would
        // have moved up and 350 would name another row.
        esperado.erase(esperado.begin() + 350);
        esperado.erase(esperado.begin() + 5);

        t.First();
        std::vector<QVariantList> lidos;
        t.percorrer([&](const QVariantList& valores) {
            lidos.push_back(valores);
            // At this moment the walk has handed over 300 rows, so rows 350 and 360 are still
            // ahead. Ending the open reads and then writing forces the walk to take up its reading
            // again, and it has to leave out the deleted row and show the changed one with its new
            // text.
            if (lidos.size() == 300) {
                Dataset::encerraLeituras(QString::fromLatin1(nome_banco));
                executa_sql(QStringLiteral("DELETE FROM MOVIMENTO WHERE mov_nr_nf = ?"), {durante});
                executa_sql(QStringLiteral("UPDATE MOVIMENTO SET mov_nr_processo = 'mudou' WHERE mov_nr_nf = ?"), {mudada});
            }
        });
        QCOMPARE(lidos.size(), esperado.size());
        for (size_t i = 0; i < lidos.size(); ++i)
            QVERIFY2(lidos[i] == esperado[i], qPrintable(QStringLiteral("linha %1").arg(i)));
        QVERIFY(t.Eof());
        // Past the end the row number stays on the last row of the selection, as after a walk with
        // Next.
        QCOMPARE(t.RecNo(), t.RecordCount() - 1);
    }

    // A row removed by a statement while a walk is under way shows empty when the walk gets
    // there; every other row keeps its own values.
    void linha_apagada_durante_o_percurso()
    {
        QStringList esperado = notas_em_massa(1000);
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        t.Refresh();
        QStringList lidos;
        for (t.First(); !t.Eof(); t.Next()) {
            lidos << t.FieldByName(u"mov_nr_nf").AsString();
            // Row 300 is note 301, so note 600 is still well ahead when it is deleted.
            if (t.RecNo() == 300)
                executa_sql(QStringLiteral("DELETE FROM MOVIMENTO WHERE mov_nr_nf = '600'"));
        }
        // Note 600 is at position 599. The walk still stops there and reads empty text, so the
        // list keeps its 1000 entries; only the Refresh after it brings the count to 999.
        esperado[599].clear();
        QCOMPARE(lidos, esperado);
        t.Refresh();
        QCOMPARE(t.RecordCount(), 999);
    }

    // The change signal tells a move, a row's values and the whole selection apart, and each
    // comes with the old data signal.
    void sinais_de_alteracao()
    {
        notas_em_massa(3);
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        t.Refresh();
        // The spies are connected after Refresh, so its signal is not among those counted.
        QSignalSpy alterado(&t, &Dataset::alterado);
        QSignalSpy dados(&t, &Dataset::dadosAlterados);
        t.First();
        t.Next();
        t.Edit();
        t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("20"));
        t.Post();
        t.Insert();
        t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("4"));
        t.Cancel();
        t.Locate(QStringLiteral("mov_nr_nf"), QStringLiteral("3"));
        t.Refresh();
        t.Delete();
        // First and Next give the two cursor moves; Edit, typing and Post the three changes of row
        // 1. Insert changes the selection, and typing then reports row 3, the new row behind the
        // three existing ones. Cancel changes the selection back to row 1, Locate moves to row 2,
        // and Refresh stays there. Delete removes the last row, so the cursor falls back to row 1.
        QCOMPARE(mudancas(alterado),
                 (QList<Mudanca>{{Alteracao::Cursor, 0}, {Alteracao::Cursor, 1}, {Alteracao::Linha, 1},
                                 {Alteracao::Linha, 1}, {Alteracao::Linha, 1}, {Alteracao::Selecao, 1},
                                 {Alteracao::Linha, 3}, {Alteracao::Selecao, 1}, {Alteracao::Cursor, 2},
                                 {Alteracao::Selecao, 2}, {Alteracao::Selecao, 1}}));
        QCOMPARE(dados.size(), 11);
    }

    // DisableControls holds every signal back, nested; the last EnableControls gives one
    // whole-selection change, and the state when it changed meanwhile.
    void controles_desligados()
    {
        notas_em_massa(600);
        Dataset& t = *banco_->dm->tab_movimento_nao_env;
        t.Refresh();
        QSignalSpy alterado(&t, &Dataset::alterado);
        QSignalSpy dados(&t, &Dataset::dadosAlterados);
        QSignalSpy estados(&t, &Dataset::estadoAlterado);
        t.DisableControls();
        {
            // A second hold inside the first. It is released when the block ends, also when a
            // failed check leaves the function early.
            ControlesDesligados de_novo(t);
            int linhas = 0;
            for (t.First(); !t.Eof(); t.Next())
                linhas += t.FieldByName(u"mov_nr_nf").AsString().isEmpty() ? 0 : 1;
            QCOMPARE(linhas, 600);
            // The walk has ended on the last row, so that is the one edited.
            t.Edit();
            t.FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("x"));
            t.Post();
        }
        // The end of the block has released only its own hold; the one from DisableControls still
        // counts, and nothing has been sent yet.
        QVERIFY(t.ControlsDisabled());
        QCOMPARE(alterado.size() + dados.size() + estados.size(), 0);
        // Started while the signals are still held, so that the state at the release differs from
        // the one at the beginning.
        t.Insert();
        t.EnableControls();
        QVERIFY(!t.ControlsDisabled());
        // More than 600 changes come down to one, with the row the cursor is on: 599, the last of
        // the 600.
        QCOMPARE(mudancas(alterado), (QList<Mudanca>{{Alteracao::Selecao, 599}}));
        QCOMPARE(dados.size(), 1);
        QCOMPARE(estados.size(), 1);
        // Only the final state is reported. The edit that began and ended during the hold leaves
        // no trace.
        QCOMPARE(estados.first().first().value<EstadoDataset>(), EstadoDataset::Insercao);
        t.Cancel();
    }

    // A row posted with values its filter refuses leaves the selection at once, edited or new.
    void linha_gravada_fora_do_filtro()
    {
        Dataset& t = *banco_->dm->tab_movimento_atual;
        nova_nota(t, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        nova_nota(t, QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        nova_nota(t, QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        t.setFilter(Filtro::igual(QStringLiteral("mov_dt_referencia"), QStringLiteral("012001")));
        t.First();
        t.Next();
        // Note 2 moves to another month and no longer passes the filter. It leaves on Post, and
        // the cursor goes to the row that followed it, note 3.
        t.Edit();
        t.FieldByName(u"mov_dt_referencia").setAsString(QStringLiteral("022001"));
        t.Post();
        QCOMPARE(t.RecordCount(), 2);
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("3"));
        QCOMPARE(coluna(t, u"mov_nr_nf"), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));

        // A new note that the filter refuses is stored but does not join the selection, so the
        // count stays at 2; note 5 does pass, and the cursor stands on it.
        nova_nota(t, QStringLiteral("4"), QStringLiteral("A"), QStringLiteral("032001"), QStringLiteral("N"));
        QCOMPARE(t.RecordCount(), 2);
        nova_nota(t, QStringLiteral("5"), QStringLiteral("A"), QStringLiteral("012001"), QStringLiteral("N"));
        QCOMPARE(t.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("5"));
        QCOMPARE(coluna(t, u"mov_nr_nf"), (QStringList{QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("5")}));
        banco_->dm->tab_movimento_dupli->Refresh();
        // All five notes are in the table, so leaving the selection deleted nothing.
        QCOMPARE(banco_->dm->tab_movimento_dupli->RecordCount(), 5);
    }

    void selecao_lida_depois_de_aberta_data()
    {
        QTest::addColumn<int>("escrita");
        QTest::addColumn<int>("linhas_antes");
        QTest::addColumn<bool>("primeira_presente");
        QTest::addColumn<int>("linhas_depois");
        // Notes 1 and 3 are the unsent ones, so each case has 2 rows before the Refresh whatever
        // is written. Afterwards an added note gives 3, the statement that marks all as sent
        // leaves 0, and deleting note 1 leaves 1. Only in that case is the first row no longer
        // present.
        QTest::newRow("comando insere") << 0 << 2 << true << 3;
        QTest::newRow("outro dataset insere") << 1 << 2 << true << 3;
        QTest::newRow("comando do módulo altera") << 2 << 2 << true << 0;
        QTest::newRow("outro dataset apaga") << 3 << 2 << false << 1;
        QTest::newRow("transação insere") << 4 << 2 << true << 3;
    }

    // Open reads no rowids; a write made on the connection after Open and before the selection
    // is first used does not change the selection: it is the one of the moment of Open.
    // Refresh then shows the table as it is. Open tells the controls as before.
    void selecao_lida_depois_de_aberta()
    {
        QFETCH(int, escrita);
        QFETCH(int, linhas_antes);
        QFETCH(bool, primeira_presente);
        QFETCH(int, linhas_depois);
        Tdm_dados& dm = *banco_->dm;
        nova_nota(*dm.tab_movimento_atual, QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("012001"),
                  QStringLiteral("N"));
        nova_nota(*dm.tab_movimento_atual, QStringLiteral("2"), QStringLiteral("A"), QStringLiteral("012001"),
                  QStringLiteral("S"));
        nova_nota(*dm.tab_movimento_atual, QStringLiteral("3"), QStringLiteral("A"), QStringLiteral("012001"),
                  QStringLiteral("N"));

        Dataset d(QString::fromLatin1(nome_banco), QStringLiteral("d"));
        d.setSql(QStringLiteral("MOVIMENTO"), Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        // Connected before Open, so the signals of the opening itself are recorded: one
        // whole-selection change at row 0 and one change of state.
        QSignalSpy alterado(&d, &Dataset::alterado);
        QSignalSpy estados(&d, &Dataset::estadoAlterado);
        d.Open();
        QCOMPARE(mudancas(alterado), (QList<Mudanca>{{Alteracao::Selecao, 0}}));
        QCOMPARE(estados.size(), 1);
        QCOMPARE(d.RecNo(), 0);

        // Nothing has asked for the number of rows so far, so the write below comes between the
        // opening and the first use of the selection.
        switch (escrita) {
        case 0:
            // This insert does not go through a dataset, so the reads still open on the connection
            // are ended explicitly first.
            Dataset::encerraLeituras(QString::fromLatin1(nome_banco));
            {
                teste::NotaTeste nota = teste::NotaTeste::vazia();
                nota.nf = QStringLiteral("4");
                nota.gerado = QStringLiteral("N");
                QCOMPARE(teste::guarda_nota(nota), QString());
            }
            break;
        case 1:
            nova_nota(*dm.tab_movimento_atual, QStringLiteral("4"), QStringLiteral("A"), QStringLiteral("012001"),
                      QStringLiteral("N"));
            break;
        case 2:
            QCOMPARE(dm.qry_mov_tornagerado.ExecSQL(), 2);
            break;
        case 3:
            // Refreshed to see the notes, then the first one is deleted: it is note 1, which is
            // also the first row of the selection under test.
            dm.apaga_mov->Refresh();
            dm.apaga_mov->First();
            dm.apaga_mov->Delete();
            break;
        case 4:
            dm.em_transacao([&] {
                nova_nota(*dm.tab_movimento_atual, QStringLiteral("4"), QStringLiteral("A"), QStringLiteral("012001"),
                          QStringLiteral("N"));
            });
            break;
        }
        // The first use of the selection comes after the write and still has to give the rows
        // there were when it was opened.
        QCOMPARE(d.RecordCount(), linhas_antes);
        QVERIFY(!d.Eof());
        // A row deleted in the meantime keeps its place and is counted, but is reported as not
        // present; its fields are read only when it is.
        QCOMPARE(d.linhaPresente(), primeira_presente);
        if (primeira_presente)
            QCOMPARE(d.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("1"));
        d.Refresh();
        QCOMPARE(d.RecordCount(), linhas_depois);
    }

    // Open reads no rows, yet a table the database lacks still fails the opening itself.
    void abertura_sem_tabela_no_banco()
    {
        // The module has datasets open on this table, and SQLite refuses to drop a table while a
        // statement is still reading on the connection.
        Dataset::encerraLeituras(QString::fromLatin1(nome_banco));
        executa_sql(QStringLiteral("DROP TABLE REFERENCIAS"));
        Dataset d(QString::fromLatin1(nome_banco), QStringLiteral("d"));
        d.setTableName(QStringLiteral("referencias"));
        // The error has to come from Open and not from the first read later on, so the caller
        // learns of it where it can still react; the dataset stays closed.
        QVERIFY_THROWS_EXCEPTION(ErroBanco, d.Open());
        QVERIFY(!d.Active());
    }
};

// Supplies main with a QCoreApplication, so the tests need no screen. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TesteDados)
#include "tst_dados.moc"
