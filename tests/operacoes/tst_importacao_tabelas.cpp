// Bringing a unit's live Paradox tables in: tables written by pxlib in a folder, the review
// and the import on a real database (the file, or the test server), read back with Qt Sql.
#include "apoio_testes.h"
#include "copias.h"
#include "estrutura_tabelas.h"
#include "importacao_tabelas.h"
#include "tabelas_unidade.h"
#include "trava_fechamento.h"
#include "un_dm_dados.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

// Takes UTF-16 literals, so accented Portuguese text keeps its exact characters; the literal must
// end in a zero, as every u"..." does.
QString s(const char16_t* t) { return QString::fromUtf16(t); }

// The two numbers differ just in the last digit, so a unit under ug_ruim draws the check-digit
// remark for that reason alone.
const QString ug = QStringLiteral("40718265000144");    // check digits right
const QString ug_ruim = QStringLiteral("40718265000145"); // check digits wrong
const QString emitente = QStringLiteral("11222333000181");

// Runs one statement on the named connection the test database uses, binding valores by position:
// their order must be that of the ? marks. A failed prepare or exec is only logged as a warning
// and the query is returned all the same, so it is the caller's comparison that fails the test.
QSqlQuery executa(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    if (!q.prepare(sql))
        qWarning() << q.lastError().text();
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec())
        qWarning() << q.lastError().text();
    return q;
}

// The table name is joined into the SQL because a placeholder can't stand for an identifier;
// callers pass fixed names. next() has to come first, since a query that has just run stands
// before its first row.
qint64 conta(const QString& tabela) { auto q = executa(QStringLiteral("SELECT count(*) FROM ") + tabela); q.next(); return q.value(0).toLongLong(); }

// One CADASTRO row, its values in the column order of the table, which grava_tabela relies on.
// Whatever isn't a parameter is the same for each unit, which is why the expected units in
// revisa_importa_e_repete all repeat one address and one responsible person.
QVariantList unidade(const QString& cnpj, const QString& nome, const QString& status, const QString& fone = QStringLiteral("7932110000"))
{
    return {nome, s(u"Rua São José, 10"), QStringLiteral("Centro"), QStringLiteral("49000000"), QStringLiteral("SE"),
            s(u"José Conceição"), fone, QString(), QStringLiteral("ug@orvenal.gov"), QString(), QStringLiteral("2800308"),
            cnpj, status, 1};
}

// A MOVIMENTO row as a test describes it. The defaults already sit near the edges: dates in 1900
// and 2099, a negative value and accented text, so even a plain nota() checks that these survive
// the import. linha() turns it into table values and esperada() into the text expected back from
// the database.
struct Nota {
    QString nf;
    QString mes = QStringLiteral("022005");
    QString gerado = QStringLiteral("N");
    // The dates and the value are QVariant so that a test can leave them empty: a default
    // QVariant() is written as a blank field and expected back as NULL.
    QVariant dt_processo = QDate(1900, 1, 1);
    QVariant dt_nota = QDate(2099, 12, 31);
    QVariant valor = -1234.5;
    QString inscricao = QStringLiteral("271234567");
    QString validade;
    QString retificadora = QStringLiteral("N");
    QString processo = s(u"Processo nº 1/Ação");
    QString unidade = ug;
    QString cnpj = emitente;
};

Nota nota(const QString& nf, const QString& mes = QStringLiteral("022005"), const QString& gerado = QStringLiteral("N"))
{
    Nota n;
    n.nf = nf;
    n.mes = mes;
    n.gerado = gerado;
    return n;
}

// The order is that of the table's fields, and other tests count on the positions: index 5 is the
// value and index 11 the note number, the same places pasta_recusada and valor_que_nao_cabe change
// in campos. A field moved here must be moved there too.
QVariantList linha(const Nota& n)
{
    return {1, n.unidade, n.processo, n.dt_processo, n.dt_nota, n.valor, n.cnpj, n.inscricao, n.mes, n.retificadora,
            n.gerado, n.nf, n.validade};
}

