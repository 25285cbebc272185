// Reading a unit's live tables as another installation keeps them: tables written by pxlib at
// format levels 3, 4, 5 and 7 in the code pages 437, 850, 860 and 1252, read back by our
// reader field by field, found by name; damaged tables refused with the file named.
#include "apoio_testes.h"
#include "estrutura_tabelas.h"
#include "paradox.h"
#include "tabelas_unidade.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace orve;
using namespace orve::teste;

namespace {

QString s(const char16_t* t) { return QString::fromUtf16(t); }

// A file that can't be opened gives an empty array, not a failure, so a caller comparing contents
// sees nothing in place of the bytes.
QByteArray bytes_de(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// QVERIFY and QCOMPARE return from this helper alone: a failed write marks the test as failed, but
// the caller goes on with its next line. The file is flushed and closed as f goes out of scope, so
// the caller may open it right after.
void grava_bytes(const QString& caminho, const QByteArray& dados)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(dados), dados.size());
}

// The MOVIMENTO rows of the tests: accents of the code page, blanks, dates at both ends of
// the range, negative and large values, every status.
std::vector<QVariantList> notas_de_teste(const QString& acentos)
{
    std::vector<QVariantList> linhas;
    const QStringList gerados = {QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("G")};
    // The moduli spread the NULLs so that the fields are empty in different combinations. Row 0
    // has both dates and the value empty; row 1 has 1902-09-24, 2099-12-30 and -1234.56; row 2 has
    // 9.99e12 + 2. An odd row's value is negative, a filled even one's is large. Field 10 goes
    // round N, S, G with i % 3.
    for (int i = 0; i < 40; ++i) {
        QVariantList l;
        l << (i + 1) << QStringLiteral("40718265000144") << (acentos + QString::number(i))
          << (i % 5 == 0 ? QVariant() : QVariant(QDate(1900, 1, 1).addDays(i * 997)))
          << (i % 7 == 0 ? QVariant() : QVariant(QDate(2099, 12, 31).addDays(-i)))
          << (i % 6 == 0 ? QVariant() : QVariant(i % 2 ? -1234.56 * i : 9.99e12 + i))
          << QStringLiteral("11222333000181") << (i % 4 ? QStringLiteral("271234567") : QString())
          << QStringLiteral("012005") << (i % 3 ? QStringLiteral("N") : QStringLiteral("S")) << gerados[i % 3]
          << QString::number(1000 + i) << (i % 2 ? QStringLiteral("S") : QString());
        linhas.push_back(l);
    }
    return linhas;
}

} // namespace

class TesteLeituraTabelas : public QObject {
    Q_OBJECT

    std::unique_ptr<PastaTemporaria> pasta_;

private slots:
    // Qt Test calls this before each test function and each data row, so every case starts in a
    // new folder and may reuse the same file name.
    void init() { pasta_ = std::make_unique<PastaTemporaria>(); }
    void cleanup() { pasta_.reset(); }

    // Every level and code page: the values come back as written, accents included; pxlib
    // reads the same file at the same level.
    void niveis_e_paginas_data()
    {
        QTest::addColumn<int>("nivel");
        QTest::addColumn<int>("pagina");
        QTest::addColumn<QString>("acentos");
        // Code page 437 has the letters of this string but not those of the next one (ã, õ, Â, Ê
        // and their like). The 437 rows therefore use this one alone: a letter the page lacks
        // could not come back as written.
        const QString comum = s(u"Açúcar à fé ó ");
        const QString portugues = s(u"ãõÃÕÂÊ");
        QTest::newRow("nível 3, 850") << 3 << 850 << (comum + portugues);
        QTest::newRow("nível 4, 437") << 4 << 437 << comum;
        QTest::newRow("nível 4, 860") << 4 << 860 << (comum + portugues);
        QTest::newRow("nível 5, 850") << 5 << 850 << (comum + portugues);
        QTest::newRow("nível 5, 437") << 5 << 437 << comum;
        QTest::newRow("nível 7, 1252") << 7 << 1252 << (comum + portugues);
        QTest::newRow("nível 7, 860") << 7 << 860 << (comum + portugues);
    }

