// Several desks on one server database at once. Each desk is a process of its own (this test
// program started again with "--mesa"), with its own engine configuration pointing at the
// same database, its own data module and connection; it does its part and reports on stdout.
// Runs only with the test server (ORVE_PG_HOST).
#include "cenario_fechamento.h"
#include "confere_nota.h"
#include "dialogos_roteirizados.h"
#include "fechamento.h"
#include "gravacao_nota.h"
#include "importacao_notas.h"
#include "notas_movimento.h"
#include "servidor.h"
#include "trava_fechamento.h"
#include "xml_notas.h"
#include "../store/tst_paradox_pxlib.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QtTest>

#include <cstdio>

using namespace orve;
using namespace orve::teste;

namespace {

const QString unidade = QStringLiteral("40718265000144");
const QString emitente = QStringLiteral("11222333000181");
const QString mes = QStringLiteral("022005");
const QString continuar = QStringLiteral("Deseja Continuar com o processo de fechamento de mês?");
const QString inserir_disco =
    QString::fromUtf16(u"Insira um disco formatado no drive A: e presione OK\r\rTodos os arquivos do disquete serão apagados");
const QString formatado = QStringLiteral("Disco formatado com sucesso.");
const QString sucesso = QStringLiteral("Dados Gerados com Sucesso!");

// Waits (polling) until `arquivo` exists; false after `ms`.
bool espera_arquivo(const QString& arquivo, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(arquivo)) {
        if (t.elapsed() > ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

void cria_arquivo(const QString& arquivo)
{
    QFile f(arquivo);
    f.open(QIODevice::WriteOnly);
}

// The program folder of a desk: the diskette templates beneath it, as the close needs them.
void prepara_pasta(const QString& pasta)
{
    QDir().mkpath(pasta + QStringLiteral("/saida"));
    TabelaParadox::criar(pasta + QStringLiteral("/saida/cadastro.DB"), estrutura_saida_cadastro());
    TabelaParadox::criar(pasta + QStringLiteral("/saida/movimento.DB"), estrutura_saida_movimento());
}

// Puts the fields of a new note of the month into the row being inserted, as the entry
// window's edits do: the sent state and the rectifying flag are left to the save.
void preenche_nota(Dataset& mov, const QString& numero)
{
    mov.FieldByName(u"cad_cd_cnpj").setAsString(unidade);
    mov.FieldByName(u"mov_nr_processo").setAsString(QStringLiteral("P-1"));
    mov.FieldByName(u"mov_dt_processo").setAsVariant(QDate(2005, 2, 3));
    mov.FieldByName(u"mov_dt_notaf").setAsVariant(QDate(2005, 2, 2));
    mov.FieldByName(u"mov_vl_valor").setAsVariant(12.5);
    mov.FieldByName(u"mov_cd_cnpj").setAsString(emitente);
    mov.FieldByName(u"mov_nr_inscricao").setAsString(QStringLiteral("271234563"));
    mov.FieldByName(u"mov_nr_nf").setAsString(numero);
}

// The texts the clerk typed for that note.
CamposNota campos_nota(const QString& numero)
{
    return CamposNota{emitente, QStringLiteral("271234563"), QStringLiteral("P-1"), QStringLiteral("03022005"),
                      numero, QStringLiteral("1250"), QStringLiteral("02022005")};
}

// Saves the note `numero` as the entry window does (grava_nota), the clerk keeping the
// registration whatever its check says. With `pausa`, called once inside the save's
// transaction, after its tests and before anything is written: the save writes the row's
// first value only once the month and the duplicate tests have passed.
ResultadoNota digita_e_grava(Tdm_dados& dm, const QString& numero, const std::function<void()>& pausa = {})
{
    Dataset& mov = *dm.tab_movimento_atual;
    mov.Insert();
    preenche_nota(mov, numero);
    QMetaObject::Connection ligacao;
    if (pausa)
        ligacao = QObject::connect(&mov, &Dataset::alterado, [&, feita = false](Alteracao tipo, int) mutable {
            if (tipo == Alteracao::Linha && !feita) {
                feita = true;
                pausa();
            }
        });
    const ResultadoNota r = grava_nota(dm, mov, PedidoNota{campos_nota(numero), mes, unidade, true});
    QObject::disconnect(ligacao);
    if (r != ResultadoNota::Gravada)
        mov.Cancel();
    return r;
}

// The dialogs of a desk that closes the month: every question answered Yes, every message
// written to stdout. The format step (reached only with the close's lock held) waits until the
// other desk has finished, so that the two closes are always under way together.
class DialogosMesa : public Dialogos {
public:
    DialogosMesa(QString formatando, QString fim_da_outra)
        : formatando_(std::move(formatando)), fim_da_outra_(std::move(fim_da_outra)) {}

protected:
    bool mostrar(TipoDialogo tipo, const QString& texto, QWidget*) override
    {
        const bool pergunta = tipo != TipoDialogo::Mensagem && tipo != TipoDialogo::Erro;
        std::printf("%s:%s\n", pergunta ? "pergunta" : "mensagem",
                    qPrintable(QString(texto).replace(QLatin1Char('\r'), QLatin1Char(' '))));
        std::fflush(stdout);
        return true;
    }
    void mostrar_impressao(const QString&, const DesenhoPaginas&, QWidget*) override {}
    QString mostrar_salvar_arquivo(const QString&, const QString&, const QString&, QWidget*) override { return {}; }
    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget*) override
    {
        cria_arquivo(formatando_);
        espera_arquivo(fim_da_outra_);
        return pasta;
    }

private:
    QString formatando_;
    QString fim_da_outra_;
};

// A desk: `--mesa <papel> <database> <folder> <go file> [argument]`.
//   grava <number>: stores that note through the entry window's save (grava_nota); both desks
//     make the save's tests before either writes. Reports "gravada" or "duplicada".
//   grava_no_mes <number>: the same; once the save's month test has passed, the desk waits
//     for the go file's ".consultas" before it writes. Reports "gravada" or "mes fechado".
//   exclui <number>: reads the unsent notes as the listing does, reports "consultou" by a
//     file, waits for the go file's ".fechado", then deletes that note through the listing's
//     "Excluir Nota F." (exclui_nota). Reports "excluida" or the message the user is shown, then how
//     many unsent notes the cursor shows once read again.
//   insere <first number>: stores notes one after another until the go file's ".fim" appears;
//     reports how many.
//   digita: as importa, with one note typed and saved through the entry window's save.
//   fecha <diskette folder>: closes the month onto that folder; reports each message.
//   importa <folder of invoice files>: reads them for the open month, as the import window
//     does, creates its folder's "leu" and waits for the go file's ".fechado"; then saves and
//     reports "gravadas:<n>" and "mensagem:<the save's message>".
int mesa(int argc, char** argv)
{
    const QString papel = QString::fromLocal8Bit(argv[2]);
    const QString banco = QString::fromLocal8Bit(argv[3]);
    const QString pasta = QString::fromLocal8Bit(argv[4]);
    const QString sinal = QString::fromLocal8Bit(argv[5]);
    const QString argumento = argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(pasta + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(pasta + QStringLiteral("/dados")));
    QApplication app(argc, argv);
    aponta_alias(alias_servidor(banco));
    Tdm_dados dm(pasta);
    Dataset& mov = *dm.tab_movimento_atual;
    if (!mov.Active())
        mov.Open();

    if (papel == u"grava") {
        if (!espera_arquivo(sinal))
            return 2;
        // Neither desk posts before both have looked for the note.
        const ResultadoNota r = digita_e_grava(dm, argumento, [&] {
            cria_arquivo(pasta + QStringLiteral("/consultou"));
            espera_arquivo(sinal + QStringLiteral(".consultas"), 10000);
        });
        std::printf("%s\n", r == ResultadoNota::Gravada ? "gravada" : r == ResultadoNota::Duplicada ? "duplicada" : "?");
        return 0;
    }
    if (papel == u"grava_no_mes") {
        if (!espera_arquivo(sinal))
            return 2;
        const ResultadoNota r = digita_e_grava(dm, argumento, [&] {
            cria_arquivo(pasta + QStringLiteral("/consultou"));
            espera_arquivo(sinal + QStringLiteral(".consultas"), 10000);
        });
        std::printf("%s\n", r == ResultadoNota::Gravada ? "gravada" : r == ResultadoNota::MesFechado ? "mes fechado" : "?");
        return 0;
    }
    if (papel == u"exclui") {
        if (!espera_arquivo(sinal))
            return 2;
        Dataset notas(QString::fromLatin1(nome_banco), QStringLiteral("tab_movimento"));
        notas.setTableName(QStringLiteral("movimento"));
        notas.setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), QStringLiteral("N")));
        notas.Open();
        if (!notas.Locate(QStringLiteral("mov_nr_nf"), argumento))
            return 4;
        notas.FieldByName(u"mov_cd_controle").AsVariant(); // the row shown, as the grid shows it
        cria_arquivo(pasta + QStringLiteral("/consultou"));
        if (!espera_arquivo(sinal + QStringLiteral(".fechado"), 60000))
            return 2;
        const ExclusaoNota r = exclui_nota(dm, notas);
        std::printf("%s\nlistadas:%d\n", r == ExclusaoNota::Excluida ? "excluida" : mensagem_exclusao(r).toUtf8().constData(),
                    notas.RecordCount());
        return 0;
    }
    if (papel == u"insere") {
        if (!espera_arquivo(sinal))
            return 2;
        int gravadas = 0;
        for (int n = argumento.toInt(); !QFile::exists(sinal + QStringLiteral(".fim")) && gravadas < 20000; ++n) {
            // Straight into the table, past the save's month test: notes keep arriving while
            // the month is closed, as from a desk that took the month before the close.
            dm.em_transacao([&] {
                mov.Insert();
                preenche_nota(mov, QString::number(n));
                mov.FieldByName(u"mov_dt_referencia").setAsString(mes);
                mov.FieldByName(u"mov_tp_retificadora").setAsString(QStringLiteral("N"));
                mov.FieldByName(u"mov_tp_gerado").setAsString(QStringLiteral("N"));
                mov.Post();
            });
            ++gravadas;
        }
        std::printf("%d\n", gravadas);
        return 0;
    }
    if (papel == u"importa") {
        if (!espera_arquivo(sinal))
            return 2;
        ImportacaoNotas importacao(dm, mes, unidade);
        importacao.define_arquivos(arquivos_xml({argumento}));
        while (!importacao.concluida())
            importacao.le_proximos(16);
        importacao.define_processo_do_lote(QStringLiteral("P-1"), QStringLiteral("03/02/2005"));
        cria_arquivo(pasta + QStringLiteral("/leu"));
        if (!espera_arquivo(sinal + QStringLiteral(".fechado"), 60000))
            return 4;
        ImportacaoNotas::Resultado r = importacao.grava({});
        std::printf("gravadas:%d\nmensagem:%s\n", r.gravadas, qPrintable(r.mensagem.replace(QLatin1Char('\r'), QLatin1Char(' '))));
        return 0;
    }
    if (papel == u"digita") {
        // The entry window's save of a note typed meanwhile, at the moment the import saves.
        if (!espera_arquivo(sinal))
            return 2;
        cria_arquivo(pasta + QStringLiteral("/leu"));
        if (!espera_arquivo(sinal + QStringLiteral(".fechado"), 60000))
            return 4;
        const ResultadoNota r = digita_e_grava(dm, QStringLiteral("601"));
        QString mensagem = mensagem_resultado_nota(r, mes);
        std::printf("gravadas:%d\nmensagem:%s\n", r == ResultadoNota::Gravada ? 1 : 0,
                    qPrintable(mensagem.replace(QLatin1Char('\r'), QLatin1Char(' '))));
        return 0;
    }
    if (papel == u"fecha") {
        if (!espera_arquivo(sinal))
            return 2;
        DialogosMesa dialogos(pasta + QStringLiteral("/formatando"), sinal + QStringLiteral(".fim-outra-") + pasta.right(1));
        FechamentoMes(dm, dialogos, argumento, unidade).fecha_mes();
        cria_arquivo(sinal + QStringLiteral(".fim-") + pasta.right(1));
        return 0;
    }
    return 3;
}

