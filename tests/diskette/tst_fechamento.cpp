// The month close, without windows: a real database in a temporary folder, a temporary folder
// as drive A:, scripted dialogs, and every diskette table read back by pxlib.
#include "cenario_fechamento.h"
#include "copias_dados.h"
#include "copias_servidor.h"
#include "dialogos_roteirizados.h"
#include "historico_fechamentos.h"
#include "fechamento.h"
#include "formatacao.h"
#include "trava_fechamento.h"
#include "../store/tst_paradox_pxlib.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orve;
using namespace orve::teste;

namespace {

const QString continuar = QStringLiteral("Deseja Continuar com o processo de fechamento de mês?");
const QString inserir_disco =
    QString::fromUtf16(u"Insira um disco formatado no drive A: e presione OK\r\rTodos os arquivos do disquete serão apagados");
const QString sem_dados = QStringLiteral("Nao Existem Dados a Serem Enviados!");
const QString formatado = QStringLiteral("Disco formatado com sucesso.");
const QString cancelada = QString::fromUtf16(u"A formatação foi cancelada.");
const QString erro_gravar = QStringLiteral("Erro ao gravar no disco, Consulte o Manual do Usuario");
const QString erro_gerar = QStringLiteral("Erro ao gerar disquete, Selecione GERAR NOVAMENTE no menu");
const QString sucesso = QStringLiteral("Dados Gerados com Sucesso!");
// A regeneration closes the open month, February 2005, whose note 104 is unsent: it asks first.
const QString fecha_aberto = QString::fromUtf16(u"O mês aberto 02/2005 tem 1 nota não enviada e será fechado. Deseja continuar?");

QString s(const char16_t* t) { return QString::fromUtf16(t); }

// Units: N, S and A go to the diskette at every close; C never does.
const std::vector<Unidade> unidades{
    {s(u"Secretaria de Educação"), QStringLiteral("40718265000144"), QStringLiteral("N"), QString()},
    {s(u"Prefeitura de Água Branca \"Sede\""), QStringLiteral("11444777000161"), QStringLiteral("S"), QStringLiteral("7932110001")},
    {QStringLiteral("Fundo Extinto"), QStringLiteral("33000167000101"), QStringLiteral("C"), QString()},
    {s(u"Câmara Municipal"), QStringLiteral("60701190000104"), QStringLiteral("A"), QString()},
};

// Notes of two units and three months; the one already sent does not go again.
const std::vector<Nota> notas{
    {unidades[0].cnpj, QStringLiteral("101"), QStringLiteral("012005"), QStringLiteral("N"), s(u"Proc. nº 7 \"ação\" é"),
     QDate(2005, 1, 10), QDate(2005, 1, 7), -12.5, QStringLiteral("ISENTO"), QString()},
    {unidades[1].cnpj, QStringLiteral("102"), QStringLiteral("122004"), QStringLiteral("N"), QString(), QDate(),
     QDate(2004, 12, 31), 0.1, QString(), QStringLiteral("S")},
    {unidades[0].cnpj, QStringLiteral("103"), QStringLiteral("012005"), QStringLiteral("S"), QStringLiteral("P-3"),
     QDate(2005, 1, 3), QDate(2005, 1, 3), 10.0, QStringLiteral("271234563"), QString()},
    {unidades[0].cnpj, QStringLiteral("104"), QStringLiteral("022005"), QStringLiteral("N"), QStringLiteral("P-4"),
     QDate(2005, 2, 1), QDate(2005, 2, 2), 1234.567, QStringLiteral("271234563"), QString()},
};

std::vector<QVariantList> esperado_notas(const std::vector<int>& quais)
{
    std::vector<QVariantList> v;
    for (int i : quais)
        v.push_back(no_disquete(notas[static_cast<size_t>(i)], static_cast<int>(v.size()) + 1));
    return v;
}

// `status`, when given, is the one the units have by then.
std::vector<QVariantList> esperado_unidades(const std::vector<int>& quais, const QString& status = QString())
{
    std::vector<QVariantList> v;
    for (int i : quais) {
        Unidade u = unidades[static_cast<size_t>(i)];
        if (!status.isEmpty())
            u.status = status;
        v.push_back(no_disquete(u, static_cast<int>(v.size()) + 1));
    }
    return v;
}

// A pg_dump of the test's own, first on PATH while it lives: a shell script.
class PgDumpDeTeste {
public:
    PgDumpDeTeste() : path_(qgetenv("PATH")) { qputenv("PATH", QFile::encodeName(pasta_.path()) + ':' + path_); }
    ~PgDumpDeTeste() { qputenv("PATH", path_); }
    PgDumpDeTeste(const PgDumpDeTeste&) = delete;
    PgDumpDeTeste& operator=(const PgDumpDeTeste&) = delete;

    bool escreve(const QByteArray& corpo) const
    {
        QFile script(pasta_.filePath(QStringLiteral("pg_dump")));
        if (!script.open(QIODevice::WriteOnly) || script.write("#!/bin/sh\n" + corpo) < 0)
            return false;
        script.close();
        return script.setPermissions(script.permissions() | QFile::ExeOwner);
    }
    // A file in its folder, for the script to write.
    QByteArray arquivo(const QString& nome) const { return QFile::encodeName(pasta_.filePath(nome)); }

private:
    QTemporaryDir pasta_;
    QByteArray path_;
};

} // namespace

class TesteFechamento : public QObject {
    Q_OBJECT

    std::unique_ptr<CenarioFechamento> c_;
    std::unique_ptr<DialogosRoteirizados> d_;