// The rows of MOVIMENTO as texts, in the order they were added.
QStringList notas_gravadas()
{
    // The columns are selected in the order esperada() joins its fields, because the two texts are
    // compared whole. mov_cd_controle gives the order of insertion, so a comparison also proves
    // that the import kept the order of the table's rows.
    QSqlQuery q = executa(QStringLiteral(
        "SELECT cad_cd_cnpj, mov_nr_processo, mov_dt_processo, mov_dt_notaf, mov_vl_valor, mov_cd_cnpj, "
        "mov_nr_inscricao, mov_dt_referencia, mov_tp_retificadora, mov_tp_gerado, mov_nr_nf, mov_cd_validade "
        "FROM movimento ORDER BY mov_cd_controle"));
    QStringList linhas;
    while (q.next()) {
        QStringList c;
        for (int i = 0; i < 12; ++i) {
            const QVariant v = q.value(i);
            // NULL gets a mark of its own, so it can't pass for an empty text: a blank inscrição
            // has to come back as an empty text, while a missing date or value has to come back as
            // NULL.
            if (v.isNull())
                c << QStringLiteral("<nulo>");
            else if (i == 4)
                c << QString::number(v.toDouble(), 'g', 15);
            else if (i == 2 || i == 3)
                c << v.toString().left(10);
            else
                c << v.toString();
        }
        linhas << c.join(QLatin1Char('|'));
    }
    return linhas;
}

// The counterpart of notas_gravadas() for one note: same fields, same order, same mark for NULL
// and same number format. A change to one of the two has to be made in the other.
QString esperada(const Nota& n)
{
    const auto data = [](const QVariant& v) { return v.isNull() ? QStringLiteral("<nulo>") : v.toDate().toString(Qt::ISODate); };
    return QStringList{n.unidade, n.processo, data(n.dt_processo), data(n.dt_nota),
                       n.valor.isNull() ? QStringLiteral("<nulo>") : QString::number(n.valor.toDouble(), 'g', 15),
                       n.cnpj, n.inscricao, n.mes, n.retificadora, n.gerado, n.nf, n.validade}
        .join(QLatin1Char('|'));
}