    void niveis_e_paginas()
    {
        QFETCH(int, nivel);
        QFETCH(int, pagina);
        QFETCH(QString, acentos);
        const QString caminho = pasta_->arquivo(QStringLiteral("movimento.DB"));
        const std::vector<CampoTabela> campos = campos_de(estrutura_saida_movimento());
        std::vector<CampoTabela> vivos = campos;
        // Type and width have to change together: a date takes 4 bytes where the timestamp of the
        // outgoing layout takes 8, and the position of every later field in the record follows
        // from the widths before it.
        vivos[3].tipo = vivos[4].tipo = pxfDate; // the live table keeps dates
        vivos[3].bytes = vivos[4].bytes = 4;
        const std::vector<QVariantList> linhas = notas_de_teste(acentos);
        grava_tabela(caminho, vivos, linhas, {nivel, pagina, false});
        // Taken before any reader opens the table, and compared again at the end to show that
        // reading changes no byte of it.
        const QByteArray antes = bytes_de(caminho);

        // pxlib's own reader loses its way in level-3 tables of more than one block (it reads
        // the one-block ones): the level-3 table is read back by ours alone.
        if (nivel > 3) {
            const TabelaPx px = ler_com_pxlib(caminho);
            QVERIFY2(px.aberta, qPrintable(px.erros));
            QCOMPARE(px.registros, int(linhas.size()));
            // pxlib gives the version as ten times the level: a table written at level 5 reads as
            // 50.
            QCOMPARE(px.versao, nivel * 10);
        }

        const LeituraParadox t(caminho);
        QCOMPARE(t.nivel(), nivel);
        QCOMPARE(t.pagina_codigo(), pagina);
        QCOMPARE(t.registros(), qint64(linhas.size()));
        // Positions count from 0, and the search by name ignores case: the second lookup is in
        // small letters and must still give the last of the 13 fields.
        QCOMPARE(t.campo(u"MOV_NR_PROCESSO"), 2);
        QCOMPARE(t.campo(u"mov_cd_validade"), 12);
        qint64 lidas = 0;
        // The reader hands over a record and its row number counted from 1, hence linha - 1 below.
        // A QCOMPARE that fails here leaves only this call of the lambda, before ++lidas, so the
        // count after the loop covers just the rows whose fields all matched.
        t.percorre([&](const char* r, qint64 linha) {
            const QVariantList& e = linhas[static_cast<size_t>(linha - 1)];
            QCOMPARE(t.texto(r, 2), e[2].toString());
            // An empty date gives no value from the reader and an invalid QDate from the expected
            // QVariant; value_or turns the first into the second, so NULL compares equal to NULL.
            QCOMPARE(t.data(r, 3).value_or(QDate()), e[3].toDate());
            QCOMPARE(t.data(r, 4).value_or(QDate()), e[4].toDate());
            // Presence is compared before the value: if the two sides disagree the lambda returns
            // here, and the dereference below is not reached with an empty optional.
            QCOMPARE(t.numero(r, 5).has_value(), !e[5].isNull());
            if (!e[5].isNull())
                QCOMPARE(*t.numero(r, 5), e[5].toDouble());
            QCOMPARE(t.texto(r, 7), e[7].toString());
            // The format keeps no difference between an empty text and NULL, so a row written with
            // an empty string must read as null.
            QCOMPARE(t.nulo(r, 7), e[7].toString().isEmpty());
            QCOMPARE(t.texto(r, 10), e[10].toString());
            QCOMPARE(t.texto(r, 12), e[12].toString());
            ++lidas;
        });
        QCOMPARE(lidas, qint64(linhas.size()));
        QCOMPARE(bytes_de(caminho), antes);
    }

