// The user's manual shipped in the program: every link of its pages leads somewhere, its
// contents page leads to every section, it covers every window, every command of the menus and
// every message that sends the user to it, it quotes the questions as the program asks them,
// and F1 opens it at the section of the window the user is in.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "fechamento.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"
#include "un_manual.h"
#include "un_sobre.h"
#include "un_splash.h"

#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

using namespace orve;

namespace {

QString le(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The manual's pages, by file name, as shipped.
QMap<QString, QString> paginas()
{
    QMap<QString, QString> p;
    QDirIterator it(pasta_manual, {QStringLiteral("*.html")}, QDir::Files);
    while (it.hasNext()) {
        it.next();
        p.insert(it.fileName(), le(it.filePath()));
    }
    return p;
}

QStringList capturas(const QString& texto, const QString& padrao)
{
    QStringList r;
    QRegularExpressionMatchIterator it = QRegularExpression(padrao).globalMatch(texto);
    while (it.hasNext())
        r << it.next().captured(1);
    return r;
}

// A C++ string literal that holds `trecho` (its text between the quotes).
QString literal_com(const QString& trecho)
{
    const QString caractere = QStringLiteral("(?:[^\"\\\\\\n]|\\\\.)*");
    return QStringLiteral("\"(") + caractere + QRegularExpression::escape(trecho) + caractere + QStringLiteral(")\"");
}

QStringList ancoras(const QString& html) { return capturas(html, QStringLiteral("<a\\s+name=\"([^\"]+)\"")); }
QStringList links(const QString& html) { return capturas(html, QStringLiteral("href=\"([^\"]*)\"")); }

// Why `alvo`, linked from page `de`, does not resolve; empty when it does.
QString link_morto(const QMap<QString, QString>& p, const QString& de, const QString& alvo)
{
    if (alvo.isEmpty() || alvo.contains(QLatin1Char(':')))
        return QStringLiteral("%1: link \"%2\" fora do manual").arg(de, alvo);
    const QString pagina = alvo.section(QLatin1Char('#'), 0, 0).isEmpty() ? de : alvo.section(QLatin1Char('#'), 0, 0);
    const QString ancora = alvo.section(QLatin1Char('#'), 1);
    if (!p.contains(pagina))
        return QStringLiteral("%1: a página \"%2\" não existe").arg(de, pagina);
    if (!ancora.isEmpty() && !ancoras(p[pagina]).contains(ancora))
        return QStringLiteral("%1: \"%2\" não tem a âncora \"%3\"").arg(de, pagina, ancora);
    return {};
}

// All of the manual as the reader sees it (markup gone, entities read).
QString texto_do_manual()
{
    QString t;
    for (const QString& html : paginas()) {
        QTextDocument d;
        d.setHtml(html);
        t += d.toPlainText() + QLatin1Char('\n');
    }
    return t;
}

// The program's sources (the updater apart, which has no manual of its own).
QStringList fontes()
{
    QStringList r;
    QDirIterator it(QStringLiteral(ORVE_FONTES), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (!f.contains(QStringLiteral("/setup/")))
            r << f;
    }
    return r;
}

} // namespace

class TesteManual : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;

    static AplicacaoOrve& app() { return *static_cast<AplicacaoOrve*>(QCoreApplication::instance()); }

    static void ativa(QWidget* janela)
    {
        QTest::qWait(50);
        janela->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(janela));
    }

    // F1 in `janela` opens the manual at `pagina`.
    static void f1_em(QWidget* janela, const QString& pagina)
    {
        ativa(janela);
        QTest::keyClick(janela, Qt::Key_F1);
        QVERIFY(frm_manual);
        QVERIFY(frm_manual->isVisible());
        const QUrl fonte = frm_manual->navegador->source();
        QCOMPARE(fonte.fileName() + (fonte.hasFragment() ? QLatin1Char('#') + fonte.fragment() : QString()), pagina);
    }

