// The operations without any window, on a real database (a file, or the test server): each
// with the rules of its save, what it stores and what it leaves as it was.
#include "abertura_mes.h"
#include "apoio_testes.h"
#include "cadastro_unidade.h"
#include "copias.h"
#include "dataset.h"
#include "gravacao_nota.h"
#include "interlocutor.h"
#include "notas_movimento.h"
#include "restauracao.h"
#include "un_dm_dados.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// QTest carries a column's value in a QVariant, so both structs need a metatype before addColumn
// and QFETCH use them. The macro specialises a template of Qt and has to stand at global scope,
// outside any namespace.
Q_DECLARE_METATYPE(orve::CamposNota)
Q_DECLARE_METATYPE(orve::CamposUnidade)

using namespace orve;
using namespace orve::teste;
using namespace Qt::Literals::StringLiterals;

namespace {

// The unit and the issuer share their first eight digits and differ from there on. Both must pass
// the CNPJ check: the invalid cases below are these numbers with the last digit raised by one.
const QString unidade = u"40718265000144"_s;
const QString emitente = u"40718265000306"_s;
// Months are text as MMYYYY, here February 2026. The dates of the sample notes fall in it.
const QString mes = u"022026"_s;

// Runs one statement straight on the test's connection, past the datasets, so a test sees what is
// stored and not what a dataset holds. Values bind to the question marks in order. A failed
// prepare or execute aborts the program, so a wrong statement can't pass for an empty result. The
// query comes back before its first row: call next() before value().
QSqlQuery consulta(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    if (!q.prepare(sql))
        qFatal("%s", qPrintable(q.lastError().text()));
    for (const QVariant& v : valores)
        q.addBindValue(v);
    if (!q.exec())
        qFatal("%s", qPrintable(q.lastError().text()));
    return q;
}

// The first column of every row, trimmed, so padding in the column makes no difference. A test
// that must see blanks has to read the query itself, as grava_nota does for the number. The rows
// come in no promised order unless the statement has an ORDER BY.
QStringList coluna(const QString& sql)
{
    QStringList valores;
    QSqlQuery q = consulta(sql);
    while (q.next())
        valores << q.value(0).toString().trimmed();
    return valores;
}

// A month is open when it has a row in referencias. This inserts the row directly, without the
// checks of abre_mes.
void abre_o_mes(const QString& m)
{
    consulta(u"INSERT INTO referencias (ref_mesreferencia) VALUES (?)"_s, {m});
}

// Stores a valid note of the open month through insere_nota, without the rules of the save. Any
// state other than "N" is set by a second statement that finds the note by number alone, so a test
// should not store the same number twice.
void guarda_nota(const QString& numero, const QString& gerado = u"N"_s, const QString& chave = {})
{
    NotaNova n;
    n.unidade = unidade;
    n.processo = u"P-1"_s;
    n.data_processo = QDate(2026, 2, 10);
    n.data_nota = QDate(2026, 2, 5);
    n.valor = 10.5;
    n.cnpj = emitente;
    n.inscricao = u"710458"_s;
    n.referencia = mes;
    n.numero = numero;
    n.chave = chave;
    insere_nota(n);
    if (gerado != u"N")
        consulta(u"UPDATE movimento SET mov_tp_gerado = ? WHERE mov_nr_nf = ?"_s, {gerado, numero});
}

// What the clerk answers and is told, in order.
class Respostas : public Interlocutor {
public:
    // Notices and questions share this one list, so its size counts all that the clerk was told.
    QStringList ditos;
    // Answers are taken from the front, one for each question.
    QList<bool> respostas;
    QList<BotaoPadrao> padroes;

protected:
    void informa(const QString& texto) override { ditos << texto; }
    bool pergunta(TipoPergunta, const QString& texto, BotaoPadrao padrao) override
    {
        ditos << texto;
        padroes << padrao;
        // The emptiness test must come first, since takeFirst needs an item. When the answers run
        // out the reply is "Não": with {true} the first question gets yes and the second no.
        return !respostas.isEmpty() && respostas.takeFirst();
    }
    std::optional<QString> escolhe_formatacao(const QString&) override { return std::nullopt; }
};

} // namespace

class TesteOperacoes : public QObject {
    Q_OBJECT

    std::unique_ptr<BancoTemporario> b_;
    // Valid only between init and cleanup, while b_ holds a database.
    Tdm_dados& dm() { return *b_->dm; }