// The note numbers of the movimento.DB on a diskette folder.
QSet<QString> notas_no_disquete(const QString& pasta)
{
    QSet<QString> numeros;
    const TabelaPx t = ler_com_pxlib(pasta + QStringLiteral("/movimento.DB"));
    for (const QVariantList& linha : t.linhas)
        numeros.insert(linha.value(11).toString());
    return numeros;
}

// The note numbers in MOVIMENTO with the sent state `gerado`.
QSet<QString> notas_com(const QString& gerado)
{
    QSet<QString> numeros;
    QSqlQuery q = executa(QStringLiteral("SELECT mov_nr_nf FROM movimento WHERE mov_tp_gerado = ?"), {gerado});
    while (q.next())
        numeros.insert(q.value(0).toString());
    return numeros;
}

} // namespace

class TesteEstacoes : public QObject {
    Q_OBJECT

    std::unique_ptr<CenarioFechamento> c_;
    std::vector<std::unique_ptr<QProcess>> mesas_;

    QString sinal() const { return c_->banco.pasta.arquivo(QStringLiteral("vai")); }

    // Starts desk number `n` in its own program folder.
    QProcess& inicia_mesa(int n, const QString& papel, const QString& argumento)
    {
        const QString pasta = c_->banco.pasta.arquivo(QStringLiteral("mesa%1").arg(n));
        prepara_pasta(pasta);
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--mesa"), papel, c_->banco.servidor->nome(), pasta, sinal(), argumento});
        [&] { QVERIFY(p->waitForStarted()); }();
        mesas_.push_back(std::move(p));
        return *mesas_.back();
    }

