// "Importar Tabelas Paradox..." in the frame, offscreen: the folder chosen through the
// scripted dialogs, the review window, the import, the commands given back as they were.
#include "aplicacao_orve.h"
#include "apoio_testes.h"
#include "dialogos_roteirizados.h"
#include "estrutura_tabelas.h"
#include "frame_teste.h"
#include "tabelas_unidade.h"
#include "un_frm_importa_tabelas.h"
#include "un_frm_menu.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

using namespace orve;
using namespace orve::teste;

namespace {

// Takes UTF-16 literals so accented text such as "Educação" reaches the comparisons intact; it
// reads up to the terminating null.
QString s(const char16_t* t) { return QString::fromUtf16(t); }
const QString titulo = QStringLiteral("Importar Tabelas Paradox");

// Counts the stored notes straight from the database connection, past the frame and the import
// window, so the tests check what was written and not what is shown.
qint64 notas()
{
    QSqlQuery q(QSqlDatabase::database(QString::fromLatin1(nome_banco)));
    q.exec(QStringLiteral("SELECT count(*) FROM movimento"));
    q.next();
    return q.value(0).toLongLong();
}

} // namespace

// Qt Test runs init and cleanup around each test, so each starts with its own database, dialog
// script and empty folder. Only revisa_e_importa fills the folder; pasta_recusada needs it empty.
class TesteImportaTabelas : public QObject {
    Q_OBJECT

    std::unique_ptr<BancoTemporario> banco_;
    // Has to outlive the frame and the application's pointer to it, hence its late release in
    // cleanup.
    std::unique_ptr<DialogosRoteirizados> dialogos_;
    std::unique_ptr<PastaTemporaria> tabelas_;

    // Writes one unit, its three notes and one reference month. The CNPJ and "022005" repeat
    // across the tables, and the review lines and totals expected by revisa_e_importa come from
    // these values.
    void grava_tabelas()
    {
        // The rows differ only in the amount (0, 1.5 and 3) and in the number text ("0", "1" and
        // "2"). The values follow the field order of estrutura_movimento.
        std::vector<QVariantList> linhas;
        for (int i = 0; i < 3; ++i)
            linhas.push_back({1, QStringLiteral("40718265000144"), QStringLiteral("P"), QDate(2005, 1, 3), QDate(2005, 1, 2),
                              1.5 * i, QStringLiteral("11222333000181"), QStringLiteral("271234567"), QStringLiteral("022005"),
                              QStringLiteral("N"), QStringLiteral("N"), QString::number(i), QString()});
        grava_tabela(tabelas_->arquivo(QStringLiteral("movimento.DB")), campos_de(estrutura_movimento()), linhas, {5, 850, false});
        grava_tabela(tabelas_->arquivo(QStringLiteral("cadastro.DB")), campos_de(estrutura_cadastro()),
                     {{s(u"Secretaria de Educação"), QStringLiteral("Rua A"), QStringLiteral("Centro"), QStringLiteral("49000000"),
                       QStringLiteral("SE"), s(u"José"), QStringLiteral("79"), QString(), QString(), QString(),
                       QStringLiteral("2800308"), QStringLiteral("40718265000144"), QStringLiteral("N"), 1}},
                     {5, 850, false});
        grava_tabela(tabelas_->arquivo(QStringLiteral("referencias.DB")), campos_de(estrutura_referencias()),
                     {{1, QString(), QStringLiteral("022005")}}, {5, 850, false});
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<BancoTemporario>(false);
        dialogos_ = std::make_unique<DialogosRoteirizados>();
        tabelas_ = std::make_unique<PastaTemporaria>();
        // The frame works over the database and the dialogs, so both exist before it opens.
        abre_frame(*banco_, *dialogos_);
    }