    // A note typed into the entry window's row: the fields as the window's edits put them.
    Dataset& digita_nota(const CamposNota& c)
    {
        Dataset& mov = *dm().tab_movimento_atual;
        if (!mov.Active())
            mov.Open();
        // The row is left in insertion and not posted: posting or refusing it is the work of the
        // operation under test.
        mov.Insert();
        mov.FieldByName(u"mov_cd_cnpj").setAsString(c.cnpj);
        mov.FieldByName(u"mov_nr_inscricao").setAsString(c.inscricao);
        mov.FieldByName(u"mov_nr_processo").setAsString(c.processo);
        // The dates and the value are fixed and match the text that campos gives: "10022026" is 10
        // February 2026, "1250" is 12.5 and "05022026" is 5 February 2026.
        mov.FieldByName(u"mov_dt_processo").setAsVariant(QDate(2026, 2, 10));
        mov.FieldByName(u"mov_nr_nf").setAsString(c.numero);
        mov.FieldByName(u"mov_vl_valor").setAsVariant(12.5);
        mov.FieldByName(u"mov_dt_notaf").setAsVariant(QDate(2026, 2, 5));
        return mov;
    }

    // Fields that pass every rule by default, so that a case changes only the one it tests. The
    // struct is filled by position: the order of the values must follow its members.
    static CamposNota campos(const QString& numero = u"77"_s, const QString& inscricao = u"710458"_s,
                             const QString& cnpj = emitente)
    {
        return CamposNota{cnpj, inscricao, u"P-1"_s, u"10022026"_s, numero, u"1250"_s, u"05022026"_s};
    }

private slots:
    // QtTest runs this before each test function and again before each data row, so no case sees
    // the rows of another.
    void init()
    {
        b_ = std::make_unique<BancoTemporario>();
        abre_o_mes(mes);
    }

    // Drops the database before the next init. Without it, make_unique would build the new one
    // while the old still lived, and consulta finds its connection by one fixed name.
    void cleanup() { b_.reset(); }

    // The save of a typed note: each rule refuses with nothing stored and the row as typed;
    // a note that passes is stored for the month and unit, unsent, its number without blanks.
    void grava_nota_data()
    {
        QTest::addColumn<CamposNota>("c");
        QTest::addColumn<bool>("aceita_inscricao");
        QTest::addColumn<QString>("mes_aberto"); // empty: no month open
        QTest::addColumn<QString>("ja_gravada"); // the number of a note stored before
        QTest::addColumn<int>("resultado");
        QTest::addColumn<QString>("validade");
        // The blanks around the number are accepted, and the test reads back "77".
        QTest::newRow("gravada") << campos(u" 77 "_s) << false << mes << QString()
                                 << int(ResultadoNota::Gravada) << QString();
        // A number made only of blanks counts as an empty field.
        QTest::newRow("campo vazio") << campos(u"  "_s) << false << mes << QString()
                                     << int(ResultadoNota::CampoVazio) << QString();
        // A tab inside the number is refused, while blanks at its ends are not.
        QTest::newRow("numero com quebra") << campos(u"7\t7"_s) << false << mes << QString()
                                           << int(ResultadoNota::NumeroComQuebra) << QString();
        QTest::newRow("cnpj invalido") << campos(u"77"_s, u"710458"_s, u"40718265000307"_s) << false << mes
                                       << QString() << int(ResultadoNota::CnpjInvalido) << QString();
        QTest::newRow("inscricao invalida") << campos(u"77"_s, u"710459"_s) << false << mes << QString()
                                            << int(ResultadoNota::InscricaoInvalida) << QString();
        // The same registration as the case above, but with the clerk's consent: the note is
        // stored and its validity column holds "S".
        QTest::newRow("inscricao invalida mantida") << campos(u"77"_s, u"710459"_s) << true << mes << QString()
                                                    << int(ResultadoNota::Gravada) << u"S"_s;
        // The stored note has the same number and the same issuer as the typed one.
        QTest::newRow("duplicada") << campos(u"77"_s) << false << mes << u"77"_s
                                   << int(ResultadoNota::Duplicada) << QString();
        // A null string differs from the month, so the test removes the row that init inserted and
        // opens nothing in its place.
        QTest::newRow("mes fechado em outra estacao") << campos() << false << QString() << QString()
                                                      << int(ResultadoNota::MesFechado) << QString();
        QTest::newRow("outro mes aberto") << campos() << false << u"032026"_s << QString()
                                          << int(ResultadoNota::MesFechado) << QString();
    }

