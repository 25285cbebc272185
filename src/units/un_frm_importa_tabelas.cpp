/*
 * Runs the import of Paradox tables as two passes over one folder, with an MDI window between
 * them. The opening function asks for a folder, has ImportacaoTabelas review it, and builds the
 * window only when that review succeeds. The window shows the review, and its import button runs a
 * second ImportacaoTabelas on the same folder, whose result replaces the review in the same list
 * and summary. The main window's menu is disabled while the window exists and is given back on
 * close, if the opener said commands were enabled.
 */
#include "un_frm_importa_tabelas.h"

#include "aplicacao_orve.h"
#include "dialogos.h"
#include "janela_principal.h"
#include "montagem_janela.h"
#include "textos_janela.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QVBoxLayout>

namespace orve {

// The window deletes itself on close, and QPointer then turns null by itself, so a later call
// starts again from the folder choice instead of reaching a dead window.
QPointer<Tfrm_importa_tabelas> frm_importa_tabelas;

namespace {

const QString titulo = QStringLiteral("Importar Tabelas Paradox");

// Serves both passes: the counts are of what would be imported after a review and of what was
// imported afterwards. With 2 units, 150 notes, 3 rows left out and 1 marked, it starts "2
// unidade(s) nova(s), 150 nota(s) nova(s), 3 linha(s)".
QString resumo(const RevisaoTabelas& r)
{
    return QStringLiteral("%1 unidade(s) nova(s), %2 nota(s) nova(s), %3 linha(s) fora da importação, %4 linha(s) "
                          "vindas como estão.")
        .arg(r.unidades_novas)
        .arg(r.notas_novas)
        .arg(r.deixadas.size())
        .arg(r.marcadas.size());
}

} // namespace

// Returns nullptr when the user picks nothing or the review fails with ErroImportacaoTabelas;
// other exceptions pass to the caller.
Tfrm_importa_tabelas* abre_importacao_tabelas(JanelaPrincipal& principal, Tdm_dados& dm, bool comandos_habilitados)
{
    // With a window already open, no folder is asked for and this call's `comandos_habilitados` is
    // ignored; the factory has nothing to build.
    if (frm_importa_tabelas)
        return principal.abre_janela(frm_importa_tabelas, [] { return static_cast<Tfrm_importa_tabelas*>(nullptr); });
    const QStringList escolhidos = principal.dialogos().arquivos_ou_pasta(
        titulo, QStringLiteral("Tabelas Paradox (*.DB *.db);;Todos os arquivos (*)"), principal.janela());
    if (escolhidos.isEmpty())
        return nullptr;
    // A table picked stands for its folder.
    const QFileInfo escolha(escolhidos.first());
    // Picking /dados/movimento.DB gives /dados, and picking the folder /dados itself gives the
    // same. Only the first item picked counts.
    const QString pasta = escolha.isDir() ? escolha.absoluteFilePath() : escolha.absolutePath();
    RevisaoTabelas revisao;
    try {
        // The review runs before the window is constructed, since the constructor disables the
        // menu: a folder that can't be read ends in a message, with the menu untouched.
        revisao = ImportacaoTabelas(dm, pasta).revisa();
    } catch (const ErroImportacaoTabelas& e) {
        principal.dialogos().mensagem(e.mensagem(), principal.janela());
        return nullptr;
    }
    return principal.abre_janela(frm_importa_tabelas, [&] {
        return new Tfrm_importa_tabelas(principal, dm, pasta, std::move(revisao), comandos_habilitados);
    });
}

Tfrm_importa_tabelas::Tfrm_importa_tabelas(JanelaPrincipal& principal, Tdm_dados& dm, QString pasta, RevisaoTabelas revisao,
                                           bool comandos_habilitados)
    : QMdiSubWindow(nullptr), principal_(principal), dm_(dm), pasta_(std::move(pasta)),
      comandos_habilitados_(comandos_habilitados)
{
    setObjectName(QStringLiteral("frm_importa_tabelas"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(titulo);
    // Paired with closeEvent, which enables the menu again.
    principal_.desabilita_menu();

    auto* conteudo = new PainelJanela;
    conteudo->setFont(fonte_formulario());
    setWidget(conteudo);
    auto* layout = new QVBoxLayout(conteudo);
    lbl_pasta = new QLabel(QStringLiteral("Tabelas da pasta: %1").arg(QDir::toNativeSeparators(pasta_)), conteudo);
    lbl_pasta->setObjectName(QStringLiteral("lbl_pasta"));
    lbl_pasta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lbl_pasta);
    lbl_revisao = new QLabel(QStringLiteral("&Revisão (nada foi gravado ainda):"), conteudo);
    lbl_revisao->setObjectName(QStringLiteral("lbl_revisao"));
    layout->addWidget(lbl_revisao);
    lst_revisao = new QListWidget(conteudo);
    lst_revisao->setObjectName(QStringLiteral("lst_revisao"));
    lst_revisao->setAccessibleName(QStringLiteral("Revisão das tabelas"));
    // The label's Alt shortcut moves the focus to the list, as a label can't take it.
    lbl_revisao->setBuddy(lst_revisao);
    layout->addWidget(lst_revisao, 1);
    lbl_resumo = new QLabel(conteudo);
    lbl_resumo->setObjectName(QStringLiteral("lbl_resumo"));
    layout->addWidget(lbl_resumo);
    auto* botoes = new QHBoxLayout;
    botoes->addStretch(1);
    btb_importar = new QPushButton(QStringLiteral("&Importar"), conteudo);
    btb_importar->setObjectName(QStringLiteral("btb_importar"));
    // Enter pressed by mistake imports nothing: no button is the default.
    btb_importar->setAutoDefault(false);
    btb_sair = new QPushButton(QStringLiteral("&Sair"), conteudo);
    btb_sair->setObjectName(QStringLiteral("btb_sair"));
    btb_sair->setAutoDefault(false);
    botoes->addWidget(btb_importar);
    botoes->addWidget(btb_sair);
    layout->addLayout(botoes);

    Dialogos& dialogos = principal_.dialogos();
    conecta_tratando(btb_importar, &QPushButton::clicked, this, dialogos, &Tfrm_importa_tabelas::btb_importarClick);
    conecta_tratando(btb_sair, &QPushButton::clicked, this, dialogos, &Tfrm_importa_tabelas::btb_sairClick);

    mostra(revisao);
    // Without an MDI area the window is still built, just not placed in one.
    if (QMdiArea* area = principal_.area_mdi())
        area->addSubWindow(this);
    resize(sizeHint().expandedTo(QSize(780, 460)));
    lst_revisao->setFocus();
}

Tfrm_importa_tabelas::~Tfrm_importa_tabelas() = default;

// Clears the list first, because the result of the import is shown over the earlier review.
void Tfrm_importa_tabelas::mostra(const RevisaoTabelas& r)
{
    lst_revisao->clear();
    lst_revisao->addItems(r.linhas());
    lbl_resumo->setText(resumo(r));
}

void Tfrm_importa_tabelas::btb_importarClick()
{
    RevisaoTabelas r;
    try {
        // The folder is gone through again rather than the displayed review being applied, so the
        // counts shown next come from this run and may differ if the tables or the database
        // changed meanwhile.
        r = ImportacaoTabelas(dm_, pasta_).importa();
    } catch (const ErroImportacaoTabelas& e) {
        principal_.dialogos().mensagem(e.mensagem(), this);
        return;
    }
    // Reached only on success. After a failure the button stays enabled and the review stays on
    // screen, so the user can try again.
    importada_ = true;
    btb_importar->setEnabled(false);
    mostra(r);
    lbl_revisao->setText(QStringLiteral("&Revisão do que foi importado:"));
    setWindowTitle(titulo + QStringLiteral(" - importadas"));
    principal_.dialogos().mensagem(QStringLiteral("Importação concluída: %1 unidade(s) e %2 nota(s) importadas.")
                                       .arg(r.unidades_novas)
                                       .arg(r.notas_novas),
                                   this);
    btb_sair->setFocus();
}

void Tfrm_importa_tabelas::btb_sairClick() { close(); }

void Tfrm_importa_tabelas::closeEvent(QCloseEvent* evento)
{
    // If commands were disabled when the window was opened, closing it leaves the menu disabled.
    executa_tratando(principal_.dialogos(), this, [this] {
        if (comandos_habilitados_)
            principal_.habilita_menu();
    });
    evento->accept();
    QMdiSubWindow::closeEvent(evento);
}

} // namespace orve
