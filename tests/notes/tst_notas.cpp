// "Incluir Notas", the reference month window and the note entry and correction windows,
// offscreen through their real classes, on a real database in a temporary program folder,
// with scripted dialogs.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "controles_vinculados.h"
#include "dialogos_roteirizados.h"
#include "frame_teste.h"
#include "edit_mascara.h"
#include "locale_orve.h"
#include "massa_dados.h"
#include "modelo_grade.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_edicao.h"
#include "un_frm_menu.h"
#include "un_frm_notas.h"
#include "un_mesref.h"
#include "un_splash.h"

#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

// The data module and the session of the main window under test.
Tdm_dados& dados() { return frm_menu->dados(); }
Sessao& sessao() { return frm_menu->sessao(); }


const QString unidade = QStringLiteral("40718265000144");
const QString emitente = QStringLiteral("40718265000306");
const QString emitente2 = QStringLiteral("40718265000810");
const QString ie_valida = QStringLiteral("12345678901231");
const QString ie_invalida = QStringLiteral("12345678901234");

const QString msg_vazio = QStringLiteral("Todos os Campos Devem ser preenchidos!");
const QString msg_cnpj = QStringLiteral("CNPJ Invalido!");
const QString msg_corrigir = QStringLiteral("A Inscrição estadual digitada inválida! Deseja corrigir?");
const QString msg_duplicada =
    QStringLiteral("Nota Fiscal Já Incluida:\rJa Existe uma Nota com este CNPJ e Numero da Nota Fiscal");
const QString msg_ie_saida = QStringLiteral("INSCRIÇÃO ESTADUAL INVÁLIDA\r- Verifique se a Inscrição está correta");
const QString msg_duplicada_saida = QStringLiteral("Ja Existe Uma nota com este CNPJ e Numero");
const QString msg_numero_quebrado =
    QStringLiteral("O Nº. da Nota Fiscal não pode conter tabulação nem quebra de linha!");

QSqlDatabase banco() { return QSqlDatabase::database(QString::fromLatin1(nome_banco)); }

void executa(const QString& sql, const QVariantList& valores = {})
{
    QSqlQuery q(banco());
    QVERIFY2(q.prepare(sql), qPrintable(q.lastError().text()));
    for (const QVariant& v : valores)
        q.addBindValue(v);
    QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
}

// A stored note: "number|issuer|month|unit|sent state".
void guarda_nota(const QString& descricao)
{
    const QStringList c = descricao.split(QLatin1Char('|'));
    teste::NotaTeste n;
    n.nf = c.value(0);
    n.emitente = c.value(1);
    n.mes = c.value(2);
    n.unidade = c.value(3);
    n.gerado = c.value(4);
    n.inscricao = ie_valida;
    QCOMPARE(teste::guarda_nota(n), QString());
}

// Every MOVIMENTO row as "number|issuer|month|unit|sent|rectifying|validity|registration", in
// insertion order.
QStringList notas()
{
    QSqlQuery q(banco());
    q.exec(QStringLiteral("SELECT mov_nr_nf, mov_cd_cnpj, mov_dt_referencia, cad_cd_cnpj, mov_tp_gerado, "
                          "mov_tp_retificadora, Mov_cd_validade, mov_nr_inscricao FROM MOVIMENTO ORDER BY rowid"));
    QStringList linhas;
    while (q.next()) {
        QStringList c;
        for (int i = 0; i < 8; ++i)
            c << q.value(i).toString();
        linhas << c.join(QLatin1Char('|'));
    }
    return linhas;
}

QStringList referencias()
{
    QSqlQuery q(banco());
    q.exec(QStringLiteral("SELECT ref_mesreferencia, cad_cd_cnpj FROM REFERENCIAS ORDER BY rowid"));
    QStringList linhas;
    while (q.next())
        linhas << q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    return linhas;
}

// Types into an edit through the keyboard, after emptying it; a ">" in the text skips one
// position (the arrow key).
void digita(QLineEdit* edit, const QString& texto)
{
    edit->setFocus();
    if (!edit->hasFocus())
        edit->setFocus(); // a leave test sent the focus elsewhere: the user comes back
    QVERIFY(edit->hasFocus());
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    edit->home(false);
    const QStringList partes = texto.split(QLatin1Char('>'));
    for (qsizetype i = 0; i < partes.size(); ++i) {
        if (i > 0)
            QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClicks(edit, partes[i]);
    }
}

bool comandos_habilitados()
{
    return frm_menu->btb_abremes->isEnabled() && frm_menu->btb_fechames->isEnabled()
        && frm_menu->mn_dadosunidade->isEnabled() && frm_menu->mn_notasfiscais->isEnabled();
}

bool comandos_desabilitados()
{
    return !frm_menu->btb_abremes->isEnabled() && !frm_menu->btb_fechames->isEnabled()
        && !frm_menu->mn_dadosunidade->isEnabled() && !frm_menu->mn_notasfiscais->isEnabled();
}

// The five buttons as letters, "-" for a disabled one: "&Inserir", "&Gravar", "&Alterar",
// "&Cancelar", "&Sair".
QString botoes_habilitados(const Tfrm_notas_inclusao* j)
{
    QString r;
    const std::pair<QPushButton*, QChar> b[] = {{j->btb_inserirnf, u'I'}, {j->BitBtn1, u'G'}, {j->BitBtn3, u'A'},
                                                {j->BitBtn2, u'C'},      {j->BitBtn4, u'S'}};
    for (const auto& [botao, letra] : b)
        r += botao->isEnabled() ? letra : QChar(u'-');
    return r;
}

// Whether an edit looks as one that takes no input: the window's colour behind its text.
bool parece_somente_leitura(const QLineEdit* e)
{
    return e->palette().color(QPalette::Base) == e->palette().color(QPalette::Window);
}

// The fields of a note as the user types them, in tab order.
struct Nota {
    QString cnpj = emitente;
    QString ie = ie_valida;
    QString processo = QStringLiteral("PROC-7");
    QString numero = QStringLiteral("1001");
    QString valor = QStringLiteral("1234,56");
    QString data_nf = QStringLiteral("05012001");
    QString data_proc = QStringLiteral("10012001");

    // "field=value" changes, as the tables of cases give them.
    void altera(const QStringList& alteracoes)
    {
        for (const QString& a : alteracoes) {
            const QString campo = a.section(QLatin1Char('='), 0, 0);
            const QString valor_ = a.section(QLatin1Char('='), 1);
            QString* alvo = campo == u"cnpj" ? &cnpj
                          : campo == u"ie" ? &ie
                          : campo == u"processo" ? &processo
                          : campo == u"numero" ? &numero
                          : campo == u"valor" ? &valor
                          : campo == u"data_nf" ? &data_nf
                          : campo == u"data_proc" ? &data_proc
                                                  : nullptr;
            QVERIFY2(alvo, qPrintable(a));
            *alvo = valor_;
        }
    }
};

} // namespace