    // Waits for a desk to end well; its report lines.
    static QStringList termina(QProcess& p)
    {
        [&] {
            QVERIFY(p.waitForFinished(120000));
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
        }();
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    static void pergunta_e_formata(DialogosRoteirizados& d, const QString& disquete)
    {
        d.responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d.responde_formatacao(disquete, disquete);
        d.espera_mensagem(formatado);
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("ORVE_PG_HOST"))
            QSKIP("sem servidor de teste (ORVE_PG_HOST)");
        qputenv("ORVE_TESTE_MOTOR", "postgresql");
    }

    void init()
    {
        c_ = std::make_unique<CenarioFechamento>();
        insere(Unidade{QStringLiteral("Secretaria de Educação"), unidade, QStringLiteral("N"), QString()});
        abre_mes(mes);
    }

    void cleanup()
    {
        for (auto& p : mesas_)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        mesas_.clear();
        c_.reset();
    }

    // The same note stored at two desks at the same moment, both having found no such note:
    // the server keeps one; the other desk is told it is a duplicate.
    void mesma_nota_em_duas_mesas()
    {
        QProcess& a = inicia_mesa(1, QStringLiteral("grava"), QStringLiteral("777"));
        QProcess& b = inicia_mesa(2, QStringLiteral("grava"), QStringLiteral("777"));
        cria_arquivo(sinal());
        QVERIFY(espera_arquivo(c_->banco.pasta.arquivo(QStringLiteral("mesa1/consultou"))));
        QVERIFY(espera_arquivo(c_->banco.pasta.arquivo(QStringLiteral("mesa2/consultou"))));
        cria_arquivo(sinal() + QStringLiteral(".consultas"));
        QStringList relatos = termina(a) + termina(b);
        relatos.sort();
        QCOMPARE(relatos, (QStringList{QStringLiteral("duplicada"), QStringLiteral("gravada")}));
        QCOMPARE(coluna(QStringLiteral("movimento"), QStringLiteral("mov_nr_nf")), QStringList{QStringLiteral("777")});
    }

