/*
 * Lists the safety copies in a grid and restores the one chosen. le_copias fills copias_ and the
 * grid in the same order, so a row number is also an index into the vector; selecao_mudou and
 * btb_restaurarClick both rely on that. A restore runs from the button through a question to
 * restaura_copia, and the list is then read again whether it worked or threw ErroCopia.
 */
#include "un_frm_restaura.h"

#include "aplicacao_orve.h"
#include "caminho_nativo.h"
#include "copias.h"
#include "dialogos.h"
#include "janela_principal.h"
#include "un_dm_dados.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orve {

// A QPointer turns null by itself when the window it points to is destroyed, so it can be tested
// after a close.
QPointer<Tfrm_restaura> frm_restaura;

namespace {

// Compares the stored text with the name of each listed step and gives the description of the
// match. A text that matches none comes back unchanged, so the grid still shows it.
QString etapa_legivel(const QString& etapa)
{
    for (EtapaCopia e : {EtapaCopia::Fechamento, EtapaCopia::Regeneracao, EtapaCopia::Limpeza, EtapaCopia::Restauracao,
                         EtapaCopia::Atualizacao, EtapaCopia::Importacao})
        if (nome_etapa(e) == etapa)
            return descricao_etapa(e);
    return etapa;
}

// The flags leave out ItemIsEditable, so a cell can be selected but not typed over. The caller
// must hand the item to the table, which then owns it.
QTableWidgetItem* celula(const QString& texto, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto* c = new QTableWidgetItem(texto);
    c->setTextAlignment(alinhamento);
    c->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return c;
}

} // namespace

Tfrm_restaura::Tfrm_restaura(QWidget* owner, JanelaPrincipal& principal, Tdm_dados& dm)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      principal_(principal), dm_(dm), copias_(std::make_unique<std::vector<Copia>>())
{
    setObjectName(QStringLiteral("frm_restaura"));
    // Closing destroys the window, so nothing may use it after the event loop has handled a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QStringLiteral("Restaurar Cópia de Segurança"));
    resize(620, 360);

    lbl_pasta = new QLabel(this);
    lbl_pasta->setObjectName(QStringLiteral("lbl_pasta"));
    lbl_pasta->setWordWrap(true);
    lbl_pasta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The header order below must match the column numbers 0 to 4 that le_copias writes to.
    grd_copias = new QTableWidget(0, 5, this);
    grd_copias->setObjectName(QStringLiteral("grd_copias"));
    grd_copias->setHorizontalHeaderLabels(
        {QStringLiteral("Data"), QStringLiteral("Etapa"), QStringLiteral("Notas"), QStringLiteral("Unidades"),
         QStringLiteral("Situação")});
    grd_copias->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_copias->setSelectionMode(QAbstractItemView::SingleSelection);
    grd_copias->verticalHeader()->hide();
    grd_copias->horizontalHeader()->setStretchLastSection(true);
    btb_restaurar = new QPushButton(QStringLiteral("&Restaurar"), this);
    btb_restaurar->setObjectName(QStringLiteral("btb_restaurar"));
    btb_fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    btb_fechar->setObjectName(QStringLiteral("btb_fechar"));

    auto* botoes = new QHBoxLayout;
    botoes->addStretch();
    botoes->addWidget(btb_restaurar);
    botoes->addWidget(btb_fechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_pasta);
    layout->addWidget(grd_copias);
    layout->addLayout(botoes);

    Dialogos& dialogos = principal_.dialogos();
    conecta_tratando(btb_restaurar, &QPushButton::clicked, this, dialogos, &Tfrm_restaura::btb_restaurarClick);
    conecta_tratando(btb_fechar, &QPushButton::clicked, this, dialogos, &Tfrm_restaura::btb_fecharClick);
    conecta_tratando(grd_copias, &QTableWidget::itemSelectionChanged, this, dialogos, &Tfrm_restaura::selecao_mudou);
    // Comes last: it writes to the label, grid and button made above, and its row selection fires
    // the signal just connected.
    le_copias();
}

// Defined here because the header only forward-declares Copia, and unique_ptr needs the complete
// type to delete the vector.
Tfrm_restaura::~Tfrm_restaura() = default;