    FechamentoMes fechamento(const QString& cnpj = unidades[0].cnpj)
    {
        return FechamentoMes(c_->dm(), *d_, c_->disquete, cnpj);
    }

    // What the live tables hold, in a form easy to compare.
    struct Estado {
        int referencias;
        QStringList notas;    // sent state of each note
        QStringList unidades; // status of each unit
        bool operator==(const Estado&) const = default;
    };
    static Estado estado()
    {
        return {linhas(QStringLiteral("REFERENCIAS")), coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_tp_gerado")),
                coluna(QStringLiteral("CADASTRO"), QStringLiteral("cad_status"))};
    }
    const Estado inicial{1, {QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N")},
                         {QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("A")}};
    const Estado fechado{0, {QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S")},
                         {QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("S")}};

    void verifica_disquete(const std::vector<QVariantList>& notas_esperadas,
                           const std::vector<QVariantList>& unidades_esperadas)
    {
        const TabelaPx mov = ler_com_pxlib(c_->no_disquete(QStringLiteral("movimento.DB")));
        QVERIFY2(mov.aberta, qPrintable(mov.erros));
        QCOMPARE(mov.linhas, notas_esperadas);
        const TabelaPx cad = ler_com_pxlib(c_->no_disquete(QStringLiteral("cadastro.DB")));
        QVERIFY2(cad.aberta, qPrintable(cad.erros));
        QCOMPARE(cad.linhas, unidades_esperadas);
    }

    // Files in the diskette folder, sorted.
    QStringList no_disquete() const
    {
        QStringList l = QDir(c_->disquete).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        return l;
    }

    void pergunta_e_formata(const std::optional<QString>& escolhida)
    {
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->responde_formatacao(c_->disquete, escolhida);
        d_->espera_mensagem(escolhida ? formatado : cancelada);
    }

    // The record of closes holds exactly one row, this one.
    void confere_registro(bool regeneracao, const QString& referencia, int notas_, int unidades_, double total,
                          const QString& resultado, bool na_pasta = true)
    {
        const std::vector<RegistroFechamento> registros = fechamentos_registrados();
        QCOMPARE(registros.size(), size_t(1));
        const RegistroFechamento& r = registros.front();
        QVERIFY(r.quando.isValid());
        QCOMPARE(r.regeneracao, regeneracao);
        QCOMPARE(r.referencia, referencia);
        QCOMPARE(r.notas, notas_);
        QCOMPARE(r.unidades, unidades_);
        QCOMPARE(r.total + 1, total + 1); // fuzzy, also around zero
        QCOMPARE(r.resultado, resultado);
        if (na_pasta)
            QCOMPARE(r.pasta, c_->disquete);
    }

private slots:
    void init()
    {
        c_ = std::make_unique<CenarioFechamento>();
        d_ = std::make_unique<DialogosRoteirizados>();
        for (const Unidade& u : unidades)
            insere(u);
        for (const Nota& n : notas)
            insere(n);
        abre_mes(QStringLiteral("022005"));
        QCOMPARE(estado(), inicial);
    }

    void cleanup()
    {
        d_.reset();
        c_.reset();
    }

    void respostas_que_encerram_data()
    {
        QTest::addColumn<bool>("continuar");
        QTest::newRow("Não") << false;
        QTest::newRow("Cancelar") << true;
    }

    // "No" at the first question or "Cancel" at the second changes nothing.
    void respostas_que_encerram()
    {
        QFETCH(bool, continuar);
        d_->responde_sim_nao(::continuar, continuar);
        if (continuar)
            d_->responde_ok_cancelar(inserir_disco, false);
        fechamento().fecha_mes();
        QCOMPARE(estado(), inicial);
        QCOMPARE(no_disquete(), QStringList());
        QCOMPARE(c_->copias(), QStringList());
    }

    // No unsent note: only the no-data message, even with units to send; no format step.
    void sem_notas_nao_enviadas()
    {
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'S'"));
        Estado antes = estado();
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true).espera_mensagem(sem_dados);
        fechamento().fecha_mes();
        QCOMPARE(estado(), antes);
        QCOMPARE(no_disquete(), QStringList());
        QCOMPARE(c_->copias(), QStringList());
    }

    // Without a safety copy the close does not run: the reason is shown, no format step,
    // nothing written or marked.
    void sem_copia_nao_fecha()
    {
        c_->impede_copias();
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->espera(TipoDialogo::Mensagem);
        fechamento().fecha_mes();
        QVERIFY(d_->mostrados().last().texto.startsWith(
            QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados antes do fechamento do mês")));
        QCOMPARE(estado(), inicial);
        QCOMPARE(no_disquete(), QStringList());
    }

    void copia_do_servidor_que_falha_data()
    {
        QTest::addColumn<bool>("antes_de_formatar");
        QTest::newRow("antes de formatar") << true;
        QTest::newRow("com o disquete gravado") << false;
    }

    // On a server the copy is written by pg_dump while the diskette is. Here pg_dump finds the
    // disk full: before the user confirms the format step (nothing is formatted, written or
    // marked), or once the diskette's tables are written (the marking is undone and the tables
    // are taken off the diskette). Either way no copy is left and the month stays open.
    void copia_do_servidor_que_falha()
    {
        if (!teste::no_servidor())
            QSKIP("a cópia do arquivo fica pronta antes de o fechamento seguir");
        QFETCH(bool, antes_de_formatar);
        // It fails at once, or once the diskette's note table is there.
        PgDumpDeTeste pg_dump;
        const QByteArray terminou = pg_dump.arquivo(QStringLiteral("terminou"));
        QByteArray corpo;
        if (!antes_de_formatar)
            corpo = "n=0\nwhile [ ! -e '" + QFile::encodeName(c_->no_disquete(QStringLiteral("movimento.DB")))
                    + "' ] && [ $n -lt 6000 ]; do sleep 0.01; n=$((n+1)); done\n";
        corpo += "echo 'pg_dump: error: could not write to output file: No space left on device' >&2\n"
                 "echo $$ > '" + terminou + ".tmp' && mv '" + terminou + ".tmp' '" + terminou + "'\nexit 1\n";
        QVERIFY(pg_dump.escreve(corpo));
        QFile antigo(c_->no_disquete(QStringLiteral("antigo.txt")));
        QVERIFY(antigo.open(QIODevice::WriteOnly));
        antigo.close();

        // Until the pg_dump above has ended: its process gone, or a zombie waiting to be reaped.
        const auto espera_o_fim = [&] {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(QFile::decodeName(terminou)), 60000);
            QFile f(QFile::decodeName(terminou));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString stat = QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(f.readAll().trimmed()));
            const auto acabou = [&] {
                QFile st(stat);
                return !st.open(QIODevice::ReadOnly) || st.readAll().contains(") Z ");
            };
            QTRY_VERIFY_WITH_TIMEOUT(acabou(), 10000);
        };
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        if (antes_de_formatar) {
            d_->responde_formatacao(c_->disquete, c_->disquete, espera_o_fim);
            d_->espera(TipoDialogo::Mensagem);
        } else {
            d_->responde_formatacao(c_->disquete, c_->disquete);
            d_->espera_mensagem(formatado).espera_mensagem(erro_gerar).espera(TipoDialogo::Mensagem);
        }
        fechamento().fecha_mes();

        const QString ultima = d_->mostrados().last().texto;
        QVERIFY2(ultima.contains(QStringLiteral("o disco está cheio")), qPrintable(ultima));
        if (antes_de_formatar) {
            QVERIFY(ultima.startsWith(QStringLiteral("Não foi possível fazer a cópia de segurança do banco de dados antes "
                                                     "do fechamento do mês; por isso nada foi feito")));
            QCOMPARE(no_disquete(), QStringList{QStringLiteral("antigo.txt")});
        } else {
            QVERIFY2(ultima.contains(QStringLiteral("Nenhuma nota foi marcada como enviada e o mês continua aberto")),
                     qPrintable(ultima));
            QVERIFY2(ultima.contains(QStringLiteral("As tabelas gravadas agora foram apagadas do disquete")), qPrintable(ultima));
            QCOMPARE(no_disquete(), QStringList());
        }
        QCOMPARE(estado(), inicial);
        QCOMPARE(c_->copias(), QStringList());
    }

    void fechamento_em_andamento_data()
    {
        QTest::addColumn<bool>("regerar");
        QTest::newRow("fechamento") << false;
        QTest::newRow("regeneracao") << true;
    }

    // While a close runs elsewhere, another close or regeneration says so, naming the
    // computer, and does nothing: no copy, no format step, no diskette table, no note marked.
    void fechamento_em_andamento()
    {
        QFETCH(bool, regerar);
        TravaFechamento outro(c_->dm(), EtapaExclusiva::Limpeza);
        if (regerar) {
            d_->espera(TipoDialogo::Mensagem);
            fechamento().gera_disquete(QStringLiteral("012005"), true);
        } else {
            d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true).espera(TipoDialogo::Mensagem);
            fechamento().fecha_mes();
        }
        const QString texto = d_->mostrados().last().texto;
        QVERIFY2(texto.startsWith(regerar ? s(u"O disquete não foi gerado novamente: ") : s(u"O fechamento não foi feito: ")),
                 qPrintable(texto));
        QVERIFY2(texto.contains(nome_estacao()), qPrintable(texto));
        QCOMPARE(estado(), inicial);
        QCOMPARE(no_disquete(), QStringList());
        QCOMPARE(c_->copias(), QStringList());
        QVERIFY(fechamentos_registrados().empty());
    }

