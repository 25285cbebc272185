// Every window of the unit and note folders as assistive technology reads it, offscreen through
// Qt's accessibility interfaces (what the platform bridge hands a screen reader): each control
// that takes the focus has a name, no two of one window share it, each field is named by its
// label (its buddy) or a name of its own, and windows and panels say what they are.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "frame_teste.h"
#include "locale_orve.h"
#include "sessao.h"
#include "un_dm_dados.h"
#include "un_frm_edicao.h"
#include "un_frm_historico.h"
#include "un_frm_importa_xml.h"
#include "un_frm_login.h"
#include "un_frm_menu.h"
#include "un_frm_notas.h"
#include "un_frm_sele.h"
#include "un_frm_unidadesgestoras.h"
#include "un_mesref.h"
#include "un_mesref_nov.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextEdit>
#include <QtTest>

using namespace orve;
using namespace Qt::Literals::StringLiterals;

namespace {

Tdm_dados& dados() { return frm_menu->dados(); }
Sessao& sessao() { return frm_menu->sessao(); }

const QString unidade = QStringLiteral("40718265000144");

// What a screen reader says for `w`: its name, or for a control that leaves its name to the
// label tied to it (a combo box on Linux names itself by its text), that label's text.
QString nome_lido(QWidget* w)
{
    QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
    if (!i)
        return QString();
    QString nome = i->text(QAccessible::Name).trimmed();
    if (nome.isEmpty()) {
        for (const auto& [outro, relacao] : i->relations(QAccessible::Label))
            if (outro)
                nome = outro->text(QAccessible::Name).trimmed();
    }
    return nome;
}

bool campo_de_entrada(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTextEdit*>(w)
        || qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractItemView*>(w);
}

// The widgets of the accessibility tree under `i` (a list or table counts as one: its cells
// are its items, not controls of the window).
void visita(QAccessibleInterface* i, QList<QWidget*>& widgets)
{
    if (!i || !i->isValid())
        return;
    if (auto* w = qobject_cast<QWidget*>(i->object()); w && QAccessible::queryAccessibleInterface(w) == i)
        widgets << w;
    if (i->role() == QAccessible::Table || i->role() == QAccessible::List || i->role() == QAccessible::Tree)
        return;
    for (int k = 0; k < i->childCount(); ++k)
        visita(i->child(k), widgets);
}

// The faults of `janela` as assistive technology meets them, one line each.
QStringList falhas_de_acessibilidade(QWidget* janela)
{
    QStringList falhas;
    QList<QWidget*> visiveis;
    visita(QAccessible::queryAccessibleInterface(janela), visiveis);
    QHash<QWidget*, QLabel*> rotulo_de;
    for (QWidget* w : janela->findChildren<QLabel*>())
        if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            rotulo_de.insert(l->buddy(), l);

    QMultiHash<QString, QWidget*> por_nome;
    for (QWidget* w : visiveis) {
        if (!w->isVisibleTo(janela) && w != janela)
            continue;
        const QString quem = QString::fromLatin1(w->metaObject()->className()) + u' ' + w->objectName();
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
        // A window or a panel read as "filler" says nothing of what it is.
        if (i->role() == QAccessible::Client)
            falhas << quem + u": papel \"filler\""_s;
        if (!i->state().focusable || i->state().invisible)
            continue;
        const QString nome = nome_lido(w);
        if (nome.isEmpty())
            falhas << quem + u": sem nome"_s;
        else
            por_nome.insert(nome + u'\n' + i->text(QAccessible::Description), w);
        if (w != janela && campo_de_entrada(w) && !rotulo_de.contains(w) && w->accessibleName().isEmpty())
            falhas << quem + u": campo sem rótulo ligado nem nome próprio"_s;
    }
    // Each button is reached by Tab or by its Alt key.
    for (QAbstractButton* b : janela->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(janela) && !qobject_cast<QAbstractItemView*>(b->parentWidget()) // a grid's corner
            && !(b->focusPolicy() & Qt::TabFocus) && QKeySequence::mnemonic(b->text()).isEmpty())
            falhas << u"botão \"%1\" fora do alcance do teclado"_s.arg(b->text());
    for (const QString& nome : por_nome.uniqueKeys())
        if (por_nome.count(nome) > 1)
            falhas << u"%1 controles com o nome \"%2\""_s.arg(por_nome.count(nome)).arg(nome.section(u'\n', 0, 0));
    return falhas;
}

} // namespace

class TesteAcessibilidade : public QObject {
    Q_OBJECT

    std::unique_ptr<teste::BancoTemporario> banco_;
    std::unique_ptr<DialogosRoteirizados> dialogos_;

    static void executa(const QString& sql)
    {
        QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
        QVERIFY(q.exec(sql));
    }