    // Fields in another order, wider, a field of a kind the program does not read, an accented
    // field name in the table's code page: each found by name.
    void campos_por_nome()
    {
        const QString caminho = pasta_->arquivo(QStringLiteral("CADASTRO.db"));
        // The order here fixes the positions checked below: CNPJ 0, ativo 1, the accented name 2,
        // cad_dc_unidade 3, saldo 4. The widths add up too: a reader that skipped the unreadable
        // ativo without counting its byte would find every later field one byte off.
        const std::vector<CampoTabela> campos = {
            {QStringLiteral("CAD_CD_CNPJ"), pxfAlpha, 40},
            {QStringLiteral("ativo"), pxfLogical, 1},
            {s(u"CAD_NM_RESPONSÁVEL"), pxfAlpha, 70},
            {QStringLiteral("cad_dc_unidade"), pxfAlpha, 120},
            {QStringLiteral("saldo"), pxfCurrency, 8},
        };
        // The second row leaves its texts and the currency empty, to show NULL in each. The last
        // option makes a keyed table, which com_chave() must report.
        grava_tabela(caminho, campos,
                     {{QStringLiteral("40718265000144"), true, s(u"José Conceição"), s(u"Secretaria de Educação"), 10.5},
                      {QString(), false, QString(), QString(), QVariant()}},
                     {5, 850, true});
        const LeituraParadox t(caminho);
        QVERIFY(t.com_chave());
        // Á was written as a capital and is looked for as á, so ignoring case has to work on the
        // name decoded from code page 850, not on its raw bytes.
        QCOMPARE(t.campo(s(u"cad_nm_responsável")), 2);
        QCOMPARE(t.campo(u"cad_dc_unidade"), 3);
        // A name the table does not have gives -1, which callers must test before using it as a
        // position.
        QCOMPARE(t.campo(u"cad_nr_fax"), -1);
        // A logical field is listed but marked as one the reader can't read, and keeps its
        // position; the currency field counts as known and is read as a number below.
        QVERIFY(!t.campos()[1].conhecido);
        QVERIFY(t.campos()[4].conhecido);
        QStringList nomes;
        t.percorre([&](const char* r, qint64 linha) {
            nomes << t.texto(r, 3) + QLatin1Char('|') + t.texto(r, 2);
            if (linha == 1)
                QCOMPARE(t.numero(r, 4).value_or(0), 10.5);
            else
                QVERIFY(!t.numero(r, 4) && t.nulo(r, 0));
        });
        QCOMPARE(nomes, (QStringList{s(u"Secretaria de Educação|José Conceição"), QStringLiteral("|")}));
    }