    // Every unsent note of every unit and month and every unit not "C" reach the diskette,
    // field by field; the old files of the diskette go, its sub-folders stay.
    void fecha_o_mes_data()
    {
        QTest::addColumn<bool>("pg_dump_lento");
        QTest::newRow("cópia a tempo") << false;
        QTest::newRow("pg_dump lento") << true;
    }

    // With a slow pg_dump the marking is ready long before the copy: it must still wait for
    // it, or the copy would hold the month closed.
    void fecha_o_mes()
    {
        QFETCH(bool, pg_dump_lento);
        const QString real = programa_postgres(QStringLiteral("pg_dump"));
        PgDumpDeTeste pg_dump;
        if (pg_dump_lento) {
            if (!teste::no_servidor())
                QSKIP("a cópia do arquivo fica pronta antes de o fechamento seguir");
            QVERIFY(!real.isEmpty());
            QVERIFY(pg_dump.escreve("sleep 1\nexec '" + QFile::encodeName(real) + "' \"$@\"\n"));
        }
        for (const char* velho : {"cadastro.PX", "planilha.xls", "MOVIMENTO.DB"}) {
            QFile f(c_->no_disquete(QString::fromLatin1(velho)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(c_->disquete).mkdir(QStringLiteral("System Volume Information")));

        pergunta_e_formata(c_->disquete);
        d_->espera_mensagem(sucesso);
        fechamento().fecha_mes();

        verifica_disquete(esperado_notas({0, 1, 3}), esperado_unidades({0, 1, 3}));
        QCOMPARE(no_disquete(), (QStringList{QStringLiteral("cadastro.DB"), QStringLiteral("movimento.DB")}));
        QVERIFY(QFileInfo(c_->no_disquete(QStringLiteral("System Volume Information"))).isDir());
        QCOMPARE(estado(), fechado);
        QCOMPARE(c_->dm().qry_referencias->RecordCount(), 0);
        // The record of closes: the months of the notes sent, in time order, their count and
        // value, the units, the folder and the outcome.
        confere_registro(false, QStringLiteral("122004,012005,022005"), 3, 3, -12.5 + 0.1 + 1234.567, sucesso);

        // The copy made before the close holds the month as it was.
        QCOMPARE(c_->copias(), QStringList{QStringLiteral("fechamento")});
        Copia copia = lista_copias(c_->dm().pasta_banco()).front();
        le_detalhes(copia, versao_esquema_atual());
        QVERIFY(!copia.danificada);
        QCOMPARE(copia.notas, int(notas.size()));
        restaura_copia(c_->dm(), copia.arquivo);
        QCOMPARE(estado(), inicial);
    }

    // A unit and an issuer with the alphanumeric CNPJ reach both diskette tables with their
    // letters, as stored.
    void cnpj_alfanumerico_no_disquete()
    {
        const QString alfa = QStringLiteral("12ABC34501DE35");
        const Unidade escola{QStringLiteral("Escola Nova"), alfa, QStringLiteral("N"), QString()};
        insere(escola);
        const Nota nota{alfa, QStringLiteral("105"), QStringLiteral("022005"), QStringLiteral("N"), QStringLiteral("P-5"),
                        QDate(2005, 2, 3), QDate(2005, 2, 3), 5.0, QStringLiteral("271234563"), QString()};
        insere(nota);
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_cd_cnpj = ? WHERE mov_nr_nf = '105'"), {alfa});

        pergunta_e_formata(c_->disquete);
        d_->espera_mensagem(sucesso);
        fechamento().fecha_mes();

        std::vector<QVariantList> notas_esperadas = esperado_notas({0, 1, 3});
        QVariantList linha = teste::no_disquete(nota, 4);
        linha[6] = alfa; // the issuer
        notas_esperadas.push_back(linha);
        std::vector<QVariantList> unidades_esperadas = esperado_unidades({0, 1, 3});
        unidades_esperadas.push_back(teste::no_disquete(escola, 4));
        verifica_disquete(notas_esperadas, unidades_esperadas);
    }

    // A note's access key stays in the live table: the diskette's movimento.DB keeps the 13
    // fields of its layout, and the note reaches it as a note typed without a key would.
    void chave_de_acesso_fica_fora_do_disquete()
    {
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_cd_chave = ? WHERE mov_nr_nf = '104'"),
                {QStringLiteral("52060433009911002506550120000007800267301615")});

        pergunta_e_formata(c_->disquete);
        d_->espera_mensagem(sucesso);
        fechamento().fecha_mes();

        verifica_disquete(esperado_notas({0, 1, 3}), esperado_unidades({0, 1, 3}));
        const TabelaPx mov = ler_com_pxlib(c_->no_disquete(QStringLiteral("movimento.DB")));
        QByteArrayList nomes;
        for (const CampoPx& campo : mov.campos)
            nomes << campo.nome;
        QCOMPARE(nomes, (QByteArrayList{"mov_cd_controle", "cad_cd_cnpj", "mov_nr_processo", "mov_dt_processo",
                                        "mov_dt_notaf", "mov_vl_valor", "mov_cd_cnpj", "mov_nr_inscricao",
                                        "mov_dt_referencia", "mov_tp_retificadora", "mov_tp_gerado", "mov_nr_nf",
                                        "Mov_cd_validade"}));
        QCOMPARE(coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_cd_chave")).count(
                     QStringLiteral("52060433009911002506550120000007800267301615")),
                 1);
    }

