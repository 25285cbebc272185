// The data-aware controls over a real Dataset on a SQLite file in a temporary folder.
#include "apoio_testes.h"
#include "controles_vinculados.h"
#include "un_dm_dados.h"

#include <QtTest>
#include <memory>

using namespace orve;

namespace {

void nova_unidade(Dataset& ds, const QString& cnpj, const QString& nome, const QString& municipio = QString())
{
    ds.Insert();
    ds.FieldByName(u"cad_cd_cnpj").setAsString(cnpj);
    ds.FieldByName(u"cad_dc_unidade").setAsString(nome);
    ds.FieldByName(u"cad_cd_municipio").setAsString(municipio);
    ds.Post();
}

} // namespace

class TesteControles : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<QWidget> janela_;

    Dataset& cadastro() { return *banco_->dm->qry_cadastro; }
    Dataset& movimento() { return *banco_->dm->tab_movimento_atual; }

    template <class T>
    T* novo(Dataset& ds, const QString& campo)
    {
        auto* c = new T(janela_.get());
        c->vincula(&ds, campo);
        return c;
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>();
        janela_ = std::make_unique<QWidget>();
        cadastro().Open();
        nova_unidade(cadastro(), QStringLiteral("40718265000144"), QStringLiteral("ESCOLA UM"));
        nova_unidade(cadastro(), QStringLiteral("4071826500030"), QStringLiteral("ESCOLA DOIS"));
        cadastro().Close(); // reopened in the order of the file
        cadastro().Open();
    }

    void cleanup()
    {
        janela_.reset();
        banco_.reset();
    }

    // Browse state shows and refuses input; edit state takes it; the dataset's moves, posts,
    // cancels and close show in the control.
    void edit_segue_o_estado_do_dataset()
    {
        auto* edit = novo<EditVinculado>(cadastro(), QStringLiteral("CAD_DC_UNIDADE"));
        auto* leitura = novo<EditSomenteLeitura>(cadastro(), QStringLiteral("cad_dc_unidade"));
        QCOMPARE(edit->texto(), QStringLiteral("ESCOLA UM"));
        QVERIFY(edit->isReadOnly());
        QTest::keyClicks(edit, QStringLiteral("X"));
        QCOMPARE(edit->texto(), QStringLiteral("ESCOLA UM"));

        cadastro().Edit();
        QVERIFY(!edit->isReadOnly());
        QVERIFY(leitura->isReadOnly());
        edit->setCursorPosition(edit->text().size());
        QTest::keyClicks(edit, QStringLiteral(" B"));
        // An alpha field takes the text at once: a Post with the focus still here keeps it.
        QCOMPARE(cadastro().FieldByName(u"cad_dc_unidade").AsString(), QStringLiteral("ESCOLA UM B"));
        QCOMPARE(leitura->texto(), QStringLiteral("ESCOLA UM B"));
        cadastro().Post();
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->texto(), QStringLiteral("ESCOLA UM B"));

        cadastro().Next();
        QCOMPARE(edit->texto(), QStringLiteral("ESCOLA DOIS"));
        cadastro().Edit();
        QTest::keyClicks(edit, QStringLiteral("Z"));
        cadastro().Cancel();
        QCOMPARE(edit->texto(), QStringLiteral("ESCOLA DOIS"));
        cadastro().Close();
        QCOMPARE(edit->texto(), QString());
        QVERIFY(edit->isReadOnly());
    }

    void largura_do_campo_limita_a_entrada()
    {
        auto* uf = novo<EditVinculado>(cadastro(), QStringLiteral("cad_sg_uf"));
        QCOMPARE(uf->maxLength(), 4);
        cadastro().Insert();
        QTest::keyClicks(uf, QStringLiteral("ABCDEF"));
        QCOMPARE(uf->texto(), QStringLiteral("ABCD"));
        QCOMPARE(cadastro().FieldByName(u"cad_sg_uf").AsString(), QStringLiteral("ABCD"));
    }

    // The stored CNPJ shown through the field's mask and read back from the control.
    void mascara_do_cnpj_data()
    {
        QTest::addColumn<QString>("valor");
        QTest::addColumn<QString>("exibido");
        QTest::newRow("completo") << QStringLiteral("40718265000144") << QStringLiteral("40.718.265/0001-44");
        QTest::newRow("faltando o fim") << QStringLiteral("4071826500030") << QStringLiteral("40.718.265/0003-0_");
        QTest::newRow("lacuna no meio") << QStringLiteral("4071826 000144") << QStringLiteral("40.718.26_/0001-44");
        QTest::newRow("vazio") << QString() << QStringLiteral("__.___.___/____-__");
    }

    void mascara_do_cnpj()
    {
        QFETCH(QString, valor);
        QFETCH(QString, exibido);
        cadastro().FieldByName(u"CAD_CD_CNPJ").setEditMask(QStringLiteral("99.999.999/9999-99;0;_"));
        auto* cnpj = novo<EditVinculado>(cadastro(), QStringLiteral("cad_cd_cnpj"));
        cadastro().Edit();
        cadastro().FieldByName(u"cad_cd_cnpj").setAsString(valor);
        QCOMPARE(cnpj->texto(), exibido);
        QCOMPARE(cnpj->texto_mascara(), valor);
    }

    // Typing into the masked field writes the digits without the literals.
    void digitar_no_cnpj_com_mascara()
    {
        auto* cnpj = novo<EditVinculado>(cadastro(), QStringLiteral("cad_cd_cnpj"));
        QVERIFY(!cnpj->tem_mascara());
        // The window puts the mask on the field after the control was bound.
        cadastro().FieldByName(u"CAD_CD_CNPJ").setEditMask(QStringLiteral("99.999.999/9999-99;0;_"));
        cadastro().Edit();
        QCOMPARE(cnpj->texto(), QStringLiteral("40.718.265/0001-44"));
        cnpj->selectAll();
        QTest::keyClick(cnpj, Qt::Key_Delete);
        cnpj->home(false);
        QTest::keyClicks(cnpj, QStringLiteral("40718265000306"));
        QCOMPARE(cnpj->texto(), QStringLiteral("40.718.265/0003-06"));
        QCOMPARE(cadastro().FieldByName(u"cad_cd_cnpj").AsString(), QStringLiteral("40718265000306"));
        cadastro().Post();
        QCOMPARE(cnpj->texto_mascara(), QStringLiteral("40718265000306"));
    }

    // The typed mask of the confirmation window's entry, on a plain masked edit.
    void edit_mascara_digitado_data()
    {
        QTest::addColumn<QString>("digitado");
        QTest::addColumn<QString>("texto");
        QTest::newRow("completo") << QStringLiteral("40718265000144") << QStringLiteral("40718265000144");
        QTest::newRow("três dígitos") << QStringLiteral("407") << QStringLiteral("407") + QString(11, QLatin1Char(' '));
        QTest::newRow("vazio") << QString() << QString();
        QTest::newRow("letras não entram") << QStringLiteral("4a0b7") << QStringLiteral("407") + QString(11, QLatin1Char(' '));
    }

    void edit_mascara_digitado()
    {
        QFETCH(QString, digitado);
        QFETCH(QString, texto);
        EditMascara edit(QStringLiteral("!99.999.999/9999-99;0;_"), nullptr);
        QCOMPARE(edit.maxLength(), 18);
        edit.home(false);
        QTest::keyClicks(&edit, digitado);
        QCOMPARE(edit.texto_mascara(), texto);
        edit.limpa();
        QCOMPARE(edit.texto_mascara(), QString());
        QCOMPARE(edit.texto(), QStringLiteral("__.___.___/____-__"));
    }

    // Entering a masked edit by the program or the keyboard selects it all: typing starts
    // at the first position, wherever the cursor was left.
    void entrar_no_edit_seleciona_tudo()
    {
        auto* antes = new QLineEdit(janela_.get());
        auto* edit = new EditMascara(QStringLiteral("!99.999.999/9999-99;0;_"), janela_.get());
        edit->move(0, 40);
        edit->define_texto_mascara(QStringLiteral("11111111111111"));
        janela_->show();
        QVERIFY(QTest::qWaitForWindowActive(janela_.get()));
        antes->setFocus();
        edit->setFocus();
        QTest::keyClicks(edit, QStringLiteral("407"));
        QCOMPARE(edit->texto_mascara(), QStringLiteral("407") + QString(11, QLatin1Char(' ')));
    }

    // A click past what was typed puts the cursor after the typed part: no untyped gap is
    // left in front of what the user types next. A click inside the typed part stays there.
    void clique_apos_o_digitado()
    {
        auto* edit = new EditMascara(QStringLiteral("99.999.999/9999-99;0;_"), janela_.get());
        edit->resize(200, 22);
        janela_->show();
        QVERIFY(QTest::qWaitForWindowActive(janela_.get()));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 5, edit->height() / 2));
        QTest::keyClicks(edit, QStringLiteral("4071"));
        QCOMPARE(edit->texto_mascara(), QStringLiteral("4071"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 5, edit->height() / 2));
        QTest::keyClicks(edit, QStringLiteral("82"));
        QCOMPARE(edit->texto_mascara(), QStringLiteral("407182"));
        QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(3, edit->height() / 2));
        QCOMPARE(edit->cursorPosition(), 0);
    }

    // Dates are typed day/month/year and written on leaving the control (or when the window
    // asks for it before a Post); a text that is no date raises and stays for correction.
    void data_digitada()
    {
        movimento().FieldByName(u"mov_dt_notaf").setEditMask(QStringLiteral("!99/99/9999;1;_"));
        auto* data = novo<EditVinculado>(movimento(), QStringLiteral("mov_dt_notaf"));
        auto* outro = novo<EditVinculado>(movimento(), QStringLiteral("mov_nr_nf"));
        outro->move(0, 40);
        janela_->show();
        QVERIFY(QTest::qWaitForWindowActive(janela_.get()));
        movimento().Insert();

        data->setFocus();
        data->home(false);
        QTest::keyClicks(data, QStringLiteral("05032024"));
        QVERIFY(data->modificado());
        QVERIFY(movimento().FieldByName(u"mov_dt_notaf").IsNull());
        // Another control writing its own field leaves the typed date alone.
        movimento().FieldByName(u"mov_nr_nf").setAsString(QStringLiteral("123"));
        QCOMPARE(data->texto(), QStringLiteral("05/03/2024"));
        outro->setFocus();
        QCOMPARE(movimento().FieldByName(u"mov_dt_notaf").AsString(), QStringLiteral("05/03/2024"));
        QVERIFY(!data->modificado());

        data->selectAll();
        QTest::keyClick(data, Qt::Key_Delete);
        data->home(false);
        QTest::keyClicks(data, QStringLiteral("31022024"));
        QVERIFY_THROWS_EXCEPTION(ErroData, data->grava());
        try {
            data->grava();
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'31/02/2024' não é uma data válida"));
        }
        QVERIFY(data->modificado());
        QCOMPARE(data->texto(), QStringLiteral("31/02/2024"));
        QCOMPARE(movimento().FieldByName(u"mov_dt_notaf").AsString(), QStringLiteral("05/03/2024"));

        // Corrected, and written by the window just before it posts.
        data->selectAll();
        QTest::keyClick(data, Qt::Key_Delete);
        data->home(false);
        QTest::keyClicks(data, QStringLiteral("28022024"));
        grava_controles(movimento());
        movimento().Post();
        QCOMPARE(movimento().FieldByName(u"mov_dt_notaf").AsString(), QStringLiteral("28/02/2024"));
    }

    // The write before a Post reaches the edits bound to that dataset, also one first bound
    // elsewhere, and no edit of another dataset over the same table nor of a window gone.
    void grava_controles_so_do_dataset()
    {
        Dataset& outro = *banco_->dm->tab_movimento_nao_env;
        if (!outro.Active())
            outro.Open();
        const QString mascara = QStringLiteral("!99/99/9999;1;_");
        movimento().FieldByName(u"mov_dt_notaf").setEditMask(mascara);
        movimento().FieldByName(u"mov_dt_processo").setEditMask(mascara);
        outro.FieldByName(u"mov_dt_notaf").setEditMask(mascara);

        auto* data = novo<EditVinculado>(outro, QStringLiteral("mov_dt_notaf"));
        data->vincula(&movimento(), QStringLiteral("mov_dt_notaf"));
        auto* alheia = novo<EditVinculado>(outro, QStringLiteral("mov_dt_notaf"));
        auto janela_fechada = std::make_unique<QWidget>();
        auto* fechada = new EditVinculado(&movimento(), QStringLiteral("mov_dt_processo"), janela_fechada.get());
        movimento().Insert();
        outro.Insert();
        const auto digita = [](EditVinculado* edit, const QString& teclas) {
            edit->home(false);
            QTest::keyClicks(edit, teclas);
            QVERIFY(edit->modificado());
        };
        digita(data, QStringLiteral("05032024"));
        digita(alheia, QStringLiteral("06032024"));
        digita(fechada, QStringLiteral("07032024"));
        janela_fechada.reset();

        grava_controles(movimento());
        QCOMPARE(movimento().FieldByName(u"mov_dt_notaf").AsString(), QStringLiteral("05/03/2024"));
        QVERIFY(!data->modificado());
        QVERIFY(movimento().FieldByName(u"mov_dt_processo").IsNull());
        QVERIFY(outro.FieldByName(u"mov_dt_notaf").IsNull());
        QVERIFY(alheia->modificado());

        data->selectAll();
        QTest::keyClick(data, Qt::Key_Delete);
        digita(data, QStringLiteral("09032024"));
        grava_controles(outro);
        QCOMPARE(outro.FieldByName(u"mov_dt_notaf").AsString(), QStringLiteral("06/03/2024"));
        QCOMPARE(movimento().FieldByName(u"mov_dt_notaf").AsString(), QStringLiteral("05/03/2024"));
        QVERIFY(data->modificado());
        outro.Cancel();
        movimento().Cancel();
    }

    void valor_em_moeda_fora_da_edicao()
    {
        auto* valor = novo<EditVinculado>(movimento(), QStringLiteral("mov_vl_valor"));
        movimento().Insert();
        movimento().FieldByName(u"mov_vl_valor").setAsVariant(1234.5);
        movimento().Post();
        QVERIFY2(valor->texto().startsWith(QStringLiteral("R$")) && valor->texto().endsWith(QStringLiteral("1.234,50")),
                 qPrintable(valor->texto()));
    }

    // The lookup combo: the list text of the bound key, empty when no row has it; a choice
    // writes the key, and only in edit or insert state.
    void combo_de_pesquisa()
    {
        Dataset& municipios = *banco_->dm->qry_municipios;
        QVERIFY(municipios.RecordCount() > 2);
        municipios.First();
        municipios.Next();
        const QString codigo = municipios.FieldByName(u"AR_CODNOVO").AsString();
        const QString nome = municipios.FieldByName(u"AR_DESCR").AsString();
        municipios.Next();
        const QString codigo3 = municipios.FieldByName(u"AR_CODNOVO").AsString();
        const QString nome3 = municipios.FieldByName(u"AR_DESCR").AsString();
        const int posicao = municipios.RecNo();

        cadastro().Edit();
        cadastro().FieldByName(u"cad_cd_municipio").setAsString(codigo);
        cadastro().Post();

        auto* combo = new ComboPesquisa(janela_.get());
        combo->vincula(&cadastro(), QStringLiteral("cad_cd_municipio"));
        combo->define_lista(&municipios, QStringLiteral("AR_CODNOVO"), QStringLiteral("AR_DESCR"));
        QCOMPARE(combo->count(), municipios.RecordCount());
        QCOMPARE(municipios.RecNo(), posicao); // reading the list leaves its cursor
        QCOMPARE(combo->texto(), nome);
        QCOMPARE(combo->chave(), codigo);

        // Browse state: the keyboard changes nothing.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->texto(), nome);
        QCOMPARE(cadastro().FieldByName(u"cad_cd_municipio").AsString(), codigo);

        cadastro().Edit();
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->texto(), nome3);
        QCOMPARE(cadastro().FieldByName(u"cad_cd_municipio").AsString(), codigo3);

        cadastro().FieldByName(u"cad_cd_municipio").setAsString(QStringLiteral("0000000"));
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->texto(), QString());
        cadastro().Cancel();
        QCOMPARE(combo->texto(), nome);
        cadastro().Next(); // a unit without a municipality
        QCOMPARE(combo->texto(), QString());
    }

    void caixa_de_marcar()
    {
        auto* caixa = new CaixaVinculada(QStringLiteral("Retificadora"), &movimento(), QStringLiteral("mov_tp_retificadora"),
                                         janela_.get());
        movimento().Insert();
        QVERIFY(!caixa->isChecked());
        caixa->click();
        QCOMPARE(movimento().FieldByName(u"mov_tp_retificadora").AsString(), QStringLiteral("S"));
        caixa->click();
        QCOMPARE(movimento().FieldByName(u"mov_tp_retificadora").AsString(), QStringLiteral("N"));
        caixa->click();
        movimento().Post();
        QVERIFY(caixa->isChecked());
        caixa->click(); // browse: no change
        QVERIFY(caixa->isChecked());
        QCOMPARE(movimento().FieldByName(u"mov_tp_retificadora").AsString(), QStringLiteral("S"));
    }
};

QTEST_MAIN(TesteControles)
#include "tst_controles.moc"