class TesteNotas : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;

    AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

    static void clica(QPushButton* botao) { QTest::mouseClick(botao, Qt::LeftButton); }

    // Queues the dialogs of a case: "m:" message, "e:" error box, "s:"/"n:" a Yes/No question
    // answered Yes/No.
    void espera(const QStringList& dialogos)
    {
        for (const QString& d : dialogos) {
            const QString texto = d.mid(2);
            if (d.startsWith(u"m:"))
                dialogos_->espera_mensagem(texto);
            else if (d.startsWith(u"e:"))
                dialogos_->espera_erro(texto);
            else
                dialogos_->responde_sim_nao(texto, d.startsWith(u"s:"));
        }
    }

    // "Incluir Notas" with a month open: the note entry window, active.
    Tfrm_notas_inclusao* abre_inclusao(const QString& mes = QStringLiteral("012001"))
    {
        executa(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', ?)"), {mes});
        clica(frm_menu->btb_abremes);
        Tfrm_notas_inclusao* janela = frm_notas_inclusao;
        return janela;
    }

    // The entry window ("Incluir Notas") or the correction window on month 012001, shown;
    // with `guardada`, one unsent note of that month is stored first.
    Tfrm_notas_inclusao* abre_janela_notas(bool correcao, bool guardada = false)
    {
        if (guardada)
            guarda_nota(u"55|"_s + emitente2 + u"|012001|"_s + unidade + u"|N"_s);
        if (!correcao)
            return abre_inclusao();
        executa(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '012001')"));
        auto* j = new Tfrm_notas_edicao(*frm_menu, dados(), sessao());
        j->show();
        return j;
    }

    // Types every field of `nota` in tab order, leaving each edit for the next.
    void preenche(Tfrm_notas_inclusao* j, const Nota& nota)
    {
        const std::pair<EditVinculado*, QString> campos[] = {
            {j->dbedt_cgcemitente, nota.cnpj}, {j->dbedt_insces, nota.ie},   {j->dbedt_nrproc, nota.processo},
            {j->dbedt_nrnf, nota.numero},      {j->dbedt_vlnf, nota.valor}, {j->dbedt_dtnf, nota.data_nf},
            {j->dbedt_dtproc, nota.data_proc}};
        for (const auto& [edit, texto] : campos)
            digita(edit, texto);
        j->DBCheckBox1->setFocus();
    }

private slots:
    void initTestCase() { QLocale::setDefault(locale_orve()); }

    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        teste::abre_frame(*banco_, *dialogos_);
        frm_menu->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm_menu));
        sessao().cnpj_unidade = unidade;
        sessao().mes_referencia.clear();
        frm_menu->habilita_menu();
    }

    void cleanup()
    {
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        banco_.reset();
        app().define_dialogos(nullptr);
        dialogos_.reset();
    }

    // With REFERENCIAS empty "Incluir Notas" asks for the month (one window however often it
    // is pressed); with a row it goes straight to note entry.
    void incluir_notas_escolhe_a_janela()
    {
        clica(frm_menu->btb_abremes);
        QPointer<Tfrm_mesref> mes = frm_mesref;
        QVERIFY(mes && mes->isVisible());
        QVERIFY(!frm_notas_inclusao);
        clica(frm_menu->btb_abremes);
        QCOMPARE(frm_mesref.data(), mes.data());
        QCOMPARE(frm_menu->findChildren<Tfrm_mesref*>().size(), 1);
        mes->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!mes);

        Tfrm_notas_inclusao* j = abre_inclusao();
        QVERIFY(j && j->isVisible());
        QVERIFY(!frm_mesref);
        QCOMPARE(frm_menu->mdi->activeSubWindow(), j);
        QVERIFY(comandos_desabilitados());
        QCOMPARE(sessao().mes_referencia, QStringLiteral("012001"));
        QCOMPARE(j->GroupBox2->title(), u"Notas Incluídas (01/2001)");
        QCOMPARE(j->focusWidget(), j->dbedt_cgcemitente);
    }

    void mes_digitado_data()
    {
        QTest::addColumn<int>("posicao");
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<QString>("guardado"); // empty: refused
        QTest::addColumn<QString>("legenda");

        QTest::newRow("completo") << 0 << "012001" << false << "012001" << u"Notas Incluídas (01/2001)"_s;
        QTest::newRow("enter confirma") << 0 << "022005" << true << "022005" << u"Notas Incluídas (02/2005)"_s;
        QTest::newRow("mes 13") << 0 << "132026" << true << "" << "";
        QTest::newRow("mes 00") << 0 << "002026" << false << "" << "";
        QTest::newRow("ano 1999") << 0 << "121999" << false << "" << "";
        QTest::newRow("zeros") << 0 << "000000" << false << "" << "";
        QTest::newRow("so o ano") << 3 << "2001" << false << "" << "";
        QTest::newRow("um digito") << 0 << "1" << false << "" << "";
        QTest::newRow("mes sem o zero") << 0 << "1/2026" << true << "" << "";
        QTest::newRow("primeira posicao em branco") << 1 << "22026" << false << "" << ""; // five digits
        QTest::newRow("vazio") << 0 << "" << false << "" << "";
        QTest::newRow("so espacos") << 0 << "  " << true << "" << "";
    }

    // The month is stored exactly as the mask yields it; a month that does not exist (outside
    // 01-12 or 2000-2099) and an entry that is not six digits are refused, nothing is stored
    // and the window stays open.
    void mes_digitado()
    {
        QFETCH(int, posicao);
        QFETCH(QString, teclas);
        QFETCH(bool, enter);
        QFETCH(QString, guardado);
        QFETCH(QString, legenda);

        clica(frm_menu->btb_abremes);
        QPointer<Tfrm_mesref> mes = frm_mesref;
        mes->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(mes));
        mes->MaskEdit1->setFocus();
        mes->MaskEdit1->setCursorPosition(posicao);
        QTest::keyClicks(mes->MaskEdit1, teclas);
        if (guardado.isEmpty())
            dialogos_->espera_mensagem(u"Referencia Inválida!"_s);
        if (enter)
            QTest::keyClick(mes->MaskEdit1, Qt::Key_Return);
        else
            clica(mes->btb_confirmar);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (guardado.isEmpty()) {
            QVERIFY(referencias().isEmpty());
            QVERIFY(mes && mes->isVisible());
            QVERIFY(!frm_notas_inclusao);
            return;
        }
        // The open month belongs to no unit.
        QCOMPARE(referencias(), QStringList{guardado + QLatin1Char('|')});
        QVERIFY(!mes);
        QVERIFY(frm_notas_inclusao);
        QCOMPARE(sessao().mes_referencia, guardado);
        QCOMPARE(frm_notas_inclusao->GroupBox2->title(), legenda);
    }

    void gravar_data()
    {
        QTest::addColumn<QStringList>("guardadas"); // notes stored before
        QTest::addColumn<QStringList>("alteracoes");
        QTest::addColumn<QStringList>("dialogos");
        QTest::addColumn<QString>("validade"); // stored note's Mov_cd_validade; "-": nothing stored
        QTest::addColumn<QString>("foco");

        const QString dup_saida = u"m:"_s + msg_duplicada_saida;
        const QString dup = u"m:"_s + msg_duplicada;
        const QString vazio = u"m:"_s + msg_vazio;
        const QString ie_saida = u"m:"_s + msg_ie_saida;
        const QString cnpj = u"m:"_s + msg_cnpj;
        const QString nao_corrige = u"n:"_s + msg_corrigir;
        const QString corrige = u"s:"_s + msg_corrigir;
        // A stored note with the number and issuer of the new one, in a month, unit and state.
        auto mesma = [](const QString& resto) { return QStringList{u"1001|"_s + emitente + u'|' + resto}; };
        const QStringList nenhuma;

        QTest::newRow("valida") << nenhuma << nenhuma << nenhuma << "" << "btb_inserirnf";
        QTest::newRow("tudo vazio")
            << nenhuma
            << QStringList{u"cnpj="_s, u"ie="_s, u"processo="_s, u"numero="_s, u"valor="_s, u"data_nf="_s, u"data_proc="_s}
            << QStringList{vazio} << "-" << "BitBtn1";
        QTest::newRow("valor vazio") << nenhuma << QStringList{u"valor="_s} << QStringList{vazio} << "-" << "BitBtn1";
        QTest::newRow("data entrada sem digito") << nenhuma << QStringList{u"data_proc="_s} << QStringList{vazio} << "-"
                                                 << "BitBtn1";
        QTest::newRow("vazio antes do cnpj") << nenhuma << QStringList{u"cnpj=40718265000145"_s, u"numero="_s}
                                             << QStringList{vazio} << "-" << "BitBtn1";
        QTest::newRow("cnpj invalido") << nenhuma << QStringList{u"cnpj=40718265000145"_s} << QStringList{cnpj} << "-"
                                       << "dbedt_cgcemitente";
        QTest::newRow("cnpj antes da duplicata")
            << QStringList{u"1001|40718265000145|012001|x|N"_s} << QStringList{u"cnpj=40718265000145"_s}
            << QStringList{dup_saida, cnpj} << "-" << "dbedt_cgcemitente";
        QTest::newRow("cnpj pela metade") << nenhuma << QStringList{u"cnpj=4071826"_s} << QStringList{cnpj} << "-"
                                          << "dbedt_cgcemitente";
        // The base takes letters (as capitals), the check digits refuse them: "ABCDEFGHIJKL" is
        // no valid CNPJ.
        QTest::newRow("letras no cnpj") << nenhuma << QStringList{u"cnpj=abcdefghijklmn"_s} << QStringList{cnpj} << "-"
                                        << "dbedt_cgcemitente";
        QTest::newRow("simbolos no cnpj") << nenhuma << QStringList{u"cnpj=@#$%&*()[]{}!?"_s} << QStringList{vazio}
                                          << "-" << "BitBtn1";
        QTest::newRow("cnpj com lacuna") << nenhuma << QStringList{u"cnpj=4071826>000306"_s}
                                         << QStringList{u"e:' ' is not a valid integer value."_s} << "-" << "BitBtn1";
        QTest::newRow("duplicada no mes") << mesma(u"012001|"_s + unidade + u"|N"_s) << nenhuma
                                          << QStringList{dup_saida, dup} << "-" << "dbedt_cgcemitente";
        QTest::newRow("duplicada outro mes, outra unidade, enviada")
            << mesma(u"122000|11222333000181|S"_s) << nenhuma << QStringList{dup_saida, dup} << "-"
            << "dbedt_cgcemitente";
        QTest::newRow("duplicada marcada G") << mesma(u"032001|"_s + unidade + u"|G"_s) << nenhuma
                                             << QStringList{dup_saida, dup} << "-" << "dbedt_cgcemitente";
        QTest::newRow("mesmo numero, outro emitente")
            << QStringList{u"1001|"_s + emitente2 + u"|012001|"_s + unidade + u"|N"_s} << nenhuma << nenhuma << ""
            << "btb_inserirnf";
        QTest::newRow("0123 nao e 123") << QStringList{u"123|"_s + emitente + u"|012001|"_s + unidade + u"|N"_s}
                                        << QStringList{u"numero=0123"_s} << nenhuma << "" << "btb_inserirnf";
        QTest::newRow("maiusculas contam") << QStringList{u"a1|"_s + emitente + u"|012001|"_s + unidade + u"|N"_s}
                                           << QStringList{u"numero=A1"_s} << nenhuma << "" << "btb_inserirnf";
        QTest::newRow("inscricao invalida, nao corrigir")
            << nenhuma << QStringList{u"ie="_s + ie_invalida} << QStringList{ie_saida, nao_corrige} << "S"
            << "btb_inserirnf";
        QTest::newRow("inscricao invalida, corrigir") << nenhuma << QStringList{u"ie="_s + ie_invalida}
                                                      << QStringList{ie_saida, corrige} << "-" << "dbedt_insces";
        QTest::newRow("inscricao invalida e duplicada")
            << mesma(u"012001|"_s + unidade + u"|N"_s) << QStringList{u"ie="_s + ie_invalida}
            << QStringList{ie_saida, dup_saida, nao_corrige, dup} << "-" << "dbedt_cgcemitente";
        // Trimmed when the edit is left, as typed at the save.
        QTest::newRow("inscricao com espaco na frente") << nenhuma << QStringList{u"ie= 710458"_s}
                                                        << QStringList{nao_corrige} << "S" << "btb_inserirnf";
    }

    // "&Gravar N.F.": the tests in their order, each with its message; a note that passes is
    // stored with "N", "N", the open month, the working unit and the validity flag.
    void gravar()
    {
        QFETCH(QStringList, guardadas);
        QFETCH(QStringList, alteracoes);
        QFETCH(QStringList, dialogos);
        QFETCH(QString, validade);
        QFETCH(QString, foco);

        for (const QString& g : guardadas)
            guarda_nota(g);
        const QStringList antes = notas();
        Tfrm_notas_inclusao* j = abre_inclusao();
        espera(dialogos);
        clica(j->btb_inserirnf);
        Nota nota;
        nota.altera(alteracoes);
        preenche(j, nota);
        clica(j->BitBtn1);

        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), foco);
        Dataset& movimento = *dados().tab_movimento_atual;
        if (validade == u"-") {
            QCOMPARE(notas(), antes);
            QCOMPARE(movimento.State(), EstadoDataset::Insercao);
            QCOMPARE(j->dbedt_nrnf->text(), nota.numero);
            QVERIFY(j->BitBtn1->isEnabled());
            return;
        }
        QCOMPARE(notas(), antes + QStringList{nota.numero + u'|' + emitente + u"|012001|"_s + unidade + u"|N|N|"_s
                                              + validade + u'|' + nota.ie});
        QCOMPARE(movimento.State(), EstadoDataset::Navegacao);
        QVERIFY(j->btb_inserirnf->isEnabled());
        QVERIFY(!j->BitBtn1->isEnabled());
        // The grid shows it at once, as its current row.
        const ModeloGrade& grade = *j->modelo_movimento;
        const int linha = grade.linhaAtual();
        QCOMPARE(grade.rowCount(), movimento.RecordCount());
        QCOMPARE(grade.texto(linha, 1), nota.numero);
        QCOMPARE(j->dbgrid_movimento_atual->currentIndex().row(), linha);
    }

    // The grid lists the open month's notes of every unit and sent state, in its columns; the
    // CNPJ shows through the mask its edit put on the field.
    void grade_do_mes()
    {
        guarda_nota(u"77|"_s + emitente2 + u"|012001|11222333000181|S"_s);
        guarda_nota(u"78|"_s + emitente2 + u"|022001|"_s + unidade + u"|N"_s);
        Tfrm_notas_inclusao* j = abre_inclusao();
        const ModeloGrade& grade = *j->modelo_movimento;
        QCOMPARE(grade.rowCount(), 1);
        const QStringList titulos{u"CNPJ"_s,          u"Nº. Nota F."_s,    u"Data Nota F."_s, u"Valor Nota F."_s,
                                  u"Retificadora?"_s, u"Insc. Estadual"_s, u"Nº. Processo"_s};
        const int larguras[] = {-1, 80, 80, 80, 80, 95, 95};
        const QList<int> titulos_a_esquerda{0, 5, 6};
        for (int c = 0; c < titulos.size(); ++c) {
            QCOMPARE(grade.headerData(c, Qt::Horizontal).toString(), titulos[c]);
            if (larguras[c] > 0)
                QCOMPARE(j->dbgrid_movimento_atual->columnWidth(c), larguras[c]);
            const auto celula = Qt::Alignment(grade.data(grade.index(0, c), Qt::TextAlignmentRole).toInt());
            const auto titulo = Qt::Alignment(grade.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
            QCOMPARE(bool(celula & Qt::AlignHCenter), c != 0);
            QCOMPARE(bool(titulo & Qt::AlignLeft), titulos_a_esquerda.contains(c));
        }
        QTRY_COMPARE(QApplication::focusWidget(), j->dbedt_cgcemitente);
        QCOMPARE(grade.texto(0, 0), u"40.718.265/0008-10"_s);
        QCOMPARE(grade.texto(0, 1), u"77"_s);
        QCOMPARE(grade.texto(0, 2), texto_data(QDate(2001, 1, 5)));
        QCOMPARE(grade.texto(0, 3), texto_moeda(10.5));
        QCOMPARE(grade.texto(0, 4), u"N"_s);
        QCOMPARE(grade.texto(0, 5), ie_valida);
        QCOMPARE(grade.texto(0, 6), u"P-1"_s);
    }

    void emitente_alfanumerico_data()
    {
        QTest::addColumn<QString>("digitado"); // "cola:" pastes it
        QTest::addColumn<QString>("exibido");  // the edit after typing

        QTest::newRow("maiusculas") << u"12ABC34501DE35"_s << u"12.ABC.345/01DE-35"_s;
        QTest::newRow("minusculas") << u"12abc34501de35"_s << u"12.ABC.345/01DE-35"_s;
        QTest::newRow("letra num verificador recusada") << u"12abc34501deX35"_s << u"12.ABC.345/01DE-35"_s;
        QTest::newRow("colado em minusculas") << u"cola:12abc34501de35"_s << u"12.ABC.345/01DE-35"_s;
        QTest::newRow("colado pontuado") << u"cola:12.abc.345/01de-35"_s << u"12.ABC.345/01DE-35"_s;
    }

    // An issuer registered with an alphanumeric CNPJ: typed or pasted in either case, it is
    // stored and shown in capitals, passes the check digits, and a second note of the same
    // number from that issuer, typed in lower case, is the duplicate.
    void emitente_alfanumerico()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, exibido);
        const QString alfa = u"12ABC34501DE35"_s;

        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        Nota nota;
        nota.cnpj.clear();
        preenche(j, nota);
        digita(j->dbedt_cgcemitente, QString());
        if (digitado.startsWith(u"cola:")) {
            QGuiApplication::clipboard()->setText(digitado.mid(5));
            QTest::keyClick(j->dbedt_cgcemitente, Qt::Key_V, Qt::ControlModifier);
        } else {
            QTest::keyClicks(j->dbedt_cgcemitente, digitado);
        }
        QCOMPARE(j->dbedt_cgcemitente->displayText(), exibido);
        j->DBCheckBox1->setFocus();
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas(), QStringList{u"1001|"_s + alfa + u"|012001|"_s + unidade + u"|N|N||"_s + ie_valida});
        QCOMPARE(j->modelo_movimento->texto(0, 0), u"12.ABC.345/01DE-35"_s);

        espera({u"m:"_s + msg_duplicada_saida, u"m:"_s + msg_duplicada});
        clica(j->btb_inserirnf);
        nota.cnpj = u"12abc34501de35"_s;
        preenche(j, nota);
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas().size(), 1);
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
    }

    // Characters outside ASCII are no part of a CNPJ, though Qt's letter positions would take
    // them: typed or pasted, the edit refuses them and shows what it held before.
    void emitente_sem_acentos()
    {
        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        EditVinculado* e = j->dbedt_cgcemitente;
        digita(e, u"12"_s);
        QGuiApplication::clipboard()->setText(u"ÁBC34501DE35"_s);
        QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(e->displayText(), u"12.___.___/____-__"_s);
        QKeyEvent cedilha(QEvent::KeyPress, 0, Qt::NoModifier, u"ç"_s);
        QApplication::sendEvent(e, &cedilha);
        QKeyEvent arabe(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x0663)));
        QApplication::sendEvent(e, &arabe);
        QCOMPARE(e->displayText(), u"12.___.___/____-__"_s);
        QTest::keyClicks(e, u"abc34501de35"_s);
        QCOMPARE(e->texto_mascara(), u"12ABC34501DE35"_s);
    }

    // The keyboard alone: Enter walks the tab stops, reaches "&Gravar N.F." after the list's
    // frame and saves; the focus is then on "&Inserir N.F.", where Enter starts the next note.
    void teclado_em_ordem_de_tabulacao()
    {
        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        QCOMPARE(QApplication::focusWidget(), j->dbedt_cgcemitente);
        const Nota nota;
        QWidget* const esperado[] = {j->dbedt_insces, j->dbedt_nrproc, j->dbedt_nrnf,  j->dbedt_vlnf,
                                     j->dbedt_dtnf,   j->dbedt_dtproc, j->DBCheckBox1, j->dbgrid_movimento_atual};
        const QString textos[] = {nota.cnpj, nota.ie, nota.processo, nota.numero, nota.valor, nota.data_nf, nota.data_proc};
        for (int i = 0; i < 8; ++i) {
            QWidget* atual = QApplication::focusWidget();
            if (i < 7)
                QTest::keyClicks(atual, textos[i]);
            else
                QTest::keyClick(atual, Qt::Key_Space); // ticks "Inclusão Retificadora"
            QTest::keyClick(atual, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), esperado[i]);
        }
        QTest::keyClick(j->dbgrid_movimento_atual, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), j->BitBtn1);
        QTest::keyClick(j->BitBtn1, Qt::Key_Return);
        QCOMPARE(notas(), QStringList{QStringLiteral("1001|") + emitente + u"|012001|"_s + unidade + u"|N|S||"_s + ie_valida});
        QCOMPARE(QApplication::focusWidget(), j->btb_inserirnf);
        QTest::keyClick(j->btb_inserirnf, Qt::Key_Return);
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
        QCOMPARE(QApplication::focusWidget(), j->dbedt_cgcemitente);
        // Esc cancels the new row.
        QTest::keyClick(j->dbedt_cgcemitente, Qt::Key_Escape);
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Navegacao);
    }

    // The list of the month's notes is a tab stop in its frame's place: Tab reaches it after
    // "Inclusão Retificadora" and leaves it for the access key, Shift+Tab goes back; the arrows
    // choose the row the edits show, for a note picked by keyboard to be corrected.
    void lista_pelo_teclado()
    {
        guarda_nota(u"55|"_s + emitente2 + u"|012001|"_s + unidade + u"|N"_s);
        guarda_nota(u"56|"_s + emitente2 + u"|012001|"_s + unidade + u"|N"_s);
        Tfrm_notas_inclusao* j = abre_inclusao();
        QTableView* grade = j->dbgrid_movimento_atual;
        j->DBCheckBox1->setFocus();
        QTest::keyClick(j->DBCheckBox1, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), grade);
        const QString antes = j->dbedt_nrnf->text();
        QTest::keyClick(grade, grade->currentIndex().row() == 0 ? Qt::Key_Down : Qt::Key_Up);
        QVERIFY(j->dbedt_nrnf->text() != antes);
        QCOMPARE(QApplication::focusWidget(), grade);
        QTest::keyClick(grade, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), j->edt_chave);
        QTest::keyClick(j->edt_chave, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), grade);
        QTest::keyClick(grade, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), j->DBCheckBox1);
        // "&Alterar N.F." on the row chosen.
        QTest::keyClick(grade, Qt::Key_A, Qt::AltModifier);
        QTRY_COMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Edicao);
    }

    void escape_nas_janelas_de_notas_data()
    {
        QTest::addColumn<bool>("correcao");
        QTest::addColumn<bool>("editando"); // a note entered or corrected when Escape comes
        QTest::newRow("inclusão, navegação") << false << false;
        QTest::newRow("inclusão, nota em digitação") << false << true;
        QTest::newRow("correção, navegação") << true << false;
        QTest::newRow("correção, nota em correção") << true << true;
    }

    // Escape cancels the note being entered or corrected and keeps the window; with nothing
    // pending it leaves as "&Sair" does, giving the main window's commands back.
    void escape_nas_janelas_de_notas()
    {
        QFETCH(bool, correcao);
        QFETCH(bool, editando);
        QPointer<Tfrm_notas_inclusao> j = abre_janela_notas(correcao, true);
        const QStringList antes = notas();
        if (editando) {
            clica(correcao ? j->BitBtn3 : j->btb_inserirnf);
            digita(j->dbedt_nrnf, u"77"_s);
        }
        j->dbedt_nrnf->setFocus();
        QTest::keyClick(j->dbedt_nrnf, Qt::Key_Escape);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Navegacao);
        QCOMPARE(notas(), antes);
        QVERIFY(dialogos_->mostrados().isEmpty());
        QCOMPARE(j.isNull(), !editando);
        if (!editando && !correcao)
            QVERIFY(comandos_habilitados());
    }

    void entrada_invalida_data()
    {
        QTest::addColumn<QString>("campo");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("erro");

        QTest::newRow("31/02") << "dbedt_dtnf" << "31022024" << "'31/02/2024' não é uma data válida.";
        QTest::newRow("99/99/9999") << "dbedt_dtproc" << "99999999" << "'99/99/9999' não é uma data válida.";
        QTest::newRow("data pela metade") << "dbedt_dtnf" << "0501" << "'05/01/    ' não é uma data válida.";
        QTest::newRow("valor com letras") << "dbedt_vlnf" << "12a" << "'12a' não é um valor válido.";
        QTest::newRow("valor nan") << "dbedt_vlnf" << "nan" << "'nan' não é um valor válido.";
        QTest::newRow("valor com ponto decimal") << "dbedt_vlnf" << "1.50" << "'1.50' não é um valor válido.";
    }

    // A text the field can't take is refused when the edit is left: the conversion error, the
    // text selected, the focus kept; the row keeps its state and nothing reaches MOVIMENTO.
    void entrada_invalida()
    {
        QFETCH(QString, campo);
        QFETCH(QString, texto);
        QFETCH(QString, erro);

        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        auto* edit = j->findChild<EditVinculado*>(campo);
        QVERIFY(edit);
        digita(edit, texto);
        dialogos_->espera_erro(erro);
        j->DBCheckBox1->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit);
        QVERIFY(edit->hasSelectedText());
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
        QVERIFY(notas().isEmpty());
    }

    // A store failure in the middle of the save leaves MOVIMENTO as it was, and the row on
    // screen keeps its state and what was typed; the values the save would have added are
    // not left in the row.
    void falha_do_banco_nao_grava_nada()
    {
        Tfrm_notas_inclusao* j = abre_inclusao();
        QCOMPARE(teste::falha_no_banco(QStringLiteral("MOVIMENTO"), QStringLiteral("INSERT")), QString());
        clica(j->btb_inserirnf);
        preenche(j, Nota{});
        dialogos_->espera(TipoDialogo::Erro);
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(notas().isEmpty());
        Dataset& movimento = *dados().tab_movimento_atual;
        QCOMPARE(movimento.State(), EstadoDataset::Insercao);
        QCOMPARE(movimento.FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("1001"));
        QCOMPARE(movimento.FieldByName(u"cad_cd_cnpj").AsString(), QString());
        QCOMPARE(movimento.FieldByName(u"mov_dt_referencia").AsString(), QString());
        // Once the store accepts it again, the same row is saved.
        teste::tira_falha_no_banco(QStringLiteral("MOVIMENTO"));
        clica(j->BitBtn1);
        QCOMPARE(notas().size(), 1);
    }

    // The month the window works on is taken away at another desk (a cleaning there empties
    // REFERENCIAS) while a note is being typed: the save refuses it, MOVIMENTO stays as it was
    // and the row on screen keeps what was typed. With the month back, the same row is saved.
    void mes_tirado_em_outra_estacao()
    {
        guarda_nota(u"55|"_s + emitente2 + u"|012001|"_s + unidade + u"|N"_s);
        const QStringList antes = notas();
        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        preenche(j, Nota{});
        {
            QSqlDatabase outra = teste::abre_outra_conexao(*banco_, QStringLiteral("outra_estacao"));
            QSqlQuery q(outra);
            QVERIFY2(q.exec(QStringLiteral("DELETE FROM referencias")), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("outra_estacao"));
        dialogos_->espera_mensagem(QStringLiteral(
            "A nota não foi gravada: o mês de referência 01/2001 não está mais aberto. Ele foi fechado ou o banco "
            "de dados foi limpo em outra estação."));
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas(), antes);
        Dataset& movimento = *dados().tab_movimento_atual;
        QCOMPARE(movimento.State(), EstadoDataset::Insercao);
        QCOMPARE(j->dbedt_nrnf->text(), QStringLiteral("1001"));
        QCOMPARE(movimento.FieldByName(u"mov_cd_cnpj").AsString(), emitente);
        QVERIFY(j->BitBtn1->isEnabled());
        executa(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '012001')"));
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas().size(), 2);
    }

    // Correcting a stored note that keeps its number and issuer is no duplicate of itself, in
    // the correction window as in the entry window; a real duplicate of another note is still
    // refused, at the save and on leaving the number.
    void correcao_de_nota_guardada()
    {
        guarda_nota(QStringLiteral("1001|") + emitente + u"|012001|"_s + unidade + u"|N"_s);
        guarda_nota(QStringLiteral("2002|") + emitente + u"|012001|"_s + unidade + u"|N"_s);
        executa(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '012001')"));
        auto* j = new Tfrm_notas_edicao(*frm_menu, dados(), sessao());
        j->show();
        QVERIFY(comandos_desabilitados());
        Dataset& movimento = *dados().tab_movimento_atual;
        movimento.First();

        // Browse: leaving the number of the note shown says nothing.
        j->dbedt_nrnf->setFocus();
        j->dbedt_nrproc->setFocus();
        QVERIFY(dialogos_->mostrados().isEmpty());

        // The value shows as currency, and is edited as a plain number with two decimals.
        QVERIFY2(j->dbedt_vlnf->text().startsWith(u"R$"), qPrintable(j->dbedt_vlnf->text()));
        clica(j->BitBtn3);
        QCOMPARE(movimento.State(), EstadoDataset::Edicao);
        QCOMPARE(j->dbedt_vlnf->text(), u"10,50"_s);
        QVERIFY(!j->btb_inserirnf->isEnabled());
        digita(j->dbedt_nrproc, QStringLiteral("PROC-NOVO"));
        clica(j->BitBtn1);
        QCOMPARE(movimento.State(), EstadoDataset::Navegacao);
        QSqlQuery q(banco());
        q.exec(QStringLiteral("SELECT mov_nr_processo FROM MOVIMENTO WHERE mov_nr_nf = '1001'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("PROC-NOVO"));
        QVERIFY(dialogos_->mostrados().isEmpty());
        QVERIFY(!j->btb_inserirnf->isEnabled());

        // Giving it the number of the other note is refused.
        clica(j->BitBtn3);
        dialogos_->espera_mensagem(msg_duplicada_saida).espera_mensagem(msg_duplicada);
        digita(j->dbedt_nrnf, QStringLiteral("2002"));
        j->dbedt_vlnf->setFocus();
        QCOMPARE(QApplication::focusWidget(), j->dbedt_nrproc);
        clica(j->BitBtn1);
        QCOMPARE(movimento.State(), EstadoDataset::Edicao);
        QCOMPARE(notas().filter(QStringLiteral("2002|")).size(), 1);
        QVERIFY(!j->btb_inserirnf->isEnabled());
        j->close();
        QVERIFY(comandos_habilitados());
    }

    // The correction window: its captions; with no month open it lists the empty month text.
    void janela_de_correcao()
    {
        auto* j = new Tfrm_notas_edicao(*frm_menu, dados(), sessao());
        j->show();
        QCOMPARE(j->windowTitle(), u"Correção de Notas Não Enviadas");
        QCOMPARE(j->GroupBox1->title(), u"Edição de Notas Fiscais");
        QCOMPARE(j->GroupBox2->title(), u"Notas Incluídas (/)");
        QVERIFY(!j->btb_inserirnf->isEnabled());
        // "&Alterar N.F." on the empty list starts a new row, without the two "N" values.
        clica(j->BitBtn3);
        Dataset& movimento = *dados().tab_movimento_atual;
        QCOMPARE(movimento.State(), EstadoDataset::Insercao);
        QCOMPARE(movimento.FieldByName(u"mov_tp_gerado").AsString(), QString());
        QCOMPARE(movimento.FieldByName(u"mov_tp_retificadora").AsString(), QString());
        QVERIFY(!j->btb_inserirnf->isEnabled());
        QVERIFY(j->BitBtn1->isEnabled() && j->BitBtn2->isEnabled() && !j->BitBtn3->isEnabled());
        clica(j->BitBtn2);
        QVERIFY(!j->btb_inserirnf->isEnabled());
        QVERIFY(!j->BitBtn1->isEnabled() && !j->BitBtn2->isEnabled() && j->BitBtn3->isEnabled());
    }

    // Closing while inserting discards the row without a question and gives the commands back,
    // even when they were disabled before the window opened.
    void fechar_descarta_e_devolve_os_comandos()
    {
        Tfrm_notas_inclusao* j = abre_inclusao();
        QPointer<Tfrm_notas_inclusao> vivo(j);
        clica(j->btb_inserirnf);
        preenche(j, Nota{});
        clica(j->BitBtn4);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!vivo);
        QVERIFY(notas().isEmpty());
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Navegacao);
        QVERIFY(comandos_habilitados());
        // The next "Incluir Notas" creates a fresh window.
        clica(frm_menu->btb_abremes);
        QVERIFY(frm_notas_inclusao && frm_notas_inclusao->isVisible());
        QVERIFY(comandos_desabilitados());
    }
    // A note started by "&Alterar N.F." on an empty month (a new row without the values
    // "&Inserir N.F." sets) is stored unsent and not rectifying, like any new note, so the
    // listing shows it and the month close sends it; a ticked box still says "S".
    void nota_nova_guarda_situacao_data()
    {
        QTest::addColumn<bool>("correcao");
        QTest::addColumn<QString>("botao");
        QTest::addColumn<bool>("marcada");
        QTest::addColumn<QString>("situacao"); // sent|rectifying

        QTest::newRow("inclusao, inserir") << false << "btb_inserirnf" << false << "N|N";
        QTest::newRow("inclusao, alterar com lista vazia") << false << "BitBtn3" << false << "N|N";
        QTest::newRow("inclusao, alterar, retificadora") << false << "BitBtn3" << true << "N|S";
        QTest::newRow("correcao, alterar com lista vazia") << true << "BitBtn3" << false << "N|N";
    }

    void nota_nova_guarda_situacao()
    {
        QFETCH(bool, correcao);
        QFETCH(QString, botao);
        QFETCH(bool, marcada);
        QFETCH(QString, situacao);

        Tfrm_notas_inclusao* j = abre_janela_notas(correcao);
        clica(j->findChild<QPushButton*>(botao));
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
        preenche(j, Nota{});
        if (marcada)
            QTest::keyClick(j->DBCheckBox1, Qt::Key_Space);
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas(), QStringList{u"1001|"_s + emitente + u"|012001|"_s + unidade + u'|' + situacao + u'|' + u'|'
                                      + ie_valida});
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Navegacao);
    }

    void numero_da_nota_data()
    {
        QTest::addColumn<QStringList>("numeros"); // typed (or pasted, with "cola:") one note after the other
        QTest::addColumn<QStringList>("dialogos");
        QTest::addColumn<QStringList>("guardados");

        const QString dup_saida = u"m:"_s + msg_duplicada_saida;
        const QString dup = u"m:"_s + msg_duplicada;
        const QString quebrado = u"m:"_s + msg_numero_quebrado;
        QTest::newRow("espaco no fim") << QStringList{u"2001 "_s} << QStringList{} << QStringList{u"2001"_s};
        QTest::newRow("espacos em volta") << QStringList{u"  20 01 "_s} << QStringList{} << QStringList{u"20 01"_s};
        QTest::newRow("com espaco, depois sem") << QStringList{u"2001 "_s, u"2001"_s} << QStringList{dup_saida, dup}
                                                << QStringList{u"2001"_s};
        QTest::newRow("sem espaco, depois com") << QStringList{u"2001"_s, u" 2001"_s}
                                                << QStringList{dup_saida, dup} << QStringList{u"2001"_s};
        QTest::newRow("0123 e 123 continuam duas") << QStringList{u"0123"_s, u"123 "_s} << QStringList{}
                                                   << QStringList{u"0123"_s, u"123"_s};
        QTest::newRow("tabulacao colada") << QStringList{u"cola:20\t01"_s} << QStringList{quebrado} << QStringList{};
        QTest::newRow("quebra de linha colada (celula de planilha)")
            << QStringList{u"cola:2001\n"_s} << QStringList{quebrado} << QStringList{};
        QTest::newRow("retorno de carro colado") << QStringList{u"cola:2001\r\n"_s} << QStringList{quebrado}
                                                 << QStringList{};
    }

    // The note number is compared and stored without the blanks around it, so a blank typed
    // by mistake does not make a second note of the same number; a tab or line break in it (a
    // pasted spreadsheet cell) is refused with a message and nothing is stored. Numbers stay
    // exact otherwise.
    void numero_da_nota()
    {
        QFETCH(QStringList, numeros);
        QFETCH(QStringList, dialogos);
        QFETCH(QStringList, guardados);

        Tfrm_notas_inclusao* j = abre_inclusao();
        espera(dialogos);
        for (const QString& numero : numeros) {
            clica(j->btb_inserirnf);
            Nota nota;
            nota.numero.clear();
            preenche(j, nota);
            digita(j->dbedt_nrnf, QString());
            if (numero.startsWith(u"cola:")) {
                const QString colado = numero.mid(5);
                QGuiApplication::clipboard()->setText(colado);
                QTest::keyClick(j->dbedt_nrnf, Qt::Key_V, Qt::ControlModifier);
                QCOMPARE(j->dbedt_nrnf->text(), colado);
            } else {
                QTest::keyClicks(j->dbedt_nrnf, numero);
            }
            j->DBCheckBox1->setFocus();
            clica(j->BitBtn1);
            if (dados().tab_movimento_atual->State() != EstadoDataset::Navegacao) {
                // Refused: the row stays in its state; it is given up.
                QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
                QVERIFY(j->BitBtn1->isEnabled());
                clica(j->BitBtn2);
            }
        }
        QCOMPARE(dialogos_->pendentes(), 0);
        QStringList numeros_guardados;
        for (const QString& n : notas())
            numeros_guardados << n.section(u'|', 0, 0);
        QCOMPARE(numeros_guardados, guardados);
    }

    void digitar_sem_inserir_data()
    {
        QTest::addColumn<bool>("correcao");
        QTest::addColumn<bool>("guardada"); // a stored note of the month is shown
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("teclas");
        QTest::addColumn<bool>("nova"); // the typing started a new note

        QTest::newRow("inclusao, cnpj ao abrir") << false << false << "dbedt_cgcemitente" << "40718265000306" << true;
        QTest::newRow("inclusao, numero com nota mostrada")
            << false << true << "dbedt_nrnf" << "77" << true;
        QTest::newRow("inclusao, inscricao") << false << true << "dbedt_insces" << "12345678901231" << true;
        QTest::newRow("correcao, numero") << true << true << "dbedt_nrnf" << "77" << false;
        QTest::newRow("correcao, cnpj vazio") << true << false << "dbedt_cgcemitente" << "4" << false;
    }

    // Typing before "&Inserir N.F.": in the entry window it starts the new note, in the edit
    // where it was typed; in the correction window, which inserts nothing, the edits show that
    // they take no input until "&Alterar N.F.". Either way nothing is lost silently and no
    // message comes up.
    void digitar_sem_inserir()
    {
        QFETCH(bool, correcao);
        QFETCH(bool, guardada);
        QFETCH(QString, edit);
        QFETCH(QString, teclas);
        QFETCH(bool, nova);

        Tfrm_notas_inclusao* j = abre_janela_notas(correcao, guardada);
        auto* alvo = j->findChild<EditVinculado*>(edit);
        QVERIFY(alvo);
        alvo->setFocus();
        QCOMPARE(QApplication::focusWidget(), alvo);
        const QString antes = alvo->texto_mascara();
        for (EditVinculado* e : j->findChildren<EditVinculado*>())
            QVERIFY2(parece_somente_leitura(e), qPrintable(e->objectName()));

        QTest::keyClicks(alvo, teclas);
        Dataset& movimento = *dados().tab_movimento_atual;
        QVERIFY(dialogos_->mostrados().isEmpty());
        QCOMPARE(QApplication::focusWidget(), alvo);
        if (!nova) {
            QCOMPARE(movimento.State(), EstadoDataset::Navegacao);
            QCOMPARE(alvo->texto_mascara(), antes);
            clica(j->BitBtn3);
            QVERIFY(!parece_somente_leitura(alvo));
            return;
        }
        QCOMPARE(movimento.State(), EstadoDataset::Insercao);
        QCOMPARE(alvo->texto_mascara(), teclas);
        for (EditVinculado* e : j->findChildren<EditVinculado*>()) {
            QVERIFY2(!parece_somente_leitura(e), qPrintable(e->objectName()));
            if (e != alvo)
                QVERIFY2(e->texto_mascara().trimmed().isEmpty(), qPrintable(e->objectName()));
        }
        QCOMPARE(movimento.FieldByName(u"mov_tp_gerado").AsString(), u"N"_s);
        QCOMPARE(movimento.FieldByName(u"mov_tp_retificadora").AsString(), u"N"_s);
        // The note goes on from there and is stored as typed.
        Nota nota;
        nota.altera({alvo->campo() == u"mov_nr_nf" ? u"numero="_s + teclas
                     : alvo->campo() == u"mov_nr_inscricao" ? u"ie="_s + teclas
                                                            : u"cnpj="_s + teclas});
        const std::pair<EditVinculado*, QString> resto[] = {
            {j->dbedt_cgcemitente, nota.cnpj}, {j->dbedt_insces, nota.ie},   {j->dbedt_nrproc, nota.processo},
            {j->dbedt_nrnf, nota.numero},      {j->dbedt_vlnf, nota.valor}, {j->dbedt_dtnf, nota.data_nf},
            {j->dbedt_dtproc, nota.data_proc}};
        for (const auto& [e, texto] : resto)
            if (e != alvo)
                digita(e, texto);
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas().last(), nota.numero + u'|' + emitente + u"|012001|"_s + unidade + u"|N|N||"_s + nota.ie);
    }

    void sem_aviso_de_campo_vazio_data()
    {
        QTest::addColumn<bool>("inserindo");
        QTest::newRow("navegacao") << false;
        QTest::newRow("insercao") << true;
    }

    // Walking the empty edits with Enter, before or after "&Inserir N.F.", brings up no
    // leave-field message for a field the user never filled; the save still names the gap.
    void sem_aviso_de_campo_vazio()
    {
        QFETCH(bool, inserindo);
        Tfrm_notas_inclusao* j = abre_inclusao();
        if (inserindo)
            j->btb_inserirnf->click();
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), j->dbgrid_movimento_atual);
        QVERIFY(dialogos_->mostrados().isEmpty());
        if (inserindo) {
            dialogos_->espera_mensagem(msg_vazio);
            clica(j->BitBtn1);
            QCOMPARE(dialogos_->pendentes(), 0);
        }
        QVERIFY(notas().isEmpty());
    }

    // Walking with Enter shows where the focus is from the first key: the check box, the list's
    // frame, "&Gravar N.F." and, after the save, "&Inserir N.F." are drawn with a focus mark
    // (they look different from themselves without the focus), with no Tab or Alt used before.
    void foco_visivel_com_enter()
    {
        Tfrm_notas_inclusao* j = abre_inclusao();
        j->btb_inserirnf->click(); // neither by the mouse nor by its Alt letter
        const Nota nota;
        const QString textos[] = {nota.cnpj, nota.ie, nota.processo, nota.numero, nota.valor, nota.data_nf, nota.data_proc};
        for (const QString& t : textos) {
            QTest::keyClicks(QApplication::focusWidget(), t);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        QList<std::pair<QWidget*, QImage>> com_foco;
        for (QWidget* w : {static_cast<QWidget*>(j->DBCheckBox1), static_cast<QWidget*>(j->dbgrid_movimento_atual),
                           static_cast<QWidget*>(j->BitBtn1)}) {
            QCOMPARE(QApplication::focusWidget(), w);
            com_foco.append({w, w->grab().toImage()});
            if (w != j->BitBtn1)
                QTest::keyClick(w, Qt::Key_Return);
        }
        j->dbedt_cgcemitente->setFocus();
        for (const auto& [w, imagem] : com_foco)
            QVERIFY2(w->grab().toImage() != imagem, qPrintable(w->objectName()));

        j->BitBtn1->setFocus();
        QTest::keyClick(j->BitBtn1, Qt::Key_Return);
        QCOMPARE(notas().size(), 1);
        QCOMPARE(QApplication::focusWidget(), j->btb_inserirnf);
        const QImage inserir = j->btb_inserirnf->grab().toImage();
        j->dbgrid_movimento_atual->setFocus();
        QVERIFY(j->btb_inserirnf->grab().toImage() != inserir);
    }

    void botoes_por_acao_data()
    {
        QTest::addColumn<bool>("correcao");
        QTest::addColumn<bool>("guardada"); // the month holds a note
        QTest::addColumn<QStringList>("acoes");
        QTest::addColumn<QStringList>("dialogos");
        QTest::addColumn<QString>("botoes"); // I G A C S enabled, "-" disabled

        const QStringList nada;
        const QStringList vazio{u"m:"_s + msg_vazio};
        struct Caso {
            const char* nome;
            bool guardada;
            QStringList acoes;
            QStringList dialogos;
            const char* inclusao;
            const char* correcao;
        };
        const Caso casos[] = {
            {"ao abrir", false, {}, nada, "I-A-S", "--A-S"},
            {"ao abrir, com nota", true, {}, nada, "I-A-S", "--A-S"},
            {"inserir", false, {u"inserir"_s}, nada, "-G-CS", "--A-S"},
            {"alterar, lista vazia", false, {u"alterar"_s}, nada, "-G-CS", "-G-CS"},
            {"alterar, com nota", true, {u"alterar"_s}, nada, "-G-CS", "-G-CS"},
            {"cancelar", true, {u"alterar"_s, u"cancelar"_s}, nada, "I-A-S", "--A-S"},
            {"gravar", false, {u"alterar"_s, u"preencher"_s, u"gravar"_s}, nada, "I-A-S", "--A-S"},
            {"gravar recusado", false, {u"alterar"_s, u"gravar"_s}, vazio, "-G-CS", "-G-CS"},
            {"digitar antes de inserir", true, {u"digitar"_s}, nada, "-G-CS", "--A-S"},
            {"esc", true, {u"alterar"_s, u"esc"_s}, nada, "I-A-S", "--A-S"},
        };
        for (const Caso& c : casos) {
            QTest::newRow((u"inclusao, "_s + QString::fromLatin1(c.nome)).toUtf8().constData())
                << false << c.guardada << c.acoes << c.dialogos << QString::fromLatin1(c.inclusao);
            QTest::newRow((u"correcao, "_s + QString::fromLatin1(c.nome)).toUtf8().constData())
                << true << c.guardada << c.acoes << c.dialogos << QString::fromLatin1(c.correcao);
        }
    }

    // Which of the five buttons are enabled after each action, in both windows.
    void botoes_por_acao()
    {
        QFETCH(bool, correcao);
        QFETCH(bool, guardada);
        QFETCH(QStringList, acoes);
        QFETCH(QStringList, dialogos);
        QFETCH(QString, botoes);

        Tfrm_notas_inclusao* j = abre_janela_notas(correcao, guardada);
        espera(dialogos);
        for (const QString& a : acoes) {
            if (a == u"inserir")
                clica(j->btb_inserirnf);
            else if (a == u"alterar")
                clica(j->BitBtn3);
            else if (a == u"cancelar")
                clica(j->BitBtn2);
            else if (a == u"gravar")
                clica(j->BitBtn1);
            else if (a == u"preencher")
                preenche(j, Nota{});
            else if (a == u"esc")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            else if (a == u"digitar")
                QTest::keyClicks(j->dbedt_cgcemitente, u"4"_s);
        }
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(botoes_habilitados(j), botoes);
    }

    // Ctrl+Enter stores the note and starts the next with the same issuer, registration and
    // process; only the number, value and date are typed again. A note that is not stored
    // starts no next one.
    void gravar_e_proxima()
    {
        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        Nota nota;
        preenche(j, nota);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);

        Dataset& movimento = *dados().tab_movimento_atual;
        QCOMPARE(notas().size(), 1);
        QCOMPARE(movimento.State(), EstadoDataset::Insercao);
        QCOMPARE(QApplication::focusWidget(), j->dbedt_nrnf);
        QCOMPARE(j->dbedt_cgcemitente->texto_mascara(), nota.cnpj);
        QCOMPARE(j->dbedt_insces->text(), nota.ie);
        QCOMPARE(j->dbedt_nrproc->text(), nota.processo);
        QCOMPARE(j->dbedt_dtproc->text(), u"10/01/2001"_s);
        for (QLineEdit* vazio : {static_cast<QLineEdit*>(j->dbedt_nrnf), static_cast<QLineEdit*>(j->dbedt_vlnf)})
            QVERIFY2(vazio->text().isEmpty(), qPrintable(vazio->objectName()));

        // The next note: number, value and date, then Ctrl+Enter from the date edit.
        QTest::keyClicks(j->dbedt_nrnf, u"1002"_s);
        digita(j->dbedt_vlnf, u"10,00"_s);
        digita(j->dbedt_dtnf, u"06012001"_s);
        QTest::keyClick(j->dbedt_dtnf, Qt::Key_Enter, Qt::ControlModifier);
        QCOMPARE(notas(), (QStringList{u"1001|"_s + emitente + u"|012001|"_s + unidade + u"|N|N||"_s + ie_valida,
                                       u"1002|"_s + emitente + u"|012001|"_s + unidade + u"|N|N||"_s + ie_valida}));
        QCOMPARE(movimento.State(), EstadoDataset::Insercao);

        // A duplicate: the messages, nothing stored, the typed note stays as it is.
        espera({u"m:"_s + msg_duplicada_saida, u"m:"_s + msg_duplicada});
        QTest::keyClicks(j->dbedt_nrnf, u"1002"_s);
        digita(j->dbedt_vlnf, u"11,00"_s);
        digita(j->dbedt_dtnf, u"07012001"_s);
        QTest::keyClick(j->dbedt_dtnf, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas().size(), 2);
        QCOMPARE(j->dbedt_nrnf->text(), u"1002"_s);
        QCOMPARE(j->dbedt_vlnf->text(), u"11,00"_s);

        // In the browse state Ctrl+Enter does nothing.
        clica(j->BitBtn2);
        QTest::keyClick(j->dbedt_nrnf, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(movimento.State(), EstadoDataset::Navegacao);
        QCOMPARE(notas().size(), 2);
    }

    // The month's count and total under the buttons: every unit and sent state of the open
    // month, and nothing of another month; a saved note adds to them at once.
    void totais_do_mes()
    {
        guarda_nota(u"77|"_s + emitente2 + u"|012001|11222333000181|S"_s);
        guarda_nota(u"78|"_s + emitente2 + u"|022001|"_s + unidade + u"|N"_s);
        executa(u"UPDATE MOVIMENTO SET mov_vl_valor = 0.1"_s);
        Tfrm_notas_inclusao* j = abre_inclusao();
        QCOMPARE(j->lbl_totais->text(), u"1 nota no mês  ·  Total: R$\u00A00,10"_s);
        clica(j->btb_inserirnf);
        preenche(j, Nota{});
        clica(j->BitBtn1);
        QCOMPARE(j->lbl_totais->text(), u"2 notas no mês  ·  Total: R$\u00A01.234,66"_s);
    }

    void inscricao_do_emitente_data()
    {
        QTest::addColumn<QString>("cnpj");
        QTest::addColumn<QString>("digitada"); // registration typed before the CNPJ
        QTest::addColumn<QString>("esperada");

        QTest::newRow("emitente conhecido") << emitente << "" << "710458";
        QTest::newRow("inscricao ja digitada") << emitente << ie_valida << ie_valida;
        QTest::newRow("emitente novo") << emitente2 << "" << "";
    }

    // Leaving the issuer CNPJ fills an empty registration with that issuer's last one.
    void inscricao_do_emitente()
    {
        QFETCH(QString, cnpj);
        QFETCH(QString, digitada);
        QFETCH(QString, esperada);

        guarda_nota(u"1|"_s + emitente + u"|122000|"_s + unidade + u"|S"_s);
        guarda_nota(u"2|"_s + emitente + u"|012001|"_s + unidade + u"|N"_s);
        executa(u"UPDATE MOVIMENTO SET mov_nr_inscricao = '710458' WHERE mov_nr_nf = '2'"_s);
        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        if (!digitada.isEmpty())
            digita(j->dbedt_insces, digitada);
        digita(j->dbedt_cgcemitente, cnpj);
        QTest::keyClick(j->dbedt_cgcemitente, Qt::Key_Return);
        QCOMPARE(j->dbedt_insces->text(), esperada);
    }

    void data_fora_do_mes_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("perguntada");

        QTest::newRow("no mes") << "31012001" << false;
        QTest::newRow("seis meses antes") << "01072000" << false;
        QTest::newRow("sete meses antes") << "30062000" << true;
        QTest::newRow("mes seguinte") << "01022001" << true;
        QTest::newRow("outro seculo") << "05011901" << true;
    }

    // A note date after the open month (012001) or long before it is questioned when its edit is
    // left: "Sim" sends the user back to it and the save asks again; "Não" keeps it, and the
    // save stores it without asking twice.
    void data_fora_do_mes()
    {
        QFETCH(QString, data);
        QFETCH(bool, perguntada);

        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        preenche(j, Nota{});
        const QString d = data.left(2) + u'/' + data.mid(2, 2) + u'/' + data.mid(4);
        const QString pergunta = u"A Data da N.F. ("_s + d
            + u") está fora do mês de referência 01/2001 ou mais de 6 meses antes dele.\rDeseja corrigir a data?"_s;
        if (perguntada)
            dialogos_->responde_sim_nao(pergunta, true);
        digita(j->dbedt_dtnf, data);
        QTest::keyClick(j->dbedt_dtnf, Qt::Key_Return);
        QCOMPARE(dialogos_->pendentes(), 0);
        if (perguntada) {
            QCOMPARE(QApplication::focusWidget(), j->dbedt_dtnf);
            dialogos_->responde_sim_nao(pergunta, true);
            clica(j->BitBtn1);
            QCOMPARE(dialogos_->pendentes(), 0);
            QVERIFY(notas().isEmpty());
            QCOMPARE(QApplication::focusWidget(), j->dbedt_dtnf);
            // Kept: asked once more on leaving, not again at the save.
            dialogos_->responde_sim_nao(pergunta, false);
            QTest::keyClick(j->dbedt_dtnf, Qt::Key_Return);
        }
        clica(j->BitBtn1);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(notas().size(), 1);
    }

    // A barcode reader types the key's 44 characters in a burst and ends with Enter, reached
    // by Alt+H from wherever the focus is. The Enter reads the key and saves nothing; the
    // issuer's CNPJ and the number fill in; the clerk types only the rest.
    void leitor_de_codigo_de_barras()
    {
        Tfrm_notas_inclusao* j = abre_inclusao(u"042006"_s); // the key's month
        QTest::keyClick(j->dbedt_cgcemitente, Qt::Key_H, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), j->edt_chave);
        const QString chave = QStringLiteral("52060433009911002506550120000007800267301615");
        QTest::keyClicks(j->edt_chave, chave, Qt::NoModifier, 1); // about a character a millisecond
        QTest::keyClick(j->edt_chave, Qt::Key_Return);
        QCOMPARE(dialogos_->pendentes(), 0);
        QVERIFY(notas().isEmpty());
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
        QCOMPARE(j->dbedt_cgcemitente->texto_mascara(), u"33009911002506"_s);
        QCOMPARE(j->dbedt_nrnf->texto_mascara(), u"780"_s);
        QCOMPARE(QApplication::focusWidget(), j->dbedt_insces);

        // The rest in tab order with Enter, as the clerk walks it; the number and CNPJ are
        // passed over. The note date is of the key's month (04/2006).
        const QStringList resto{ie_valida, u"PROC-9"_s, u""_s, u"99,90"_s, u"10042006"_s, u"11042006"_s};
        for (const QString& texto : resto) {
            QWidget* atual = QApplication::focusWidget();
            if (!texto.isEmpty())
                QTest::keyClicks(atual, texto);
            QTest::keyClick(atual, Qt::Key_Return);
        }
        clica(j->BitBtn1);
        QCOMPARE(notas(), QStringList{u"780|33009911002506|042006|"_s + unidade + u"|N|N||"_s + ie_valida});
        QSqlQuery q(banco());
        QVERIFY(q.exec(QStringLiteral("SELECT mov_cd_chave, mov_vl_valor, mov_dt_notaf FROM MOVIMENTO")) && q.next());
        QCOMPARE(q.value(0).toString(), chave);
        QCOMPARE(q.value(1).toDouble(), 99.9);
        QCOMPARE(q.value(2).toString(), u"2006-04-10"_s);
        QCOMPARE(j->edt_chave->text(), chave);
    }

    // A key read in the correction window's browse state changes nothing, and the Enter
    // ending it presses no button there either.
    void leitor_na_janela_de_correcao_sem_alterar()
    {
        Tfrm_notas_inclusao* j = abre_janela_notas(true, true);
        j->edt_chave->setFocus();
        QTest::keyClicks(j->edt_chave, u"52060433009911002506550120000007800267301615"_s, Qt::NoModifier, 1);
        QTest::keyClick(j->edt_chave, Qt::Key_Return);
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Navegacao);
        QCOMPARE(j->edt_chave->text(), QString());
        QCOMPARE(notas().size(), 1);
    }

    void chave_recusada_data()
    {
        QTest::addColumn<QString>("chave");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("dígito") << u"52060433009911002506550120000007800267301616"_s
                                << u"Chave de Acesso inválida: o dígito verificador não confere (algum caractere foi lido ou digitado errado)."_s;
        QTest::newRow("comprimento") << u"5206043300991100250655012000000780026730161"_s
                                     << u"Chave de Acesso inválida: tem 43 caracteres; a chave da NF-e/NFC-e tem 44 e a da NFS-e tem 50."_s;
        QTest::newRow("modelo") << u"35240533009911002506590010000000421876543217"_s
                                << u"Chave de Acesso inválida: o modelo 59 não é de NF-e (55), NFC-e (65) nem CT-e (57)."_s;
        QTest::newRow("cpf") << u"35240500012345678909559200000000421876543218"_s
                             << u"Chave de Acesso inválida: o emitente é identificado por CPF; a nota exige o CNPJ do emitente."_s;
    }

    // A key refused says why and changes no field: what the clerk typed stays.
    void chave_recusada()
    {
        QFETCH(QString, chave);
        QFETCH(QString, mensagem);
        Tfrm_notas_inclusao* j = abre_inclusao();
        clica(j->btb_inserirnf);
        digita(j->dbedt_cgcemitente, emitente);
        digita(j->dbedt_nrnf, u"12"_s);
        j->edt_chave->setFocus();
        dialogos_->espera_mensagem(mensagem);
        QTest::keyClicks(j->edt_chave, chave);
        QTest::keyClick(j->edt_chave, Qt::Key_Return);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(j->dbedt_cgcemitente->texto_mascara(), emitente);
        QCOMPARE(j->dbedt_nrnf->texto_mascara(), u"12"_s);
        QCOMPARE(dados().tab_movimento_atual->FieldByName(u"mov_cd_chave").AsString(), QString());
        QCOMPARE(QApplication::focusWidget(), j->edt_chave);
        QCOMPARE(dados().tab_movimento_atual->State(), EstadoDataset::Insercao);
    }

    // A pasted key with its blanks and line break, in lower case, is read as the reader's; a
    // note already stored with that number and issuer is named at once.
    void chave_colada_de_nota_ja_guardada()
    {
        guarda_nota(u"42|12ABC34501DE35|112023|"_s + unidade + u"|S"_s);
        Tfrm_notas_inclusao* j = abre_inclusao();
        QApplication::clipboard()->setText(u"3524 0512ab c345 01de 3555 0010 0000 0042\n1876 5432 10"_s);
        clica(j->btb_inserirnf);
        j->edt_chave->setFocus();
        j->edt_chave->paste();
        dialogos_->espera_mensagem(msg_duplicada_saida);
        QTest::keyClick(j->edt_chave, Qt::Key_Return);
        QCOMPARE(dialogos_->pendentes(), 0);
        QCOMPARE(j->dbedt_cgcemitente->texto_mascara(), u"12ABC34501DE35"_s);
        QCOMPARE(j->dbedt_nrnf->texto_mascara(), u"42"_s);
        QCOMPARE(j->edt_chave->text(), u"35240512ABC34501DE35550010000000421876543210"_s);
    }

    // A note date of another month than the key's asks; Yes sends the clerk back to the date,
    // No keeps it.
    void data_fora_do_mes_da_chave()
    {
        // Open month 05/2006, the key of 04/2006: both dates lie near the open month.
        Tfrm_notas_inclusao* j = abre_inclusao(u"052006"_s);
        j->edt_chave->setFocus();
        QTest::keyClicks(j->edt_chave, u"52060433009911002506550120000007800267301615"_s);
        QTest::keyClick(j->edt_chave, Qt::Key_Return);
        const QString pergunta =
            u"A Data da N.F. (05/05/2006) não é do mês de emissão da Chave de Acesso (04/2006). Deseja corrigir?"_s;
        dialogos_->responde_sim_nao(pergunta, true);
        digita(j->dbedt_dtnf, u"05052006"_s);
        j->dbedt_dtproc->setFocus();
        QCOMPARE(QApplication::focusWidget(), j->dbedt_dtnf);
        dialogos_->responde_sim_nao(pergunta, false);
        j->dbedt_dtproc->setFocus();
        QCOMPARE(QApplication::focusWidget(), j->dbedt_dtproc);
        digita(j->dbedt_dtnf, u"30042006"_s);
        j->dbedt_dtproc->setFocus(); // same month: no question
        QCOMPARE(dialogos_->pendentes(), 0);
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteNotas teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_notas.moc"