    // A cancelled format still writes: the tables on the diskette are replaced, not added to,
    // and the other files stay.
    void formatacao_cancelada_ainda_grava()
    {
        pergunta_e_formata(c_->disquete);
        d_->espera_mensagem(sucesso);
        fechamento().fecha_mes();
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'N' WHERE mov_nr_nf = '104'"));
        abre_mes(QStringLiteral("032005"));
        QFile outro(c_->no_disquete(QStringLiteral("leia-me.txt")));
        QVERIFY(outro.open(QIODevice::WriteOnly));
        outro.close();

        pergunta_e_formata(std::nullopt);
        d_->espera_mensagem(sucesso);
        fechamento().fecha_mes();
        verifica_disquete(esperado_notas({3}), esperado_unidades({0, 1, 3}, QStringLiteral("S")));
        QVERIFY(QFileInfo::exists(outro.fileName()));
        QCOMPARE(estado(), fechado);
    }

    // The folder chosen in the format step receives the diskette and stands for drive A:
    // from then on.
    void outra_pasta_escolhida()
    {
        const QString pendrive = c_->banco.pasta.arquivo(QStringLiteral("pendrive"));
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->responde_formatacao(c_->disquete, pendrive).espera_mensagem(formatado).espera_mensagem(sucesso);
        FechamentoMes f = fechamento();
        f.fecha_mes();
        QCOMPARE(f.pasta_disquete(), pendrive);
        QCOMPARE(pasta_disquete(), pendrive);
        QVERIFY(ler_com_pxlib(pendrive + QStringLiteral("/movimento.DB")).aberta);
        QCOMPARE(no_disquete(), QStringList());
        QCOMPARE(c_->dm().tab_saida_mov->TableName(), pendrive + QStringLiteral("/movimento.DB"));
    }