private slots:
    void initTestCase()
    {
        delete new Tfrm_manual(nullptr); // registers the pages
        QVERIFY(paginas().contains(pagina_inicial_manual));
    }

    void cleanup()
    {
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        banco_.reset();
        app().define_dialogos(nullptr);
        dialogos_.reset();
    }

    // Every href of every page names a page of the manual and an anchor that page has; the
    // sections the program opens with F1 too; and every page is reached from the first one.
    void sem_links_mortos()
    {
        const QMap<QString, QString> p = paginas();
        QStringList mortos;
        for (auto it = p.cbegin(); it != p.cend(); ++it)
            for (const QString& alvo : links(it.value()))
                if (const QString m = link_morto(p, it.key(), alvo); !m.isEmpty())
                    mortos << m;
        for (const QString& janela : janelas_no_manual())
            if (const QString m = link_morto(p, pagina_inicial_manual, pagina_do_manual(janela)); !m.isEmpty())
                mortos << janela + QStringLiteral(" -> ") + m;
        QVERIFY2(mortos.isEmpty(), qPrintable(mortos.join(QLatin1Char('\n'))));

        QStringList alcancadas{pagina_inicial_manual};
        for (qsizetype i = 0; i < alcancadas.size(); ++i)
            for (const QString& alvo : links(p[alcancadas[i]])) {
                const QString pagina = alvo.section(QLatin1Char('#'), 0, 0);
                if (!pagina.isEmpty() && !alcancadas.contains(pagina))
                    alcancadas << pagina;
            }
        alcancadas.sort();
        QCOMPARE(alcancadas, p.keys());
    }

    // The link checker itself tells a dead link from a live one.
    void verificador_de_links_data()
    {
        QTest::addColumn<QString>("alvo");
        QTest::addColumn<bool>("morto");
        QTest::newRow("pagina") << "janelas.html" << false;
        QTest::newRow("ancora") << "janelas.html#frm_login" << false;
        QTest::newRow("ancora na propria pagina") << "#formatar" << false;
        QTest::newRow("pagina ausente") << "ajuda.html" << true;
        QTest::newRow("ancora ausente") << "janelas.html#frm_ajuda" << true;
        QTest::newRow("fora do manual") << "https://example.org/" << true;
        QTest::newRow("vazio") << "" << true;
    }

    void verificador_de_links()
    {
        QFETCH(QString, alvo);
        QFETCH(bool, morto);
        QCOMPARE(!link_morto(paginas(), QStringLiteral("fechamento.html"), alvo).isEmpty(), morto);
    }

    // The contents page leads to every section of every page (each heading's anchor).
    void conteudo_leva_a_cada_secao()
    {
        const QMap<QString, QString> p = paginas();
        const QStringList do_conteudo = links(p.value(pagina_inicial_manual));
        QStringList faltam;
        for (auto it = p.cbegin(); it != p.cend(); ++it)
            for (const QString& ancora : capturas(it.value(), QStringLiteral("<h[1-6][^>]*>\\s*<a\\s+name=\"([^\"]+)\"")))
                if (!do_conteudo.contains(it.key() + QLatin1Char('#') + ancora))
                    faltam << it.key() + QLatin1Char('#') + ancora;
        QVERIFY2(faltam.isEmpty(), qPrintable(QStringLiteral("fora do conteúdo: ") + faltam.join(QStringLiteral(", "))));
    }

    // Each command of the main window's menus is named in the manual, as the menu shows it,
    // and so is each command's key.
    void comandos_dos_menus()
    {
        banco_ = std::make_unique<teste::BancoTemporario>();
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        app().define_dialogos(dialogos_.get());
        new Tfrm_menu(*dialogos_, banco_->pasta.caminho(), Tempos::sem_espera());
        delete frm_splash.data();
        const QString manual = texto_do_manual();
        QStringList comandos;
        for (const QMenu* menu : frm_menu->menuBar()->findChildren<QMenu*>()) {
            comandos << menu->title();
            for (const QAction* a : menu->actions())
                if (!a->isSeparator()) {
                    comandos << a->text();
                    // Its key, as the menu shows it beside the command.
                    if (!a->shortcut().isEmpty())
                        comandos << a->shortcut().toString(QKeySequence::NativeText);
                }
        }
        QVERIFY(comandos.size() >= 12);
        QStringList faltam;
        for (QString c : comandos)
            if (!manual.contains(c.remove(QLatin1Char('&'))))
                faltam << c;
        QVERIFY2(faltam.isEmpty(), qPrintable(QStringLiteral("o manual não fala de: ") + faltam.join(QStringLiteral(", "))));
    }

    // "Gerar Novamente" closes the open month: the manual says so, with the question the
    // program asks first, in its words (MM/AAAA and N standing for the month and the count).
    void pergunta_da_regeneracao()
    {
        const QString pergunta = pergunta_fechar_mes_aberto(QStringLiteral("MMAAAA"), 7).replace(QLatin1Char('7'), QLatin1Char('N'));
        QCOMPARE(pergunta, QString::fromUtf16(u"O mês aberto MM/AAAA tem N notas não enviadas e será fechado. Deseja continuar?"));
        QVERIFY2(texto_do_manual().simplified().contains(pergunta), qPrintable(pergunta));
    }

    void primeiros_passos_data()
    {
        QTest::addColumn<QString>("texto");
        QTextDocument d;
        d.setHtml(paginas().value(QStringLiteral("primeiros_passos.html")));
        QTest::newRow("manual") << d.toPlainText();
        const QString readme = le(QStringLiteral(ORVE_FONTES "/../README.md"));
        QTest::newRow("README") << readme.mid(readme.indexOf(QStringLiteral("## Primeiros passos")));
    }

    // The first registration, in the manual and in the README, names the buttons in the order
    // they are pressed; "Nova Unidade" among them, since until it is pressed the unit window
    // takes no typing.
    void primeiros_passos()
    {
        QFETCH(QString, texto);
        QVERIFY(texto.contains(QStringLiteral("Primeiros passos")) || texto.contains(QStringLiteral("Cadastre a unidade")));
        qsizetype depois = 0;
        for (const QString& botao : {QStringLiteral("Cadastrar Nova U. Gestora"), QStringLiteral("Nova Unidade"),
                                     QString::fromUtf16(u"Gravar Alterações"), QStringLiteral("Sair"),
                                     QStringLiteral("Confirmar"), QStringLiteral("Iniciar")}) {
            const qsizetype onde = texto.indexOf(botao, depois);
            QVERIFY2(onde >= 0, qPrintable(QStringLiteral("\"%1\" ausente ou fora de ordem").arg(botao)));
            depois = onde + botao.size();
        }
    }

    // Each message of the program that says "Consulte o Manual do Usuario" is quoted in the
    // manual, so the user finds it by its words.
    void mensagens_que_mandam_ao_manual()
    {
        const QString manual = texto_do_manual();
        QStringList mensagens;
        for (const QString& f : fontes())
            for (const QString& literal : capturas(le(f), literal_com(QStringLiteral("Consulte o Manual do Usu"))))
                mensagens << literal;
        QVERIFY2(!mensagens.isEmpty(), "the sources under " ORVE_FONTES " were not read");
        for (const QString& m : mensagens)
            QVERIFY2(manual.contains(m), qPrintable(QStringLiteral("o manual não fala de \"%1\"").arg(m)));
    }

    // Each window of the program (its caption, as set in its class) has its section.
    void janelas_do_programa()
    {
        const QString manual = texto_do_manual();
        QStringList titulos;
        for (const QString& f : fontes())
            titulos << capturas(le(f), QStringLiteral("\\n\\s*setWindowTitle\\(QStringLiteral\\(\"([^\"]+)\"\\)\\)"));
        QVERIFY(titulos.size() >= 8);
        for (const QString& t : titulos)
            QVERIFY2(manual.contains(t), qPrintable(QStringLiteral("o manual não fala da janela \"%1\"").arg(t)));
    }

    // "&Sobre" is a menu: its first item the about window (Alt+S, Enter), then the manual.
    // F1 opens the manual from the main window and from a window of its own, at that window's
    // section; one manual window however often it is asked for.
    void f1_e_menu_sobre()
    {
        banco_ = std::make_unique<teste::BancoTemporario>();
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        app().define_dialogos(dialogos_.get());
        new Tfrm_menu(*dialogos_, banco_->pasta.caminho(), Tempos::sem_espera());
        delete frm_splash.data();
        frm_menu->define_dados(*banco_->dm);
        frm_menu->show();

        QCOMPARE(frm_menu->mn_menusobre->title(), QStringLiteral("&Sobre"));
        QCOMPARE(frm_menu->mn_menusobre->actions(), (QList<QAction*>{frm_menu->mn_sobre, frm_menu->mn_manual}));
        QCOMPARE(frm_menu->mn_manual->shortcut(), QKeySequence(Qt::Key_F1));
        frm_menu->mn_sobre->trigger();
        QVERIFY(frm_sobre && frm_sobre->isVisible());
        frm_sobre->close();

        f1_em(frm_menu, QStringLiteral("janelas.html#frm_menu"));
        QPointer<Tfrm_manual> manual = frm_manual;

        frm_menu->abre_login();
        f1_em(frm_login, QStringLiteral("janelas.html#frm_login"));
        QCOMPARE(frm_manual.data(), manual.data());
        QCOMPARE(frm_menu->findChildren<Tfrm_manual*>().size(), 1);

        // F1 in the manual itself leaves it where it is.
        f1_em(manual, QStringLiteral("janelas.html#frm_login"));

        // Every page opens in the window with its text.
        for (const QString& p : paginas().keys()) {
            manual->mostra(p);
            QVERIFY2(!manual->navegador->document()->toPlainText().trimmed().isEmpty(), qPrintable(p));
        }
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteManual teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_manual.moc"