// A file that can't be opened gives an empty array, the same as an empty file.
QByteArray bytes_de(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Each test works on a database and a tables folder of its own. It writes Paradox tables, usually
// through grava_pasta, runs revisa() or importa() over the folder, and then checks three things:
// the report, the rows read back by SQL, and the safety copies listed for the database. The tests
// of refusals also check that both the tables and the list of copies stayed empty.
class TesteImportacaoTabelas : public QObject {
    Q_OBJECT

    std::unique_ptr<BancoTemporario> banco_;
    std::unique_ptr<PastaTemporaria> tabelas_;

    QString arquivo(const QString& nome) const { return tabelas_->arquivo(nome); }

    // The folder of a unit: its three tables (names in mixed case) and files that are no
    // table of it.
    void grava_pasta(const std::vector<QVariantList>& unidades, const std::vector<Nota>& notas, const QString& mes,
                     const FormatoTabela& f = {5, 850, false})
    {
        // The file names written here come back in the expected messages ("CADASTRO.DB, linha 4",
        // "movimento.db, linha 6"), so their case matters to the tests as well as to the search
        // for the tables.
        grava_tabela(arquivo(QStringLiteral("CADASTRO.DB")), campos_de(estrutura_cadastro()), unidades, f);
        std::vector<QVariantList> linhas;
        for (const Nota& n : notas)
            linhas.push_back(linha(n));
        grava_tabela(arquivo(QStringLiteral("movimento.db")), campos_de(estrutura_movimento()), linhas, f);
        std::vector<QVariantList> meses;
        // A null mes writes REFERENCIAS with no row, a unit with no open month. The test is isNull
        // and not isEmpty, so an empty but non-null text would still write a row.
        if (!mes.isNull())
            meses.push_back({1, QString(), mes});
        grava_tabela(arquivo(QStringLiteral("Referencias.DB")), campos_de(estrutura_referencias()), meses, f);
        // The index and lock files hold filler that is no valid content of their kind: an import
        // that tried to read them, or that took the lock file as a reason to stop, would fail the
        // tests. A QVERIFY that fails in here leaves this helper only; the calling test goes on,
        // already marked as failed.
        QFile px(arquivo(QStringLiteral("movimento.PX")));
        QVERIFY(px.open(QIODevice::WriteOnly));
        px.write(QByteArray(2048, '\x7F'));
        px.close();
        QFile lck(arquivo(QStringLiteral("PDOXUSRS.LCK")));
        QVERIFY(lck.open(QIODevice::WriteOnly));
        lck.write("travado");
    }

    // Keeps the full bytes of each file under its name, so comparing two of these maps shows a
    // changed byte as well as a file added to the folder or removed from it.
    std::map<QString, QByteArray> fotografia() const
    {
        std::map<QString, QByteArray> f;
        for (const QString& n : QDir(tabelas_->caminho()).entryList(QDir::Files))
            f[n] = bytes_de(arquivo(n));
        return f;
    }

    // Builds a new object at each call, so importa() after revisa() starts from the folder again
    // and not from what an earlier object had read.
    ImportacaoTabelas importacao() { return ImportacaoTabelas(*banco_->dm, tabelas_->caminho()); }

private slots:
    void init()
    {
        banco_ = std::make_unique<BancoTemporario>();
        tabelas_ = std::make_unique<PastaTemporaria>();
    }
    // Qt Test runs this after each test and each data row, failed ones too, so no row of
    // pasta_recusada or mes_aberto meets the data of the one before.
    void cleanup()
    {
        banco_.reset();
        tabelas_.reset();
    }

    // The review stores nothing; the import brings every row as the tables hold it; the
    // second import of the same folder adds nothing; the tables are never changed.
    void revisa_importa_e_repete()
    {
        // Seven notes, one oddity each, in the order that gives their line numbers in the
        // messages. This one has no dates, no value and no inscrição, and must be stored with NULL
        // in the first three and an empty text in the last.
        Nota sem_valores = nota(QStringLiteral("2"));
        sem_valores.dt_processo = sem_valores.dt_nota = sem_valores.valor = QVariant();
        sem_valores.inscricao = QString();
        sem_valores.validade = QStringLiteral("S");
        // "G" and "S" both count as sent, but the review lists them apart: of the two notes of
        // 01/2005, one appears under "enviadas" and the other under "enviadas (situação "G")".
        Nota enviada_g = nota(QStringLiteral("3"), QStringLiteral("012005"), QStringLiteral("G"));
        enviada_g.valor = 9.99e12;
        enviada_g.retificadora = QStringLiteral("S");
        Nota enviada = nota(QStringLiteral("4"), QStringLiteral("012005"), QStringLiteral("S"));
        enviada.processo = QString();
        // Only the last digit of the inscrição differs from the default one. The row is remarked
        // on but still comes in.
        Nota ie_ruim = nota(QStringLiteral("5"));
        ie_ruim.inscricao = QStringLiteral("271234560");
        Nota repetida = nota(QStringLiteral("1"));
        repetida.valor = 1.0;
        Nota mes_estranho = nota(QStringLiteral("6"), QStringLiteral("132001"));
        const std::vector<Nota> notas = {nota(QStringLiteral("1")), sem_valores, enviada_g, enviada, ie_ruim, repetida,
                                         mes_estranho};
        // The fourth unit repeats the CNPJ of the first under another name, so three are new. With
        // the repeated note, that makes the two lines left out in the expected total.
        grava_pasta({unidade(ug, s(u"Secretaria de Educação"), QStringLiteral("N")),
                     unidade(ug_ruim, QStringLiteral("Fundo Municipal"), QStringLiteral("C")),
                     unidade(QString(), QStringLiteral("Sem CNPJ"), QStringLiteral("A")),
                     unidade(ug, QStringLiteral("Repetida"), QStringLiteral("S"))},
                    notas, QStringLiteral("022005"));
        // Taken before the review, so the comparisons further down cover the review and both
        // imports.
        const auto antes = fotografia();

        const RevisaoTabelas r = importacao().revisa();
        const QString texto = r.linhas().join(QLatin1Char('\n'));
        // Counts can't be negative, so a sum of 0 means that each of the three tables is empty.
        QCOMPARE(conta(QStringLiteral("movimento")) + conta(QStringLiteral("cadastro")) + conta(QStringLiteral("referencias")), 0);
        QVERIFY(lista_copias(banco_->dm->pasta_banco()).empty());
        QCOMPARE(r.unidades_novas, 3);
        QCOMPARE(r.notas_novas, 6);
        QVERIFY(r.leva_mes);
        for (const QString& trecho :
             {s(u"Unidade nova: 40718265000144 - Secretaria de Educação"), s(u"Notas de 01/2005, enviadas: 1"),
              s(u"Notas de 01/2005, enviadas (situação \"G\"): 1"), s(u"Notas de 02/2005, não enviadas: 3"),
              s(u"Notas de 13/2001, não enviadas: 1"), s(u"Mês aberto: 02/2005, será aberto neste banco de dados"),
              s(u"Fora da importação: CADASTRO.DB, linha 4: unidade 40718265000144 repete a linha 1"),
              s(u"Fora da importação: movimento.db, linha 6: nota 1 do emitente 11222333000181 repete a linha 1"),
              s(u"Vem como está: CADASTRO.DB, linha 2: unidade Fundo Municipal: os dígitos verificadores do CNPJ "
                u"40718265000145 não conferem"),
              s(u"Vem como está: CADASTRO.DB, linha 3: unidade Sem CNPJ: CNPJ em branco"),
              s(u"Vem como está: movimento.db, linha 5: nota 5 do emitente 11222333000181: a inscrição estadual "
                u"\"271234560\" não confere"),
              s(u"o mês de referência 13/2001 não é um mês válido"),
              s(u"Total: 3 unidade(s) nova(s), 6 nota(s) nova(s), 2 linha(s) fora da importação.")})
            QVERIFY2(texto.contains(trecho), qPrintable(trecho + QStringLiteral("\n---\n") + texto));
        QVERIFY2(!texto.contains(QStringLiteral("linha 2: nota 2")), qPrintable(texto)); // a kept IE is no mark

        const RevisaoTabelas feita = importacao().importa();
        // The import reports just what the review had announced, line by line, so what the user
        // read beforehand is what was done.
        QCOMPARE(feita.linhas(), r.linhas());
        QStringList esperadas;
        // Index 5, the repeated note, is the one skipped; the rest must be stored in the order of
        // the table.
        for (const Nota& n : {notas[0], notas[1], notas[2], notas[3], notas[4], notas[6]})
            esperadas << esperada(n);
        QCOMPARE(notas_gravadas(), esperadas);
        QSqlQuery u = executa(QStringLiteral("SELECT cad_cd_cnpj, cad_status, cad_dc_unidade, cad_dc_endereco, "
                                             "\"cad_nm_responsável\", cad_nr_fax FROM cadastro ORDER BY cad_controle"));
        QStringList unidades;
        while (u.next())
            unidades << QStringList{u.value(0).toString(), u.value(1).toString(), u.value(2).toString(),
                                    u.value(3).toString(), u.value(4).toString(), u.value(5).toString()}
                            .join(QLatin1Char('|'));
        // The parentheses around the list are needed: QCOMPARE is a macro, and the preprocessor
        // would split its arguments at the commas inside the braces.
        QCOMPARE(unidades, (QStringList{s(u"40718265000144|N|Secretaria de Educação|Rua São José, 10|José Conceição|"),
                                        s(u"40718265000145|C|Fundo Municipal|Rua São José, 10|José Conceição|"),
                                        s(u"|A|Sem CNPJ|Rua São José, 10|José Conceição|")}));
        QCOMPARE(banco_->dm->resumo_mes().mes_aberto, QStringLiteral("022005"));
        const std::vector<Copia> copias = lista_copias(banco_->dm->pasta_banco());
        // The copy comes from the import, since the list was still empty after the review.
        QCOMPARE(copias.size(), size_t(1));
        QCOMPARE(copias[0].etapa, QStringLiteral("antes-da-importacao"));
        QCOMPARE(fotografia(), antes);

        // Again: nothing new, every note left out as already here, the units equal.
        const RevisaoTabelas outra = importacao().importa();
        // Zero for both shows that the rows hardest to match are recognised too: the note with
        // NULL dates and value, and the unit with a blank CNPJ, which would otherwise be added
        // again each time.
        QCOMPARE(outra.notas_novas, 0);
        QCOMPARE(outra.unidades_novas, 0);
        QVERIFY(!outra.leva_mes);
        const QString texto2 = outra.linhas().join(QLatin1Char('\n'));
        QVERIFY2(texto2.contains(s(u"Unidade já cadastrada, igual: 40718265000144 - Secretaria de Educação")), qPrintable(texto2));
        QVERIFY2(texto2.contains(s(u"movimento.db, linha 2: nota 2 do emitente 11222333000181 já está neste banco de dados")),
                 qPrintable(texto2));
        QVERIFY2(texto2.contains(s(u"Mês aberto: 02/2005, já aberto neste banco de dados")), qPrintable(texto2));
        QCOMPARE(notas_gravadas(), esperadas);
        QCOMPARE(conta(QStringLiteral("cadastro")), 3);
        QCOMPARE(conta(QStringLiteral("referencias")), 1);
        QCOMPARE(fotografia(), antes);
    }

    // A value this database can't hold leaves its row out, with the reason; the others come in.
    void valor_que_nao_cabe()
    {
        std::vector<CampoTabela> campos = campos_de(estrutura_movimento());
        // The source table has to be wide enough to hold the 34 characters whole; otherwise the
        // value would not reach the import at its full length.
        campos[11].bytes = 40; // mov_nr_nf wider than here
        Nota larga = nota(QStringLiteral("1234567890123456789012345678901234"));
        grava_tabela(arquivo(QStringLiteral("movimento.DB")), campos, {linha(nota(QStringLiteral("1"))), linha(larga)});
        // Written without rows so that the folder still has its three tables. The note that fits
        // comes in although its unit is in neither CADASTRO.
        grava_tabela(arquivo(QStringLiteral("cadastro.DB")), campos_de(estrutura_cadastro()), {});
        grava_tabela(arquivo(QStringLiteral("referencias.DB")), campos_de(estrutura_referencias()), {});
        const RevisaoTabelas r = importacao().importa();
        QCOMPARE(r.notas_novas, 1);
        QCOMPARE(r.deixadas, QStringList{s(u"movimento.DB, linha 2: nota 1234567890123456789012345678901234 do emitente "
                                           u"11222333000181: o campo mov_nr_nf tem 34 caracteres e aqui cabem 30")});
        QCOMPARE(notas_gravadas(), QStringList{esperada(nota(QStringLiteral("1")))});
    }

    // A unit already here with other data keeps its data; the review shows the difference.
    void unidade_ja_cadastrada()
    {
        // The phone is the one value that differs from the row inserted below. The null texts
        // written to the table for fax and município match the empty ones here, since diferencas
        // must hold a single entry.
        grava_pasta({unidade(ug, QStringLiteral("Secretaria"), QStringLiteral("S"), QStringLiteral("7999990000"))}, {}, QString());
        executa(QStringLiteral("INSERT INTO cadastro (cad_dc_unidade, cad_dc_endereco, cad_dc_bairro, cad_nr_cep, cad_sg_uf, "
                               "\"cad_nm_responsável\", cad_nr_fone, cad_nr_fax, cad_dc_email, cad_dc_municipio, "
                               "cad_cd_municipio, cad_cd_cnpj, cad_status) VALUES ('Secretaria', ?, 'Centro', '49000000', "
                               "'SE', ?, '7932110000', '', 'ug@orvenal.gov', '', '2800308', ?, 'S')"),
                {s(u"Rua São José, 10"), s(u"José Conceição"), ug});
        const RevisaoTabelas r = importacao().importa();
        QCOMPARE(r.unidades.size(), size_t(1));
        QCOMPARE(r.unidades[0].situacao, RevisaoTabelas::SituacaoUnidade::Diferente);
        QCOMPARE(r.unidades[0].diferencas, QStringList{s(u"cad_nr_fone: aqui \"7932110000\", nas tabelas \"7999990000\"")});
        QVERIFY(r.linhas().join(QLatin1Char('\n')).contains(QStringLiteral("Mês aberto: nenhum")));
        // With a count of 1, max() is simply the phone of that one row, so one query shows both
        // that no unit was added and that the old phone stayed.
        auto q = executa(QStringLiteral("SELECT count(*), max(cad_nr_fone) FROM cadastro"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toString(), QStringLiteral("7932110000"));
    }

    // The open month: carried when none is open here, kept when the same, refused when another.
    void mes_aberto_data()
    {
        // Here a month is already open in the database in both rows; the case with none open is
        // covered by revisa_importa_e_repete.
        QTest::addColumn<QString>("aqui");
        QTest::addColumn<bool>("aceita");
        QTest::newRow("o mesmo") << QStringLiteral("022005") << true;
        QTest::newRow("outro") << QStringLiteral("032005") << false;
    }

    void mes_aberto()
    {
        QFETCH(QString, aqui);
        QFETCH(bool, aceita);
        grava_pasta({unidade(ug, QStringLiteral("Secretaria"), QStringLiteral("N"))}, {nota(QStringLiteral("1"))},
                    QStringLiteral("022005"));
        executa(QStringLiteral("INSERT INTO referencias (cad_cd_cnpj, ref_mesreferencia) VALUES ('', ?)"), {aqui});
        // An empty text stands for an import that went through, as the accepted case below
        // expects.
        const QString erro = erro_de<ErroImportacaoTabelas>([&] { importacao().importa(); });
        if (aceita) {
            QCOMPARE(erro, QString());
            QCOMPARE(conta(QStringLiteral("movimento")), 1);
        } else {
            QCOMPARE(erro, s(u"O mês aberto nas tabelas (02/2005) é diferente do mês aberto neste banco de dados "
                             u"(03/2005). Feche o mês aberto aqui antes de importar as tabelas."));
            // The refusal comes before anything is stored and before the safety copy is made.
            QCOMPARE(conta(QStringLiteral("movimento")) + conta(QStringLiteral("cadastro")), 0);
            QVERIFY(lista_copias(banco_->dm->pasta_banco()).empty());
        }
        // One row in both cases: the month that is already open isn't added a second time, and the
        // refused one isn't added beside the other.
        QCOMPARE(conta(QStringLiteral("referencias")), 1);
    }

    // A folder that can't come in whole: one message naming the file, nothing stored, no copy.
    void pasta_recusada_data()
    {
        // trecho is a piece of the message particular to each case, so a folder refused for some
        // other reason doesn't pass the test.
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("sem a pasta") << QStringLiteral("sem pasta") << s(u"não existe");
        QTest::newRow("sem movimento") << QStringLiteral("sem movimento") << s(u"não tem a tabela movimento.DB");
        QTest::newRow("de outro programa") << QStringLiteral("outra") << s(u"falta o campo mov_nr_nf");
        QTest::newRow("tipo trocado") << QStringLiteral("tipo") << s(u"o campo mov_vl_valor não é do tipo esperado");
        QTest::newRow("truncada") << QStringLiteral("truncada") << s(u"está incompleta");
        QTest::newRow("bloco além do fim") << QStringLiteral("bloco") << s(u"a cadeia de blocos é inválida");
        QTest::newRow("fechamento em andamento") << QStringLiteral("trava") << s(u"está em andamento");
    }

    void pasta_recusada()
    {
        QFETCH(QString, caso);
        QFETCH(QString, trecho);
        std::vector<Nota> notas;
        // 300 rows give the table a body well over the 1000 bytes that the truncated case cuts
        // off.
        for (int i = 0; i < 300; ++i)
            notas.push_back(nota(QString::number(i)));
        grava_pasta({unidade(ug, QStringLiteral("Secretaria"), QStringLiteral("N"))}, notas, QStringLiteral("022005"));
        const QString mov = arquivo(QStringLiteral("movimento.db"));
        QString pasta = tabelas_->caminho();
        // Optional so that only the "trava" row takes the lock. As a local it is held through the
        // call to importa() and released when the test function returns, before cleanup() drops
        // the database it refers to.
        std::optional<TravaFechamento> trava;
        if (caso == QLatin1String("sem pasta")) {
            pasta += QStringLiteral("/nenhuma");
        } else if (caso == QLatin1String("sem movimento")) {
            QFile::remove(mov);
        } else if (caso == QLatin1String("outra") || caso == QLatin1String("tipo")) {
            // Both cases start from the right structure and change a single field, so the refusal
            // can come from that field only: one renames the note number, the other turns the
            // value into a text field.
            std::vector<CampoTabela> campos = campos_de(estrutura_movimento());
            if (caso == QLatin1String("outra"))
                campos[11].nome = QStringLiteral("numero");
            else
                campos[5] = {QStringLiteral("mov_vl_valor"), pxfAlpha, 8};
            std::vector<QVariantList> linhas;
            for (const Nota& n : notas)
                linhas.push_back(linha(n));
            // The values must follow the changed type: a text column can't be given the numbers
            // linha() puts at index 5.
            if (caso == QLatin1String("tipo"))
                for (QVariantList& l : linhas)
                    l[5] = QStringLiteral("1");
            QFile::remove(mov);
            grava_tabela(mov, campos, linhas, {5, 850, false});
        } else if (caso == QLatin1String("truncada") || caso == QLatin1String("bloco")) {
            QByteArray b = bytes_de(mov);
            if (caso == QLatin1String("truncada"))
                b.chop(1000);
            else
                qToLittleEndian<quint16>(9999, b.data() + qFromLittleEndian<quint16>(b.constData() + 2));
            QFile f(mov);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(b);
        } else if (caso == QLatin1String("trava")) {
            trava.emplace(*banco_->dm, EtapaExclusiva::Fechamento);
        }
        // Built by hand instead of through importacao(), because pasta may be the folder that
        // doesn't exist.
        const QString erro = erro_de<ErroImportacaoTabelas>([&] { ImportacaoTabelas(*banco_->dm, pasta).importa(); });
        QVERIFY2(erro.contains(trecho), qPrintable(erro));
        // These two cases have no table to blame: the folder is missing, or the lock is held. The
        // others must name the faulty file.
        if (caso != QLatin1String("sem pasta") && caso != QLatin1String("trava"))
            QVERIFY2(erro.contains(QStringLiteral("movimento")), qPrintable(erro));
        QCOMPARE(conta(QStringLiteral("movimento")) + conta(QStringLiteral("cadastro")) + conta(QStringLiteral("referencias")), 0);
        QVERIFY(lista_copias(banco_->dm->pasta_banco()).empty());
    }
};

// The guiless main starts a QCoreApplication, which is enough for files and SQL, so the test needs
// no display.
QTEST_GUILESS_MAIN(TesteImportacaoTabelas)
#include "tst_importacao_tabelas.moc"