    void cleanup()
    {
        // The frame goes first, while the database and dialogs it uses are still alive.
        delete frm_menu.data();
        // No event loop runs between tests, so windows waiting for deleteLater are freed here by
        // hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        banco_.reset();
        static_cast<AplicacaoOrve*>(QCoreApplication::instance())->define_dialogos(nullptr);
        // An expected question or message that never came up fails the test here. QCOMPARE returns
        // on failure, so the frame, the database and the application's pointer are dealt with
        // before it.
        QCOMPARE(dialogos_->pendentes(), 0);
        dialogos_.reset();
    }

    // A table of the folder picked: the review of the folder, nothing stored; "Importar" brings
    // the rows in; closing gives the commands back as they were (off: no unit started).
    void revisa_e_importa()
    {
        grava_tabelas();
        QVERIFY(!frm_menu->mn_dadosunidade->isEnabled());
        // The answer is a file inside the folder, yet the window must show the folder itself. It
        // is scripted before the trigger because the dialog comes up during that call.
        dialogos_->responde_arquivos(titulo, {tabelas_->arquivo(QStringLiteral("cadastro.DB"))});
        frm_menu->mn_importatabelas->trigger();
        Tfrm_importa_tabelas* j = frm_importa_tabelas;
        QVERIFY(j);
        QStringList linhas;
        // Gathers the whole review so that a failed check can print all of it.
        for (int i = 0; i < j->lst_revisao->count(); ++i)
            linhas << j->lst_revisao->item(i)->text();
        QVERIFY2(linhas.contains(s(u"Unidade nova: 40718265000144 - Secretaria de Educação")), qPrintable(linhas.join(u'\n')));
        QVERIFY2(linhas.contains(s(u"Notas de 02/2005, não enviadas: 3")), qPrintable(linhas.join(u'\n')));
        QVERIFY(j->lbl_pasta->text().contains(QDir::toNativeSeparators(tabelas_->caminho())));
        QCOMPARE(notas(), 0);
        // Enter pressed elsewhere in the window must not start the import.
        QVERIFY(!j->btb_importar->autoDefault() && !j->btb_importar->isDefault());

        dialogos_->espera_mensagem(s(u"Importação concluída: 1 unidade(s) e 3 nota(s) importadas."));
        QTest::mouseClick(j->btb_importar, Qt::LeftButton);
        QCOMPARE(notas(), 3);
        QVERIFY(j->importada());
        // A second click can't bring the same rows in again.
        QVERIFY(!j->btb_importar->isEnabled());
        QCOMPARE(j->lbl_revisao->text(), s(u"&Revisão do que foi importado:"));
        // The open month matches the single row of referencias.DB.
        QCOMPARE(frm_menu->dados().resumo_mes().mes_aberto, QStringLiteral("022005"));

        QTest::mouseClick(j->btb_sair, Qt::LeftButton);
        // Closing only schedules the deletion; without this the pointer checked next could still
        // be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frm_importa_tabelas);
        QVERIFY(!frm_menu->mn_dadosunidade->isEnabled());
    }

    // A folder that can't come in: one message naming what is missing, no window, nothing stored.
    void pasta_recusada()
    {
        // Here the answer is the folder's own path, and grava_tabelas was not called, so
        // cadastro.DB is missing.
        dialogos_->responde_arquivos(titulo, {tabelas_->caminho()});
        dialogos_->espera_mensagem(QStringLiteral("A pasta \"%1\" não tem a tabela cadastro.DB.")
                                       .arg(QDir::toNativeSeparators(tabelas_->caminho())));
        frm_menu->mn_importatabelas->trigger();
        QVERIFY(!frm_importa_tabelas);
        QCOMPARE(notas(), 0);
    }

    // Giving up on the folder does nothing.
    void desistencia()
    {
        // An empty list stands for a cancelled dialog.
        dialogos_->responde_arquivos(titulo, {});
        frm_menu->mn_importatabelas->trigger();
        QVERIFY(!frm_importa_tabelas);
    }
};

int main(int argc, char** argv)
{
    // cleanup casts the application instance to this type, so a plain QApplication would not do.
    AplicacaoOrve app(argc, argv);
    TesteImportaTabelas teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "tst_importa_tabelas.moc"