void Tfrm_restaura::le_copias()
{
    *copias_ = lista_copias(dm_.pasta_banco());
    for (Copia& c : *copias_)
        le_detalhes(c, versao_esquema_atual());
    lbl_pasta->setText(copias_->empty()
                           ? QStringLiteral("Não há cópias de segurança na pasta \"%1\".").arg(nativo(pasta_copias(dm_.pasta_banco())))
                           : QStringLiteral("Cópias de segurança da pasta \"%1\", da mais recente para a mais antiga:")
                                 .arg(nativo(pasta_copias(dm_.pasta_banco()))));
    // The vector is already the new one here, so a selection signal raised by removing rows is
    // checked against the new size.
    grd_copias->setRowCount(static_cast<int>(copias_->size()));
    // A negative count means no number is known and leaves the cell blank; 0 is shown as "0".
    const auto numero = [](int n) { return n < 0 ? QString() : QString::number(n); };
    // Row i shows copy i. Sorting in the grid must stay off, or the row numbers would no longer
    // match the vector.
    for (int i = 0; i < static_cast<int>(copias_->size()); ++i) {
        const Copia& c = (*copias_)[static_cast<size_t>(i)];
        grd_copias->setItem(i, 0, celula(c.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        grd_copias->setItem(i, 1, celula(etapa_legivel(c.etapa)));
        grd_copias->setItem(i, 2, celula(numero(c.notas), Qt::AlignRight | Qt::AlignVCenter));
        grd_copias->setItem(i, 3, celula(numero(c.unidades), Qt::AlignRight | Qt::AlignVCenter));
        grd_copias->setItem(i, 4, celula(c.danificada ? QStringLiteral("danificada: ") + c.problema : QStringLiteral("boa")));
    }
    grd_copias->resizeColumnsToContents();
    if (!copias_->empty())
        grd_copias->selectRow(0);
    // Called directly too, since no selection signal comes when the list is empty or row 0 was
    // selected already.
    selecao_mudou();
}

void Tfrm_restaura::selecao_mudou()
{
    // currentRow is -1 when there is no current cell. With 3 copies, rows 0 to 2 pass the range
    // test, and the button is enabled only if that copy is not damaged.
    const int linha = grd_copias->currentRow();
    btb_restaurar->setEnabled(linha >= 0 && linha < static_cast<int>(copias_->size()) &&
                              !(*copias_)[static_cast<size_t>(linha)].danificada);
}

void Tfrm_restaura::btb_restaurarClick()
{
    const int linha = grd_copias->currentRow();
    // Repeats the button's conditions because this public handler can be called while the button
    // is disabled.
    if (linha < 0 || linha >= static_cast<int>(copias_->size()))
        return;
    // Taken by value: le_copias replaces the vector's contents, which would leave a reference into
    // it dangling.
    const Copia c = (*copias_)[static_cast<size_t>(linha)];
    if (c.danificada)
        return;
    Dialogos& dialogos = principal_.dialogos();
    // "Sim" replaces every table: Enter answers "Não".
    const QString pergunta =
        QStringLiteral("Todos os dados atuais serão substituídos pelos da cópia de segurança de %1 (%2), com %3 nota(s) "
                       "e %4 unidade(s). Antes, os dados atuais serão guardados numa nova cópia de segurança. Continuar?")
            .arg(c.quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")), etapa_legivel(c.etapa))
            .arg(c.notas)
            .arg(c.unidades);
    if (!dialogos.aviso_sim_nao(pergunta, this, BotaoPadrao::Nao))
        return;
    try {
        // Only ErroCopia is answered here. Any other exception leaves the handler and skips the
        // second reading of the list.
        restaura_copia(dm_, c.arquivo);
    } catch (const ErroCopia& e) {
        dialogos.mensagem(QStringLiteral("A cópia de segurança não foi restaurada; os dados estão como estavam.\r\r%1")
                              .arg(e.mensagem()),
                          this);
        // Even a failed attempt may have added the copy of the current data to the folder, so the
        // rows are read again.
        le_copias();
        return;
    }
    dialogos.mensagem(QStringLiteral("Cópia de segurança restaurada."), this);
    le_copias();
}

void Tfrm_restaura::btb_fecharClick()
{
    close();
}

} // namespace orve