    // The window `qual` of the unit and note folders, opened as the program opens it.
    QWidget* abre(const QString& qual)
    {
        Tfrm_menu& m = *frm_menu;
        if (qual == u"confirmação")
            return m.abre_login(), frm_login.data();
        if (qual == u"cadastro") {
            m.mn_dadosunidade->trigger();
            return frm_unidadesgestoras.data();
        }
        if (qual == u"mês de referência")
            return new Tfrm_mesref(&m, m, dados(), sessao());
        executa(QStringLiteral("INSERT INTO REFERENCIAS (cad_cd_cnpj, ref_mesreferencia) VALUES ('', '012001')"));
        if (qual == u"inclusão de notas")
            return abre_inclusao_notas(m, dados(), sessao());
        if (qual == u"correção de notas")
            return new Tfrm_notas_edicao(m, dados(), sessao());
        if (qual == u"alterar mês aberto")
            return abre_alteracao_mes(m, dados(), sessao());
        if (qual == u"mês novo")
            return new Tfrm_mesref_nov(&m, m, dados(), sessao());
        if (qual == u"controle geral")
            return new Tfrm_sele_notas(&m, m, dados(), sessao());
        if (qual == u"histórico")
            return new Tfrm_historico(&m, m);
        if (qual == u"importação") {
            dialogos_->responde_arquivos(std::nullopt, {banco_->pasta.caminho() + u"/nenhuma.xml"_s});
            return abre_importacao_xml(m, dados(), sessao());
        }
        return nullptr;
    }

private slots:
    void initTestCase() { QLocale::setDefault(locale_orve()); }

    void init()
    {
        banco_ = std::make_unique<teste::BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        teste::abre_frame(*banco_, *dialogos_);
        sessao().cnpj_unidade = unidade;
        frm_menu->habilita_menu();
    }

    void cleanup()
    {
        delete frm_menu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        banco_.reset();
        static_cast<AplicacaoOrve*>(QCoreApplication::instance())->define_dialogos(nullptr);
        dialogos_.reset();
    }

    void janela_lida_por_leitor_de_tela_data()
    {
        QTest::addColumn<QString>("janela");
        for (const char* j : {"confirmação", "cadastro", "mês de referência", "inclusão de notas", "correção de notas",
                              "alterar mês aberto", "mês novo", "controle geral", "histórico", "importação"})
            QTest::newRow(j) << QString::fromUtf8(j);
    }

    void janela_lida_por_leitor_de_tela()
    {
        QFETCH(QString, janela);
        QWidget* w = abre(janela);
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        const QStringList falhas = falhas_de_acessibilidade(w);
        QVERIFY2(falhas.isEmpty(), qPrintable(falhas.join(u'\n')));
    }

    void grades_deixadas_por_tab_data() { janela_lida_por_leitor_de_tela_data(); }

    // Every list of a window is one tab stop: Tab and Shift+Tab leave it (nothing traps the
    // focus), the arrows stay inside.
    void grades_deixadas_por_tab()
    {
        QFETCH(QString, janela);
        QWidget* w = abre(janela);
        QVERIFY(w);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        for (QAbstractItemView* grade : w->findChildren<QAbstractItemView*>()) {
            if (!grade->isVisibleTo(w) || qobject_cast<QHeaderView*>(grade))
                continue;
            QVERIFY2(grade->focusPolicy() & Qt::TabFocus, qPrintable(grade->objectName()));
            for (const auto tecla : {Qt::Key_Tab, Qt::Key_Backtab}) {
                grade->setFocus(Qt::TabFocusReason);
                QCOMPARE(QApplication::focusWidget(), grade);
                QTest::keyClick(grade, tecla, tecla == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
                QVERIFY2(QApplication::focusWidget() != grade, qPrintable(grade->objectName()));
            }
        }
    }

    void sair_pelo_teclado_data()
    {
        QTest::addColumn<QString>("janela");
        QTest::addColumn<bool>("escape"); // else Enter on the focused "&Sair"
        for (const char* j : {"controle geral", "histórico"}) {
            QTest::addRow("%s, Esc", j) << QString::fromUtf8(j) << true;
            QTest::addRow("%s, Enter em Sair", j) << QString::fromUtf8(j) << false;
        }
    }

    // A window whose "&Sair" loses nothing is left by Escape from any of its controls, and by
    // Enter on its focused "&Sair".
    void sair_pelo_teclado()
    {
        QFETCH(QString, janela);
        QFETCH(bool, escape);
        QPointer<QWidget> w = abre(janela);
        QVERIFY(w);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QPushButton* sair = nullptr;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == u"&Sair")
                sair = b;
        QVERIFY(sair);
        if (escape) {
            // From an edit where the window has one (an edit keeps some keys for itself).
            for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
                if (e->isVisibleTo(w) && e->isEnabled()) {
                    e->setFocus();
                    break;
                }
            }
            QWidget* foco = QApplication::focusWidget() ? QApplication::focusWidget() : w.data();
            QTest::keyClick(foco, Qt::Key_Escape);
        } else {
            sair->setFocus();
            QTest::keyClick(sair, Qt::Key_Return);
        }
        QTRY_VERIFY(!w || !w->isVisible());
        QVERIFY(dialogos_->mostrados().isEmpty());
    }
};

int main(int argc, char** argv)
{
    AplicacaoOrve app(argc, argv);
    TesteAcessibilidade teste;
    return QTest::qExec(&teste, argc, argv);
}

#include "tst_acessibilidade.moc"