    void grava_nota()
    {
        QFETCH(CamposNota, c);
        QFETCH(bool, aceita_inscricao);
        QFETCH(QString, mes_aberto);
        QFETCH(QString, ja_gravada);
        QFETCH(int, resultado);
        QFETCH(QString, validade);
        // init has already opened February, so only the cases with another month, or with none,
        // have to change the table.
        if (mes_aberto != mes) {
            consulta(u"DELETE FROM referencias"_s);
            if (!mes_aberto.isEmpty())
                abre_o_mes(mes_aberto);
        }
        if (!ja_gravada.isEmpty())
            guarda_nota(ja_gravada);
        // Taken after the earlier note is stored, so a refusal is compared with exactly what was
        // there before the call.
        const QStringList antes = coluna(u"SELECT mov_nr_nf FROM movimento"_s);
        Dataset& mov = digita_nota(c);

        // The qualifier is needed: inside the class the bare name finds the test slot, which hides
        // the operation.
        const ResultadoNota r = orve::grava_nota(dm(), mov, PedidoNota{c, mes, unidade, aceita_inscricao});
        QCOMPARE(int(r), resultado);
        if (r != ResultadoNota::Gravada) {
            QCOMPARE(coluna(u"SELECT mov_nr_nf FROM movimento"_s), antes);
            // The row must still be in insertion, with the number exactly as typed and its blanks
            // kept, so the clerk can correct it and save again.
            QCOMPARE(mov.State(), EstadoDataset::Insercao);
            QCOMPARE(mov.FieldByName(u"mov_nr_nf").AsString(), c.numero);
            QVERIFY(!mensagem_resultado_nota(r, mes).isEmpty());
            return;
        }
        // Read without coluna, which trims: the number must be "77" in the table itself, not " 77
        // ".
        QSqlQuery q = consulta(u"SELECT mov_nr_nf, mov_dt_referencia, cad_cd_cnpj, mov_tp_gerado, mov_tp_retificadora, "
                               u"Mov_cd_validade FROM movimento"_s);
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), u"77"_s);
        QCOMPARE(q.value(1).toString(), mes);
        QCOMPARE(q.value(2).toString(), unidade);
        QCOMPARE(q.value(3).toString(), u"N"_s);
        QCOMPARE(q.value(4).toString(), u"N"_s);
        QCOMPARE(q.value(5).toString().trimmed(), validade);
        // One save stores one row.
        QVERIFY(!q.next());
    }

    // A correction that keeps its number and issuer is not its own duplicate; one that takes
    // another note's is refused.
    void correcao_de_nota()
    {
        guarda_nota(u"10"_s);
        guarda_nota(u"11"_s);
        Dataset& mov = *dm().tab_movimento_atual;
        if (!mov.Active())
            mov.Open();
        QVERIFY(mov.Locate(u"mov_nr_nf"_s, u"10"_s));
        mov.Edit();
        mov.FieldByName(u"mov_nr_processo").setAsString(u"P-2"_s);
        // The request still says process "P-1" while the row says "P-2", and "P-2" is what gets
        // stored: this value comes from the row, not from the request.
        QCOMPARE(orve::grava_nota(dm(), mov, PedidoNota{campos(u"10"_s), mes, unidade, false}), ResultadoNota::Gravada);
        QCOMPARE(coluna(u"SELECT mov_nr_processo FROM movimento WHERE mov_nr_nf = '10'"_s), QStringList{u"P-2"_s});

        // Locates note 10 again for the second half, which gives it the number of note 11 from the
        // same issuer.
        QVERIFY(mov.Locate(u"mov_nr_nf"_s, u"10"_s));
        mov.Edit();
        mov.FieldByName(u"mov_nr_nf").setAsString(u"11"_s);
        QCOMPARE(orve::grava_nota(dm(), mov, PedidoNota{campos(u"11"_s), mes, unidade, false}),
                 ResultadoNota::Duplicada);
        QCOMPARE(mov.State(), EstadoDataset::Edicao);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(coluna(u"SELECT mov_nr_nf FROM movimento ORDER BY mov_nr_nf"_s), (QStringList{u"10"_s, u"11"_s}));
    }

    // An import's batch: all or none, under the same month and duplicate rules as a typed note.
    void grava_notas_novas_data()
    {
        QTest::addColumn<bool>("mes_aberto");
        QTest::addColumn<QString>("ja_gravada"); // the key of a stored note
        QTest::addColumn<int>("resultado");
        QTest::addColumn<int>("indice");
        // The index is the position in the batch, from zero, of the note that was refused. It is 0
        // when no single note is to blame.
        QTest::newRow("gravadas") << true << QString() << int(ResultadoNota::Gravada) << 0;
        QTest::newRow("mes fechado") << false << QString() << int(ResultadoNota::MesFechado) << 0;
        QTest::newRow("chave da segunda ja gravada")
            << true << u"35260240718265000306550010000000021000000026"_s << int(ResultadoNota::Duplicada) << 1;
    }

    void grava_notas_novas()
    {
        QFETCH(bool, mes_aberto);
        QFETCH(QString, ja_gravada);
        QFETCH(int, resultado);
        QFETCH(int, indice);
        if (!mes_aberto)
            consulta(u"DELETE FROM referencias"_s);
        // Stored as number 900 and already sent, so only its key matches the batch: the duplicate
        // is found by key, whatever the number or state.
        if (!ja_gravada.isEmpty())
            guarda_nota(u"900"_s, u"S"_s, ja_gravada);
        std::vector<NotaNova> notas(3);
        for (int i = 0; i < 3; ++i) {
            NotaNova& n = notas[size_t(i)];
            n.unidade = unidade;
            n.processo = u"P-1"_s;
            n.data_processo = QDate(2026, 2, 10);
            n.data_nota = QDate(2026, 2, 5);
            n.valor = 1.0 + i;
            n.cnpj = emitente;
            n.inscricao = u"710458"_s;
            n.referencia = mes;
            n.numero = QString::number(i + 1);
            n.chave = u"3526024071826500030655001000000%1100000002%2"_s.arg(i + 1, 3, 10, QChar(u'0')).arg(6 - i);
        }
        // The second note takes the stored key. The first stays good, so the refusal comes with a
        // valid note ahead of it.
        if (!ja_gravada.isEmpty())
            notas[1].chave = ja_gravada;
        const QStringList antes = coluna(u"SELECT mov_nr_nf FROM movimento ORDER BY mov_nr_nf"_s);
        const GravacaoNotas g = orve::grava_notas_novas(dm(), mes, notas);
        QCOMPARE(int(g.resultado), resultado);
        QCOMPARE(int(g.indice), indice);
        if (g.resultado == ResultadoNota::Gravada) {
            QCOMPARE(coluna(u"SELECT mov_nr_nf FROM movimento ORDER BY mov_nr_nf"_s),
                     antes + (QStringList{u"1"_s, u"2"_s, u"3"_s}));
            return;
        }
        // Note 1 was good and must not be there either: a refusal at index 1 leaves nothing of the
        // batch.
        QCOMPARE(coluna(u"SELECT mov_nr_nf FROM movimento ORDER BY mov_nr_nf"_s), antes);
    }

    // Registering and altering a unit.
    void grava_unidade_data()
    {
        QTest::addColumn<CamposUnidade>("c");
        QTest::addColumn<QString>("da_sessao"); // the session's unit
        QTest::addColumn<int>("estado");
        // The position, from zero, of the empty field in CamposUnidade: 3 for the address and 4
        // for the UF. It is -1 when no field is empty.
        QTest::addColumn<int>("campo");
        QTest::addColumn<bool>("nova");
        QTest::addColumn<QString>("mensagem");
        const CamposUnidade cheia{unidade, u"Secretaria"_s, u"Belém"_s, u"Rua 1"_s, u"PA"_s, u"91 3333"_s, u"Ana"_s};
        using E = ResultadoUnidade::Estado;
        // With no unit in the session the save is a registration, and nova comes back true.
        QTest::newRow("nova") << cheia << QString() << int(E::Gravada) << -1 << true << QString();
        CamposUnidade sem_uf = cheia;
        sem_uf.uf = u" "_s;
        QTest::newRow("sem UF") << sem_uf << QString() << int(E::CampoVazio) << 4 << false
                                << u"Campo UF é obrigatório!"_s;
        CamposUnidade sem_endereco = cheia;
        sem_endereco.endereco.clear();
        QTest::newRow("sem endereço") << sem_endereco << QString() << int(E::CampoVazio) << 3 << false
                                      << u"Campo Endereço é obrgatório!"_s;
        CamposUnidade cnpj_errado = cheia;
        cnpj_errado.cnpj = u"40718265000145"_s;
        QTest::newRow("cnpj invalido") << cnpj_errado << QString() << int(E::CnpjInvalido) << -1 << false
                                       << u"CNPJ INVÁLIDO!"_s;
        CamposUnidade outra = cheia;
        outra.cnpj = u"40718265000306"_s;
        // The session's unit tries to take the CNPJ of the second stored unit.
        QTest::newRow("cnpj de outra unidade") << outra << unidade << int(E::DeOutraUnidade) << -1 << false
                                               << u"Unidade Gestora ja cadastrada"_s;
        // Keeping its own CNPJ must not count as a clash with its own stored row.
        QTest::newRow("a propria unidade") << cheia << unidade << int(E::Gravada) << -1 << false << QString();
    }

    void grava_unidade()
    {
        QFETCH(CamposUnidade, c);
        QFETCH(QString, da_sessao);
        QFETCH(int, estado);
        QFETCH(int, campo);
        QFETCH(bool, nova);
        QFETCH(QString, mensagem);
        Dataset& cadastro = *dm().qry_cadastro;
        if (!cadastro.Active())
            cadastro.Open();
        // Two stored units; the session's is the first.
        if (!da_sessao.isEmpty()) {
            for (const QString& cnpj : {unidade, u"40718265000306"_s}) {
                cadastro.Insert();
                cadastro.FieldByName(u"cad_cd_cnpj").setAsString(cnpj);
                cadastro.FieldByName(u"cad_status").setAsString(u"C"_s);
                cadastro.Post();
            }
            QVERIFY(cadastro.Locate(u"cad_cd_cnpj"_s, da_sessao));
            cadastro.Edit();
            // Set but not posted: the edit stays pending, as a window would leave it. The table
            // still holds "C", and that is what antes records.
            cadastro.FieldByName(u"cad_status").setAsString(u"A"_s);
        } else {
            cadastro.Insert();
            cadastro.FieldByName(u"cad_status").setAsString(u"N"_s);
        }
        const QStringList antes = coluna(u"SELECT cad_cd_cnpj || '|' || cad_status FROM cadastro ORDER BY 1"_s);
        bool gravou_campos = false;
        // The callback puts the form's fields into the row. The flag shows whether the operation
        // got that far: a refusal must come before it, so that the row is not touched.
        const ResultadoUnidade r = orve::grava_unidade(dm(), cadastro, c, da_sessao, [&] {
            cadastro.FieldByName(u"cad_cd_cnpj").setAsString(c.cnpj);
            cadastro.FieldByName(u"cad_sg_uf").setAsString(c.uf);
            gravou_campos = true;
        });
        QCOMPARE(int(r.estado), estado);
        QCOMPARE(r.campo, campo);
        QCOMPARE(r.nova, nova);
        QCOMPARE(r.mensagem, mensagem);
        if (r.estado != ResultadoUnidade::Estado::Gravada) {
            QVERIFY(!gravou_campos);
            QCOMPARE(coluna(u"SELECT cad_cd_cnpj || '|' || cad_status FROM cadastro ORDER BY 1"_s), antes);
            // The row is still being inserted or edited, so nothing typed is lost.
            QVERIFY(cadastro.State() != EstadoDataset::Navegacao);
            return;
        }
        QCOMPARE(coluna(u"SELECT cad_sg_uf FROM cadastro WHERE cad_cd_cnpj = '40718265000144'"_s), QStringList{u"PA"_s});
    }

    // Opening a month and changing the open one.
    void abertura_e_troca_do_mes()
    {
        consulta(u"DELETE FROM referencias"_s);
        // Month 13 does not exist. The next value has the right length, but a blank in place of
        // the first digit.
        QCOMPARE(abre_mes(dm(), u"132026"_s), AberturaMes::Invalido);
        QCOMPARE(abre_mes(dm(), u" 12026"_s), AberturaMes::Invalido);
        QVERIFY(coluna(u"SELECT ref_mesreferencia FROM referencias"_s).isEmpty());
        QCOMPARE(mensagem_referencia_invalida(), u"Referencia Inválida!"_s);

        QCOMPARE(abre_mes(dm(), mes), AberturaMes::Aberto);
        QCOMPARE(coluna(u"SELECT ref_mesreferencia FROM referencias"_s), QStringList{mes});

        // Month 00 is refused as invalid, and February stays open for the change that follows.
        QVERIFY(altera_mes(dm(), mes, u"002026"_s).invalido);
        QCOMPARE(altera_mes(dm(), mes, u"032026"_s).troca.resultado, TrocaMes::Resultado::Trocado);
        QCOMPARE(coluna(u"SELECT ref_mesreferencia FROM referencias"_s), QStringList{u"032026"_s});
        // Not open any more: closed or changed at another desk.
        const AlteracaoMes r = altera_mes(dm(), mes, u"042026"_s);
        // The previous change left March open, so a request that still names February finds no
        // such month and must not touch March.
        QCOMPARE(r.troca.resultado, TrocaMes::Resultado::NaoAberto);
        QCOMPARE(mensagem_mes_nao_aberto(mes), u"O mês 02/2026 não está mais aberto: ele foi fechado ou alterado em outra "
                                                u"estação. Nada foi alterado."_s);
        QCOMPARE(coluna(u"SELECT ref_mesreferencia FROM referencias"_s), QStringList{u"032026"_s});
    }

    // A note is deleted only while unsent.
    void exclusao_de_nota_data()
    {
        QTest::addColumn<QString>("gerado");
        QTest::addColumn<int>("resultado");
        QTest::newRow("não enviada") << u"N"_s << int(ExclusaoNota::Excluida);
        QTest::newRow("já enviada") << u"S"_s << int(ExclusaoNota::JaEnviada);
    }

    void exclusao_de_nota()
    {
        QFETCH(QString, gerado);
        QFETCH(int, resultado);
        guarda_nota(u"5"_s, gerado);
        Dataset& mov = *dm().tab_movimento_atual;
        if (!mov.Active())
            mov.Open();
        // guarda_nota writes past the dataset, so an open one has to read again before Locate can
        // find the note.
        mov.Refresh();
        QVERIFY(mov.Locate(u"mov_nr_nf"_s, u"5"_s));
        const ExclusaoNota r = exclui_nota(dm(), mov);
        QCOMPARE(int(r), resultado);
        QCOMPARE(coluna(u"SELECT mov_nr_nf FROM movimento"_s),
                 r == ExclusaoNota::Excluida ? QStringList{} : QStringList{u"5"_s});
        // The dataset must have lost the row as well, with no Refresh by the test.
        QCOMPARE(mov.RecordCount(), r == ExclusaoNota::Excluida ? 0 : 1);
        QCOMPARE(mensagem_exclusao(r).isEmpty(), r == ExclusaoNota::Excluida);
    }

    // The restore asks first, "Não" by default, and a "Não" changes nothing.
    void restauracao_recusada()
    {
        guarda_nota(u"1"_s);
        Copia c;
        // The file is never created. The test still expects Desistiu, so the question has to come
        // before any need of the copy.
        c.arquivo = b_->pasta.arquivo(u"nao_existe.sqlite"_s);
        c.quando = QDateTime(QDate(2026, 2, 1), QTime(10, 0));
        c.etapa = nome_etapa(EtapaCopia::Fechamento);
        c.notas = 3;
        c.unidades = 1;
        Respostas respostas;
        respostas.respostas = {false};
        QCOMPARE(restaura(dm(), respostas, c), ResultadoRestauracao::Desistiu);
        QCOMPARE(respostas.padroes, QList<BotaoPadrao>{BotaoPadrao::Nao});
        // Only the question was put: after a "Não" no further message follows.
        QCOMPARE(respostas.ditos.size(), 1);
        // The question names the moment of the copy, so the clerk can tell which one would be
        // restored.
        QVERIFY(respostas.ditos.front().contains(u"01/02/2026 10:00"_s));
        QCOMPARE(coluna(u"SELECT mov_nr_nf FROM movimento"_s), QStringList{u"1"_s});
    }
};

// Runs without a GUI application, so the tests need no display. The include after it brings in the
// moc output, needed because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TesteOperacoes)
#include "tst_operacoes.moc"