    // Deleted rows past a block's last one and a block left empty in the chain are skipped;
    // a block out of the chain is never read.
    void blocos_apagados()
    {
        const QString caminho = pasta_->arquivo(QStringLiteral("referencias.DB"));
        const std::vector<CampoTabela> campos = campos_de(estrutura_referencias());
        std::vector<QVariantList> linhas;
        for (int i = 0; i < 200; ++i)
            linhas.push_back({i + 1, QString(), QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0'))});
        grava_tabela(caminho, campos, linhas, {7, 1252, false});
        QByteArray b = bytes_de(caminho);
        // Layout used for the damage below: record size at offset 0, header size at 2, block size
        // in KB at 5, row count at 6. Each block opens with 6 bytes, the last two of which hold
        // the offset of its last record, so (bloco - 6) / registro records fit.
        const int cab = qFromLittleEndian<quint16>(b.constData() + 2);
        const int bloco = static_cast<quint8>(b[5]) * 1024;
        const int registro = qFromLittleEndian<quint16>(b.constData());
        const int por_bloco = (bloco - 6) / registro;
        // A third block is needed to show that the reader goes on along the chain after the empty
        // one.
        QVERIFY(qFromLittleEndian<quint16>(b.constData() + 0x0C) >= 3);
        // Block 1 keeps its first 3 rows; block 2 is left empty.
        qToLittleEndian<qint16>(static_cast<qint16>(2 * registro), b.data() + cab + 4);
        // An offset of 2 * registro means records at 0, registro and 2 * registro, three in all.
        // One record below zero means that the block holds none.
        qToLittleEndian<qint16>(static_cast<qint16>(-registro), b.data() + cab + bloco + 4);
        // The header's count must follow the rows taken away, since a count that disagrees with
        // the blocks is refused as damage. With 60 rows to a block, for example, 57 leave block 1
        // and 60 leave block 2, so 83 remain.
        const int restantes = 200 - (por_bloco - 3) - por_bloco;
        qToLittleEndian<quint32>(static_cast<quint32>(restantes), b.data() + 6);
        grava_bytes(caminho, b);

        const LeituraParadox t(caminho);
        QCOMPARE(t.registros(), qint64(restantes));
        QStringList meses;
        t.percorre([&](const char* r, qint64) { meses << t.texto(r, 2); });
        QCOMPARE(meses.size(), restantes);
        // Row texts equal their original index, so the fourth one read must be the first of block
        // 3: with 60 rows to a block, 000120 straight after 000002.
        QCOMPARE(meses.mid(0, 4), (QStringList{QStringLiteral("000000"), QStringLiteral("000001"), QStringLiteral("000002"),
                                               QStringLiteral("%1").arg(2 * por_bloco, 6, 10, QLatin1Char('0'))}));
    }

    // A damaged or foreign file: one ErroParadox that names the file and says what is wrong.
    void tabela_ruim_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::addColumn<QString>("trecho");
        QTest::newRow("truncada") << QStringLiteral("truncada") << s(u"está incompleta");
        QTest::newRow("cabeçalho") << QStringLiteral("versao") << s(u"versão de arquivo desconhecida");
        QTest::newRow("bloco além do fim") << QStringLiteral("bloco") << s(u"a cadeia de blocos é inválida");
        QTest::newRow("linhas a mais") << QStringLiteral("linhas") << s(u"está danificada");
        QTest::newRow("texto") << QStringLiteral("texto") << s(u"não é uma tabela Paradox");
        QTest::newRow("senha") << QStringLiteral("senha") << s(u"protegida por senha");
        QTest::newRow("página desconhecida") << QStringLiteral("pagina") << s(u"página de código 4242");
        QTest::newRow("pasta") << QStringLiteral("pasta") << s(u"não é um arquivo comum");
        QTest::newRow("pipe") << QStringLiteral("pipe") << s(u"não é um arquivo comum");
        QTest::newRow("ausente") << QStringLiteral("ausente") << s(u"não foi encontrada");
        QTest::newRow("sem permissão") << QStringLiteral("permissao") << s(u"Não foi possível ler");
    }

    void tabela_ruim()
    {
        QFETCH(QString, caso);
        QFETCH(QString, trecho);
        const QString caminho = pasta_->arquivo(QStringLiteral("movimento.DB"));
        std::vector<QVariantList> linhas;
        for (int i = 0; i < 100; ++i)
            linhas.push_back({i + 1, QString(), QStringLiteral("012005")});
        // Every case starts from this good table of 100 rows and changes one thing, so the message
        // can be tied to that change.
        grava_tabela(caminho, campos_de(estrutura_referencias()), linhas);
        QByteArray b = bytes_de(caminho);
        const int cab = qFromLittleEndian<quint16>(b.constData() + 2);
        if (caso == QLatin1String("truncada")) {
            b.chop(100);
        } else if (caso == QLatin1String("versao")) {
            b[0x39] = 99;
        } else if (caso == QLatin1String("bloco")) {
            qToLittleEndian<quint16>(500, b.data() + cab); // block 1 points past the end
        } else if (caso == QLatin1String("linhas")) {
            // The blocks still hold 100 rows; the header now claims 99.
            qToLittleEndian<quint32>(99, b.data() + 6);
        } else if (caso == QLatin1String("texto")) {
            b = QByteArray("cnpj;nome\n40718265000144;Secretaria\n").repeated(4);
        } else if (caso == QLatin1String("senha")) {
            qToLittleEndian<quint32>(0x1234, b.data() + 0x5C);
        } else if (caso == QLatin1String("pagina")) {
            qToLittleEndian<quint16>(4242, b.data() + 0x6A);
        }
        if (caso == QLatin1String("pasta") || caso == QLatin1String("pipe") || caso == QLatin1String("ausente")) {
            // The good table is removed so that a folder or a pipe can take its name; for the
            // missing case nothing takes its place.
            QFile::remove(caminho);
            if (caso == QLatin1String("pasta"))
                QVERIFY(QDir().mkdir(caminho));
            // Opening a pipe that has no writer waits for one. The reader has to look at the kind
            // of file before it opens it, or this case would hang instead of failing.
            if (caso == QLatin1String("pipe"))
                QCOMPARE(::mkfifo(QFile::encodeName(caminho).constData(), 0600), 0);
        } else {
            grava_bytes(caminho, b);
        }
        if (caso == QLatin1String("permissao")) {
            // The administrator reads files whatever their permissions say, so the refusal can't
            // be provoked under that account.
            if (::geteuid() == 0)
                QSKIP("o administrador lê qualquer arquivo");
            QVERIFY(QFile::setPermissions(caminho, QFileDevice::WriteOwner));
        }
        // Some damage shows when the header is read and some only when the blocks are walked, so
        // both steps run inside the lambda.
        const QString erro = erro_de<ErroParadox>([&] {
            const LeituraParadox t(caminho);
            t.percorre([](const char*, qint64) {});
        });
        QVERIFY2(erro.contains(trecho), qPrintable(erro));
        QVERIFY2(erro.contains(QDir::toNativeSeparators(caminho)), qPrintable(erro));
    }

    // Random damage anywhere in a table: read through or refused, never a crash or a hang,
    // never a read outside the file.
    void bytes_aleatorios()
    {
        const QString caminho = pasta_->arquivo(QStringLiteral("movimento.DB"));
        grava_tabela(caminho, campos_de(estrutura_movimento()), notas_de_teste(QStringLiteral("abc")), {5, 850, false});
        const QByteArray bom = bytes_de(caminho);
        // A fixed seed gives the same sequence of damage on every run, so a failing round can be
        // repeated.
        QRandomGenerator gerador(20261218);
        int recusadas = 0;
        for (int i = 0; i < 1500; ++i) {
            QByteArray b = bom;
            // From 1 to 8 bytes change in a round. Three rounds in four of the inner draw stay
            // within the first 512 bytes, the rest may hit any byte of the file. A new byte can
            // equal the old one, so a round may leave the table good.
            const int trocas = 1 + gerador.bounded(8);
            for (int k = 0; k < trocas; ++k) {
                // Most damage in the header, where the reader decides where to look.
                const int ate = gerador.bounded(4) ? 0x200 : static_cast<int>(b.size());
                b[gerador.bounded(ate)] = static_cast<char>(gerador.bounded(256));
            }
            // About one file in ten is also cut, to anything from 0 bytes to one less than its
            // full length.
            if (gerador.bounded(10) == 0)
                b.truncate(gerador.bounded(static_cast<int>(b.size())));
            grava_bytes(caminho, b);
            try {
                // Only ErroParadox is an accepted refusal; any other exception leaves the test and
                // fails it. Each field is asked for as text, number and date whatever its type, so
                // the accessors also have to bear a type that does not fit.
                const LeituraParadox t(caminho);
                t.percorre([&](const char* r, qint64) {
                    for (int c = 0; c < static_cast<int>(t.campos().size()); ++c) {
                        (void)t.texto(r, c);
                        (void)t.numero(r, c);
                        (void)t.data(r, c);
                    }
                });
            } catch (const ErroParadox& e) {
                QVERIFY(e.mensagem().contains(QDir::toNativeSeparators(caminho)));
                ++recusadas;
            }
        }
        // Shows that the damage really reached what the reader checks: with no refusal at all the
        // loop would have proved nothing.
        QVERIFY(recusadas > 0);
    }
};

// The guiless main starts a QCoreApplication, so the test needs no display. The moc file is
// included below because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TesteLeituraTabelas)
#include "tst_leitura_tabelas.moc"