    // While a desk's save is between its month check and its commit, a cleaning or a close at
    // another desk can't take the month away: it waits for the save to end.
    void mes_travado_durante_a_gravacao()
    {
        QProcess& mesa = inicia_mesa(1, QStringLiteral("grava_no_mes"), QStringLiteral("888"));
        cria_arquivo(sinal());
        QVERIFY(espera_arquivo(c_->banco.pasta.arquivo(QStringLiteral("mesa1/consultou"))));
        {
            QSqlDatabase outra = abre_outra_conexao(c_->banco, QStringLiteral("limpeza"));
            QSqlQuery q(outra);
            QVERIFY(q.exec(QStringLiteral("SET lock_timeout = '300ms'")));
            QVERIFY2(!q.exec(QStringLiteral("DELETE FROM referencias")), "o mês foi tirado durante a gravação");
            cria_arquivo(sinal() + QStringLiteral(".consultas"));
            QCOMPARE(termina(mesa), QStringList{QStringLiteral("gravada")});
            QVERIFY2(q.exec(QStringLiteral("DELETE FROM referencias")), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("limpeza"));
        QCOMPARE(coluna(QStringLiteral("movimento"), QStringLiteral("mov_nr_nf")), QStringList{QStringLiteral("888")});
    }

    // A desk imports invoice files (or types a note) into the month while another desk closes
    // it: once the month is closed (or while the close's transaction holds it, about to take
    // it away) the save stores nothing and says why, with the same message both ways in,
    // since both store through the same save of notes.
    void importacao_com_o_mes_fechado_em_outra_mesa_data()
    {
        QTest::addColumn<QString>("papel");
        QTest::addColumn<bool>("durante");
        QTest::newRow("importação depois do fechamento") << QStringLiteral("importa") << false;
        QTest::newRow("importação durante o fechamento") << QStringLiteral("importa") << true;
        QTest::newRow("digitação depois do fechamento") << QStringLiteral("digita") << false;
        QTest::newRow("digitação durante o fechamento") << QStringLiteral("digita") << true;
    }

    void importacao_com_o_mes_fechado_em_outra_mesa()
    {
        QFETCH(QString, papel);
        QFETCH(bool, durante);
        const QString arquivos = c_->banco.pasta.arquivo(QStringLiteral("xml"));
        QDir().mkpath(arquivos);
        for (int n = 1; n <= 3; ++n) {
            NfeTeste nota;
            nota.aamm = QStringLiteral("0502");
            nota.dh_emissao = QStringLiteral("2005-02-10T10:00:00-03:00");
            nota.numero = QStringLiteral("%1").arg(500 + n, 9, 10, QLatin1Char('0'));
            QFile f(arquivos + QStringLiteral("/nota%1.xml").arg(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(nota.xml());
        }
        insere(Nota{unidade, QStringLiteral("1"), mes, QStringLiteral("N"), QStringLiteral("P"), QDate(2005, 2, 1),
                    QDate(2005, 2, 1), 1.0, QStringLiteral("ISENTO"), QString()});
        QProcess& mesa = inicia_mesa(1, papel, arquivos);
        cria_arquivo(sinal());
        QVERIFY(espera_arquivo(c_->banco.pasta.arquivo(QStringLiteral("mesa1/leu"))));
        if (!durante) {
            // This desk closes the month; the other saves afterwards.
            DialogosRoteirizados d;
            pergunta_e_formata(d, c_->disquete);
            d.espera_mensagem(sucesso);
            FechamentoMes(c_->dm(), d, c_->disquete, unidade).fecha_mes();
            QCOMPARE(d.pendentes(), 0);
            cria_arquivo(sinal() + QStringLiteral(".fechado"));
        } else {
            // The close's last step holds the month's row, deleting it, while the other desk
            // saves: the save waits for it and then finds the month gone.
            {
                QSqlDatabase outra = abre_outra_conexao(c_->banco, QStringLiteral("fechamento"));
                QSqlQuery q(outra);
                QVERIFY(q.exec(QStringLiteral("BEGIN")));
                QVERIFY(q.exec(QStringLiteral("DELETE FROM referencias")));
                QVERIFY(q.exec(QStringLiteral("UPDATE movimento SET mov_tp_gerado = 'S'")));
                cria_arquivo(sinal() + QStringLiteral(".fechado"));
                const auto esperando = [] {
                    QSqlQuery e = executa(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = "
                                                         "'Lock' AND datname = current_database()"));
                    return e.next() ? e.value(0).toInt() : 0;
                };
                QTRY_VERIFY_WITH_TIMEOUT(esperando() > 0 || mesa.state() == QProcess::NotRunning, 30000);
                const bool esperou = esperando() > 0;
                QVERIFY(q.exec(QStringLiteral("COMMIT")));
                QVERIFY2(esperou, qPrintable(QStringLiteral("a importação não esperou pelo fechamento: ")
                                             + QString::fromUtf8(mesa.readAllStandardOutput())));
            }
            QSqlDatabase::removeDatabase(QStringLiteral("fechamento"));
        }
        const QStringList relato = termina(mesa);
        QVERIFY2(relato.contains(QStringLiteral("gravadas:0")), qPrintable(relato.join(u'\n')));
        QVERIFY2(relato.contains(QStringLiteral("mensagem:") + mensagem_mes_fechado(mes)), qPrintable(relato.join(u'\n')));
        QCOMPARE(coluna(QStringLiteral("movimento"), QStringLiteral("mov_nr_nf")), QStringList{QStringLiteral("1")});
        QCOMPARE(linhas(QStringLiteral("referencias")), 0);
    }

    // Desk A lists the unsent notes; desk B closes the month, putting them on its diskette;
    // then A deletes one of them from its listing: refused with the listing's message, and
    // the note stays sent, on the diskette and in the table.
    void exclusao_de_nota_que_outra_mesa_enviou()
    {
        for (int n = 1; n <= 3; ++n)
            insere(Nota{unidade, QString::number(n), mes, QStringLiteral("N"), QStringLiteral("P"), QDate(2005, 2, 1),
                        QDate(2005, 2, 1), 1.0, QStringLiteral("ISENTO"), QString()});
        QProcess& a = inicia_mesa(1, QStringLiteral("exclui"), QStringLiteral("2"));
        cria_arquivo(sinal());
        QVERIFY(espera_arquivo(c_->banco.pasta.arquivo(QStringLiteral("mesa1/consultou"))));

        DialogosRoteirizados d;
        pergunta_e_formata(d, c_->disquete);
        d.espera_mensagem(sucesso);
        FechamentoMes(c_->dm(), d, c_->disquete, unidade).fecha_mes();
        QCOMPARE(d.pendentes(), 0);
        cria_arquivo(sinal() + QStringLiteral(".fechado"));

        QCOMPARE(termina(a), (QStringList{QString::fromUtf8("Esta nota já foi enviada e não pode ser excluída."),
                                          QStringLiteral("listadas:0")}));
        const QSet<QString> enviadas{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        QCOMPARE(notas_com(QStringLiteral("S")), enviadas);
        QCOMPARE(notas_no_disquete(c_->disquete), enviadas);
    }

    // A close while another desk keeps storing notes: the diskette holds exactly the notes
    // marked sent; those stored meanwhile stay unsent, and the next close takes exactly them.
    void fechamento_com_notas_chegando()
    {
        for (int n = 1; n <= 50; ++n)
            insere(Nota{unidade, QString::number(n), mes, QStringLiteral("N"), QStringLiteral("P"), QDate(2005, 2, 1),
                        QDate(2005, 2, 1), 1.0, QStringLiteral("ISENTO"), QString()});
        QProcess& mesa = inicia_mesa(1, QStringLiteral("insere"), QStringLiteral("1000"));
        cria_arquivo(sinal());
        QTRY_VERIFY_WITH_TIMEOUT(linhas(QStringLiteral("movimento")) > 80, 30000);

        DialogosRoteirizados d;
        pergunta_e_formata(d, c_->disquete);
        d.espera_mensagem(sucesso);
        FechamentoMes(c_->dm(), d, c_->disquete, unidade).fecha_mes();
        QCOMPARE(d.pendentes(), 0);
        // The other desk goes on a little after the close.
        const int depois = linhas(QStringLiteral("movimento")) + 20;
        QTRY_VERIFY_WITH_TIMEOUT(linhas(QStringLiteral("movimento")) > depois, 30000);
        cria_arquivo(sinal() + QStringLiteral(".fim"));
        const QStringList relato = termina(mesa);
        QCOMPARE(relato.size(), 1);
        QCOMPARE(linhas(QStringLiteral("movimento")), 50 + relato.front().toInt());

        const QSet<QString> primeiro = notas_no_disquete(c_->disquete);
        QCOMPARE(primeiro, notas_com(QStringLiteral("S")));
        for (int n = 1; n <= 50; ++n)
            QVERIFY(primeiro.contains(QString::number(n)));
        const QSet<QString> pendentes = notas_com(QStringLiteral("N"));
        QVERIFY(!pendentes.isEmpty());
        QVERIFY(!primeiro.intersects(pendentes));

        DialogosRoteirizados d2;
        pergunta_e_formata(d2, c_->disquete);
        d2.espera_mensagem(sucesso);
        FechamentoMes(c_->dm(), d2, c_->disquete, unidade).fecha_mes();
        QCOMPARE(notas_no_disquete(c_->disquete), pendentes);
        QVERIFY(notas_com(QStringLiteral("N")).isEmpty());
    }

    // Two desks close the month at once: one closes, the other is refused by the close's lock,
    // told which computer holds it, and writes nothing; no note goes on both diskettes.
    void dois_fechamentos_ao_mesmo_tempo()
    {
        for (int n = 1; n <= 30; ++n)
            insere(Nota{unidade, QString::number(n), mes, QStringLiteral("N"), QStringLiteral("P"), QDate(2005, 2, 1),
                        QDate(2005, 2, 1), 1.0, QStringLiteral("ISENTO"), QString()});
        const QString disquetes[] = {c_->banco.pasta.arquivo(QStringLiteral("a1")),
                                     c_->banco.pasta.arquivo(QStringLiteral("a2"))};
        for (const QString& d : disquetes)
            QDir().mkpath(d);
        QProcess& a = inicia_mesa(1, QStringLiteral("fecha"), disquetes[0]);
        QProcess& b = inicia_mesa(2, QStringLiteral("fecha"), disquetes[1]);
        // Each desk's format step waits for the other desk's end.
        QFile::link(sinal() + QStringLiteral(".fim-2"), sinal() + QStringLiteral(".fim-outra-1"));
        QFile::link(sinal() + QStringLiteral(".fim-1"), sinal() + QStringLiteral(".fim-outra-2"));
        cria_arquivo(sinal());
        const QStringList relatos[] = {termina(a), termina(b)};

        const int vencedora = relatos[0].contains(QStringLiteral("mensagem:") + sucesso) ? 0 : 1;
        const QStringList perdedora = relatos[1 - vencedora].filter(QRegularExpression(QStringLiteral("^mensagem:")));
        QVERIFY2(relatos[vencedora].contains(QStringLiteral("mensagem:") + sucesso), qPrintable(relatos[vencedora].join(u'\n')));
        QCOMPARE(perdedora.size(), 1);
        QVERIFY2(perdedora.front().startsWith(QStringLiteral("mensagem:O fechamento não foi feito: ")), qPrintable(perdedora.front()));
        QVERIFY2(perdedora.front().contains(nome_estacao()), qPrintable(perdedora.front()));
        QVERIFY(!QFile::exists(disquetes[1 - vencedora] + QStringLiteral("/movimento.DB")));
        const QSet<QString> enviadas = notas_no_disquete(disquetes[vencedora]);
        QCOMPARE(enviadas.size(), 30);
        QCOMPARE(enviadas, notas_com(QStringLiteral("S")));
        QCOMPARE(linhas(QStringLiteral("referencias")), 0);
    }
};

int main(int argc, char** argv)
{
    if (argc > 5 && qstrcmp(argv[1], "--mesa") == 0)
        return mesa(argc, argv);
    QApplication app(argc, argv);
    TesteEstacoes t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_estacoes.moc"