    // Drive A: is a folder: "disquete" in the home folder unless the engine's configuration
    // names another; the diskette tables of the data module lie in it.
    void drive_a_e_uma_pasta()
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("ORVE"), QStringLiteral("motor"))
            .remove(QStringLiteral("unidades"));
        QCOMPARE(pasta_disquete(), QDir::homePath() + QStringLiteral("/disquete"));
        guarda_pasta_disquete(c_->disquete);
        QCOMPARE(pasta_disquete(), c_->disquete);
        c_->banco.fecha();
        c_->banco.abre();
        QCOMPARE(c_->dm().tab_saida_cad->TableName(), c_->no_disquete(QStringLiteral("cadastro.DB")));
        QCOMPARE(c_->dm().tab_saida_mov->TableName(), c_->no_disquete(QStringLiteral("movimento.DB")));
    }

    void gravacao_impossivel_data()
    {
        QTest::addColumn<QString>("caso");
        QTest::newRow("pasta ausente") << QStringLiteral("ausente");
        QTest::newRow("arquivo no lugar da pasta") << QStringLiteral("arquivo");
        QTest::newRow("modelo ausente") << QStringLiteral("modelo");
        QTest::newRow("pasta somente leitura") << QStringLiteral("leitura");
        QTest::newRow("pasta do programa") << QStringLiteral("programa");
        QTest::newRow("pasta com arquivos demais") << QStringLiteral("muitos");
    }

    // A write that can't happen shows the write error and its reason, and changes nothing:
    // no success, the month open, every status as it was, no file left behind.
    void gravacao_impossivel()
    {
        QFETCH(QString, caso);
        QString destino = c_->disquete;
        QString causa;
        if (caso == QLatin1String("ausente")) {
            QVERIFY(QDir(c_->disquete).removeRecursively());
            causa = QString::fromUtf16(u"não foi encontrada");
        } else if (caso == QLatin1String("arquivo")) {
            QVERIFY(QDir(c_->disquete).removeRecursively());
            QFile f(c_->disquete);
            QVERIFY(f.open(QIODevice::WriteOnly));
            causa = QString::fromUtf16(u"não é uma pasta");
        } else if (caso == QLatin1String("modelo")) {
            QVERIFY(QFile::remove(c_->banco.pasta.arquivo(QStringLiteral("saida/movimento.DB"))));
            causa = QString::fromUtf16(u"não foi encontrado");
        } else if (caso == QLatin1String("leitura")) {
            if (::geteuid() == 0)
                QSKIP("o superusuário grava mesmo em pastas somente leitura");
            QVERIFY(QFile::setPermissions(c_->disquete, QFile::ReadOwner | QFile::ExeOwner));
            causa = QStringLiteral("copiar o modelo");
        } else if (caso == QLatin1String("muitos")) {
            // A folder of the user's, formatted by mistake: the format step refuses it.
            for (int i = 0; i <= maximo_arquivos_disquete; ++i) {
                QVERIFY(QDir().mkpath(c_->no_disquete(QStringLiteral("fotos"))));
                QFile f(c_->no_disquete(QStringLiteral("fotos/%1.jpg").arg(i)));
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
            QFile f(c_->no_disquete(QStringLiteral("carta.odt")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            causa = QStringLiteral("mais de 100 arquivos");
        } else {
            destino = c_->banco.pasta.caminho();
            causa = QStringLiteral("contém o programa");
        }
        const bool recusada = caso == QLatin1String("programa") || caso == QLatin1String("muitos");
        const QStringList antes = QDir(destino).entryList(QDir::Files | QDir::Hidden);

        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->responde_formatacao(c_->disquete, recusada ? std::optional(destino) : std::nullopt);
        d_->espera_mensagem(recusada ? s(u"Não foi possível formatar.") : cancelada);
        if (recusada)
            d_->espera(TipoDialogo::Mensagem); // why it could not be formatted
        d_->espera_mensagem(erro_gravar).espera(TipoDialogo::Mensagem);
        fechamento().fecha_mes();
        QFile::setPermissions(c_->disquete, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY2(d_->textos().last().contains(causa), qPrintable(d_->textos().last()));
        QCOMPARE(estado(), inicial);
        // Recorded as a run that wrote nothing.
        confere_registro(false, QString(), 0, 0, 0.0, QString::fromUtf16(u"Disquete não gravado"), false);
        QCOMPARE(QDir(destino).entryList(QDir::Files | QDir::Hidden), antes);
        QVERIFY(pasta_disquete() != destino);
    }

    void contabilidade_que_falha_data()
    {
        QTest::addColumn<QString>("falha"); // "recusa": the marking is refused; "preso": another program holds the database
        QTest::addColumn<bool>("regerar");
        QTest::addColumn<QString>("motivo"); // a piece of the reason given
        QTest::newRow("marcação recusada") << QStringLiteral("recusa") << false << QStringLiteral("disco cheio");
        QTest::newRow("banco preso por outro programa") << QStringLiteral("preso") << false << QStringLiteral("locked");
        QTest::newRow("regeneração, marcação recusada") << QStringLiteral("recusa") << true << QStringLiteral("disco cheio");
    }

    // A failure while clearing the month or marking undoes both; the user is told why and
    // that the same command can simply be run again, and the tables this close wrote leave
    // the diskette (nothing else does), so no diskette of unmarked notes can be delivered.
    void contabilidade_que_falha()
    {
        QFETCH(QString, falha);
        QFETCH(bool, regerar);
        QFETCH(QString, motivo);
        QFile outro(c_->no_disquete(QStringLiteral("leia-me.txt")));
        QVERIFY(outro.open(QIODevice::WriteOnly));
        outro.close();
        const QString conexao = QStringLiteral("outro programa");
        std::function<void()> enquanto_aberto;
        if (falha == QLatin1String("recusa")) {
            QCOMPARE(teste::falha_no_banco(QStringLiteral("CADASTRO"), QStringLiteral("UPDATE")), QString());
        } else {
            // A server makes a desk wait for another's lock instead of refusing at once.
            if (teste::no_servidor())
                QSKIP("o servidor espera pela trava de outra estação");
            enquanto_aberto = [&] {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conexao);
                db.setDatabaseName(c_->dm().arquivo_banco());
                QVERIFY(db.open());
                QVERIFY(QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")));
            };
        }
        if (regerar)
            d_->responde_sim_nao(fecha_aberto, true);
        else
            d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->responde_formatacao(c_->disquete, std::nullopt, enquanto_aberto);
        d_->espera_mensagem(cancelada).espera_mensagem(erro_gerar).espera(TipoDialogo::Mensagem);
        if (regerar)
            fechamento().gera_disquete(QStringLiteral("012005"), true);
        else
            fechamento().fecha_mes();
        if (QSqlDatabase::contains(conexao)) {
            {
                QSqlDatabase db = QSqlDatabase::database(conexao);
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
            QSqlDatabase::removeDatabase(conexao);
        }

        const QString explicacao = d_->textos().last();
        QVERIFY2(explicacao.contains(motivo), qPrintable(explicacao));
        QVERIFY2(explicacao.contains(regerar ? s(u"gerar o disquete deste mês novamente") : s(u"fechar o mês novamente")),
                 qPrintable(explicacao));
        QCOMPARE(estado(), inicial);
        QCOMPARE(c_->dm().qry_referencias->RecordCount(), 1);
        QCOMPARE(no_disquete(), QStringList{QStringLiteral("leia-me.txt")});
    }

    void caracteres_fora_do_disquete_data()
    {
        QTest::addColumn<bool>("sim");
        QTest::newRow("Sim") << true;
        QTest::newRow("Não") << false;
    }

    // Characters the diskette's code page lacks would arrive there as "?": before the tables
    // go on the diskette the user is told which notes and units carry which of them, and only
    // "Sim" goes on. "Não" leaves the month open, nothing marked and no table on the diskette.
    void caracteres_fora_do_disquete()
    {
        QFETCH(bool, sim);
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_nr_processo = ? WHERE mov_nr_nf = '102'"), {s(u"Ação ő 7 Ω ő")});
        executa(QStringLiteral("UPDATE MOVIMENTO SET mov_nr_inscricao = ? WHERE mov_nr_nf = '101'"), {s(u"€ “1” Œ")});
        executa(QStringLiteral("UPDATE CADASTRO SET cad_dc_bairro = ? WHERE cad_cd_cnpj = ?"),
                {s(u"Câmara de Łódź"), unidades[3].cnpj});
        pergunta_e_formata(c_->disquete);
        d_->espera(TipoDialogo::ConfirmacaoSimNao, std::nullopt, sim);
        if (sim)
            d_->espera_mensagem(sucesso);
        fechamento().fecha_mes();

        const QString pergunta = d_->textos()[sim ? d_->textos().size() - 2 : d_->textos().size() - 1];
        // Enter answers "Não": the month stays open for the notes to be corrected.
        QCOMPARE(d_->mostrados()[sim ? d_->mostrados().size() - 2 : d_->mostrados().size() - 1].padrao, BotaoPadrao::Nao);
        for (const QString& parte : {s(u"Nota 102 "), s(u"ő Ω"), s(u"Unidade 60701190000104 "), s(u"Ł ź")})
            QVERIFY2(pergunta.contains(parte), qPrintable(pergunta));
        QVERIFY2(!pergunta.contains(QStringLiteral("Nota 101 ")), qPrintable(pergunta)); // all of it in CP1252
        QVERIFY2(!pergunta.contains(QStringLiteral("Ω ő")), qPrintable(pergunta)); // each character once
        if (sim) {
            QCOMPARE(estado(), fechado);
            const TabelaPx mov = ler_com_pxlib(c_->no_disquete(QStringLiteral("movimento.DB")));
            QCOMPARE(mov.linhas.at(1).at(2).toString(), s(u"Ação ? 7 ? ?"));
            QCOMPARE(mov.linhas.at(0).at(7).toString(), s(u"€ “1” Œ"));
        } else {
            QCOMPARE(estado(), inicial);
            QCOMPARE(no_disquete(), QStringList());
        }
    }

    void linha_recusada_data()
    {
        QTest::addColumn<QStringList>("recusadas"); // notes whose date the diskette can't take
        QTest::addColumn<bool>("fecha");
        QTest::newRow("uma") << QStringList{QStringLiteral("102")} << true;
        QTest::newRow("todas") << QStringList{QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("104")} << false;
    }

    // A note the diskette table refuses stays unsent and is reported; when not one note goes,
    // the month stays open.
    void linha_recusada()
    {
        QFETCH(QStringList, recusadas);
        QFETCH(bool, fecha);
        if (teste::no_servidor())
            QSKIP("o servidor não guarda uma data que não existe");
        for (const QString& nf : recusadas)
            executa(QStringLiteral("UPDATE MOVIMENTO SET mov_dt_notaf = '2005-02-31' WHERE mov_nr_nf = ?"), {nf});
        pergunta_e_formata(c_->disquete);
        d_->espera(TipoDialogo::Mensagem);
        if (fecha)
            d_->espera_mensagem(sucesso);
        FechamentoMes f = fechamento();
        f.fecha_mes();

        const QString relato = d_->textos()[fecha ? d_->textos().size() - 2 : d_->textos().size() - 1];
        QVERIFY2(relato.contains(QStringLiteral("%1 nota(s)").arg(recusadas.size())), qPrintable(relato));
        for (const QString& nf : recusadas)
            QVERIFY2(relato.contains(QStringLiteral("Nota %1 ").arg(nf)), qPrintable(relato));
        QCOMPARE(f.nao_gravadas().size(), recusadas.size());

        const QStringList nfs = coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_nr_nf"));
        const QStringList gerado = coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_tp_gerado"));
        for (int i = 0; i < nfs.size(); ++i) {
            const QString esperado = recusadas.contains(nfs[i]) ? QStringLiteral("N")
                                     : fecha || nfs[i] == QLatin1String("103") ? QStringLiteral("S")
                                                                               : QStringLiteral("N");
            QCOMPARE(gerado[i], esperado);
        }
        QCOMPARE(linhas(QStringLiteral("REFERENCIAS")), fecha ? 0 : 1);
        QCOMPARE(ler_com_pxlib(c_->no_disquete(QStringLiteral("movimento.DB"))).registros, 3 - recusadas.size());
    }

    // Rows written to the tables while the close runs (by another window or program): a note
    // saved meanwhile stays unsent, one marked sent meanwhile is not counted as ours, and no
    // note is marked sent unless the diskette holds it as it now is.
    void alteracao_durante_o_fechamento()
    {
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->responde_formatacao(c_->disquete, std::nullopt, [] {
            executa(QStringLiteral("UPDATE MOVIMENTO SET mov_vl_valor = 99.5 WHERE mov_nr_nf = '101'"));
            executa(QStringLiteral("UPDATE MOVIMENTO SET mov_tp_gerado = 'S' WHERE mov_nr_nf = '104'"));
            insere(Nota{unidades[0].cnpj, QStringLiteral("105"), QStringLiteral("022005"), QStringLiteral("N"),
                        QStringLiteral("P-5"), QDate(2005, 2, 5), QDate(2005, 2, 5), 5.0, QString(), QString()});
        });
        d_->espera_mensagem(cancelada).espera(TipoDialogo::Mensagem).espera_mensagem(sucesso);
        fechamento().fecha_mes();

        const QString relato = d_->textos()[d_->textos().size() - 2];
        QVERIFY2(relato.contains(QStringLiteral("Nota 104 ")), qPrintable(relato));
        QVERIFY2(!relato.contains(QStringLiteral("Nota 102 ")), qPrintable(relato));
        const std::vector<QVariantList> no_disco = ler_com_pxlib(c_->no_disquete(QStringLiteral("movimento.DB"))).linhas;
        QSqlQuery q = executa(QStringLiteral("SELECT mov_nr_nf, mov_tp_gerado, mov_vl_valor FROM MOVIMENTO ORDER BY rowid"));
        while (q.next()) {
            const QString nf = q.value(0).toString();
            const QString gerado = q.value(1).toString();
            if (nf == QLatin1String("105") || nf == QLatin1String("102"))
                QCOMPARE(gerado, nf == QLatin1String("105") ? QStringLiteral("N") : QStringLiteral("S"));
            if (nf == QLatin1String("101") && gerado == QLatin1String("N"))
                QVERIFY2(relato.contains(QStringLiteral("Nota 101 ")), qPrintable(relato));
            if (gerado != QLatin1String("S") || nf == QLatin1String("103") || nf == QLatin1String("104"))
                continue;
            bool achada = false;
            for (const QVariantList& l : no_disco)
                achada = achada || (l[11].toString() == nf && l[5].toDouble() == q.value(2).toDouble());
            QVERIFY2(achada, qPrintable(QStringLiteral("nota %1 marcada sem estar no disquete como está").arg(nf)));
        }
    }

    // A note deleted after the selection (by another program, while the format dialog waits)
    // is not written as an empty row: the diskette holds the notes that still exist.
    void nota_apagada_durante_o_fechamento()
    {
        d_->responde_sim_nao(continuar, true).responde_ok_cancelar(inserir_disco, true);
        d_->responde_formatacao(c_->disquete, std::nullopt,
                                [] { executa(QStringLiteral("DELETE FROM MOVIMENTO WHERE mov_nr_nf = '102'")); });
        d_->espera_mensagem(cancelada).espera_mensagem(sucesso);
        fechamento().fecha_mes();
        verifica_disquete(esperado_notas({0, 3}), esperado_unidades({0, 1, 3}));
    }

    // The regeneration writes every note of the month, sent or not, and only the working
    // unit's row; it marks what it wrote.
    void regeneracao()
    {
        d_->responde_sim_nao(fecha_aberto, true);
        d_->responde_formatacao(c_->disquete, c_->disquete).espera_mensagem(formatado).espera_mensagem(sucesso);
        fechamento(unidades[0].cnpj).gera_disquete(QStringLiteral("012005"), true);
        verifica_disquete(esperado_notas({0, 2}), esperado_unidades({0}));
        confere_registro(true, QStringLiteral("012005"), 2, 1, -12.5 + 10.0, sucesso);
        QCOMPARE(estado(), (Estado{0, {QStringLiteral("S"), QStringLiteral("N"), QStringLiteral("S"), QStringLiteral("N")},
                                   {QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("C"), QStringLiteral("A")}}));
    }

    void regeneracao_e_as_unidades_data()
    {
        QTest::addColumn<int>("confirmada");
        QTest::addColumn<QStringList>("depois"); // status of every unit afterwards
        const QString N = QStringLiteral("N"), S = QStringLiteral("S"), C = QStringLiteral("C"), A = QStringLiteral("A");
        QTest::newRow("unidade nova") << 0 << QStringList{S, S, C, A};
        QTest::newRow("unidade já enviada") << 1 << QStringList{N, S, C, A};
        QTest::newRow("unidade fora do disquete (C)") << 2 << QStringList{N, S, C, A};
        QTest::newRow("unidade alterada") << 3 << QStringList{N, S, C, S};
    }

    // The regeneration writes the working unit's row whatever its status and marks it sent,
    // unless it is "C", which no marking changes; no other unit is written or marked.
    void regeneracao_e_as_unidades()
    {
        QFETCH(int, confirmada);
        QFETCH(QStringList, depois);
        const Unidade& u = unidades[static_cast<size_t>(confirmada)];
        d_->responde_sim_nao(fecha_aberto, true);
        d_->responde_formatacao(c_->disquete, c_->disquete).espera_mensagem(formatado).espera_mensagem(sucesso);
        FechamentoMes f = fechamento(u.cnpj);
        f.gera_disquete(QStringLiteral("012005"), true);
        verifica_disquete(esperado_notas({0, 2}), esperado_unidades({confirmada}));
        QCOMPARE(f.unidades_gravadas().size(), size_t(1));
        QCOMPARE(coluna(QStringLiteral("CADASTRO"), QStringLiteral("cad_status")), depois);
    }

    void regeneracao_de_mes_sem_notas()
    {
        d_->espera_mensagem(sem_dados);
        fechamento().gera_disquete(QStringLiteral("072009"), true);
        QCOMPARE(estado(), inicial);
    }

    // The marking statement on given keys: long runs of consecutive keys and keys apart, its
    // own condition still applying.
    void marca_por_chaves()
    {
        executa(QStringLiteral("DELETE FROM MOVIMENTO"));
        QStringList antes;
        for (int i = 1; i <= 40; ++i) {
            const QString gerado = i == 5 ? QStringLiteral("G") : QStringLiteral("N");
            insere(Nota{unidades[0].cnpj, QString::number(i), QStringLiteral("012005"), gerado, QString(), QDate(),
                        QDate(), QVariant(), QString(), QString()});
            antes << gerado;
        }
        const QStringList controles = coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_cd_controle"));
        std::vector<qint64> chaves;
        QStringList esperado = antes;
        for (int i : {33, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 25, 27, 30, 31, 32, 3}) {
            chaves.push_back(controles[i - 1].toLongLong());
            if (esperado[i - 1] == QLatin1String("N"))
                esperado[i - 1] = QStringLiteral("S");
        }
        QCOMPARE(c_->dm().qry_mov_tornagerado.ExecSQL(QStringLiteral("mov_cd_controle"), chaves), 25);
        QCOMPARE(coluna(QStringLiteral("MOVIMENTO"), QStringLiteral("mov_tp_gerado")), esperado);
    }

    void registros_no_disquete_data()
    {
        QTest::addColumn<QString>("dano");
        QTest::addColumn<QList<bool>>("esperado");
        QTest::newRow("intacta") << QString() << QList<bool>{true, true, true};
        QTest::newRow("byte trocado na segunda") << QStringLiteral("byte") << QList<bool>{true, false, true};
        QTest::newRow("uma a mais enviada") << QStringLiteral("falta") << QList<bool>{true, true, true, false};
    }

    // The read-back: rows appended after those the table held are compared with what was
    // sent, byte for byte.
    void registros_no_disquete()
    {
        QFETCH(QString, dano);
        QFETCH(QList<bool>, esperado);
        const QString arquivo = c_->no_disquete(QStringLiteral("movimento.DB"));
        TabelaParadox::criar(arquivo, estrutura_saida_movimento());
        TabelaParadox t(estrutura_saida_movimento());
        t.setTableName(arquivo);
        t.Open();
        QVERIFY(t.acrescentar({QVariant(), QStringLiteral("de antes")}));
        t.Close();
        t.Open();
        QByteArray enviados;
        for (int i = 0; i < 3; ++i) {
            QVERIFY(t.acrescentar({QVariant(), unidades[0].cnpj, QStringLiteral("P-%1").arg(i)}));
            enviados += t.ultimo_registro();
        }
        t.Close();
        const int tamanho = static_cast<int>(enviados.size() / 3);
        if (dano == QLatin1String("byte")) {
            QFile f(arquivo);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(TabelaParadox::ler_cabecalho(arquivo).tamanho_cabecalho + 6 + 2 * tamanho + 30));
            QVERIFY(f.putChar('#'));
        } else if (dano == QLatin1String("falta")) {
            enviados += enviados.right(tamanho);
        }
        const std::vector<bool> achados = orve::registros_no_disquete(arquivo, 1, enviados, tamanho);
        QCOMPARE(QList<bool>(achados.begin(), achados.end()), esperado);
    }
};

QTEST_GUILESS_MAIN(TesteFechamento)
#include "tst_fechamento.moc"
