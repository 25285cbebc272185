#include "un_frm_notas.h"

#include "aplicacao_orve.h"
#include "chave_acesso.h"
#include "confere_nota.h"
#include "gravacao_nota.h"
#include "controles_vinculados.h"
#include "dialogos.h"
#include "janela_principal.h"
#include "locale_orve.h"
#include "mascara.h"
#include "modelo_grade.h"
#include "notas_movimento.h"
#include "recursos.h"
#include "digitos_texto.h"
#include "montagem_janela.h"
#include "sessao.h"
#include "textos_janela.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <functional>

namespace orve {

QPointer<Tfrm_notas_inclusao> frm_notas_inclusao;

namespace {

QString texto_de(std::string_view mascara)
{
    return QString::fromLatin1(mascara.data(), static_cast<qsizetype>(mascara.size()));
}

// A bound edit that tells the window when it is entered (before it takes the field's mask)
// and when it is left for another control of the window (after its text has been written into
// the field). Focus that goes elsewhere (another window, a message box, the window closing)
// is no leaving: nothing is written then, and a change not yet written stays in the edit.
class EditNota final : public EditVinculado {
public:
    EditNota(Dataset* dataset, const QString& campo, QWidget* janela, QWidget* parent)
        : EditVinculado(dataset, campo, parent), janela_(janela)
    {
    }

    std::function<void()> ao_entrar;
    std::function<void()> ao_sair;

    // An edit that takes no input (the browse state) shows it: the window's colour behind its
    // text, as a display field; it turns white again when the row goes into editing.
    void mostra_se_aceita_entrada()
    {
        QPalette p = palette();
        const QPalette padrao = QApplication::palette(this);
        for (const auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setBrush(grupo, QPalette::Base, isReadOnly() ? p.brush(grupo, QPalette::Window)
                                                           : padrao.brush(grupo, QPalette::Base));
        setPalette(p);
    }

protected:
    void changeEvent(QEvent* evento) override
    {
        EditVinculado::changeEvent(evento);
        if (evento->type() == QEvent::ReadOnlyChange)
            mostra_se_aceita_entrada();
    }
    void focusInEvent(QFocusEvent* evento) override
    {
        if (ao_entrar)
            ao_entrar();
        EditVinculado::focusInEvent(evento);
    }
    void focusOutEvent(QFocusEvent* evento) override
    {
        if (!janela_->isAncestorOf(QApplication::focusWidget())) {
            EditMascara::focusOutEvent(evento);
            return;
        }
        // A text the field can't take stays in the edit with its conversion error shown, and
        // the leave test does not run.
        EditVinculado::focusOutEvent(evento);
        if (ao_sair && !modificado())
            ao_sair();
    }

private:
    QWidget* janela_;
};

// The edit's text without the mask's fixed characters: what the save's fill-in test looks at.
QString sem_literais(const EditVinculado* edit)
{
    QString texto = edit->texto_mascara();
    if (edit->tem_mascara()) {
        const Mascara m = Mascara::ler(edit->mascara().toStdString());
        for (const char c : m.padrao)
            if (!eh_posicao(c))
                texto.remove(QLatin1Char(c));
    }
    return texto;
}

// Empty for the save's fill-in test: nothing left once the mask's fixed characters are taken
// out and the blanks trimmed.
bool vazio(const EditVinculado* edit)
{
    return apara(sem_literais(edit)).isEmpty();
}

bool editando(const Dataset& ds)
{
    return ds.State() == EstadoDataset::Edicao || ds.State() == EstadoDataset::Insercao;
}

// A key that types text into an edit (letters, digits, blanks, punctuation), not one that
// moves, deletes or commands.
bool digita_texto(const QKeyEvent& tecla)
{
    if (tecla.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString texto = tecla.text();
    return !texto.isEmpty() && std::all_of(texto.begin(), texto.end(), [](QChar c) { return c.isPrint(); });
}

} // namespace

template <class F>
void Tfrm_notas_inclusao::trata(F&& acao)
{
    executa_tratando(principal_.dialogos(), this, std::forward<F>(acao));
}

Tfrm_notas_inclusao* abre_inclusao_notas(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
{
    return principal.abre_janela(frm_notas_inclusao, [&] { return new Tfrm_notas_inclusao(principal, dm, sessao); });
}

Tfrm_notas_inclusao::Tfrm_notas_inclusao(JanelaPrincipal& principal, Tdm_dados& dm, Sessao& sessao)
    : QMdiSubWindow(nullptr), principal_(principal), dm_(dm), sessao_(sessao)
{
    setObjectName(QStringLiteral("frm_notas_inclusao"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Inclusão de Notas Fiscais"));
    setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    Dataset* movimento = dm_.tab_movimento_atual;
    ds_movimento.DataSet = movimento;
    ds_movimento.AutoEdit = false;

    conteudo = new PainelJanela;
    conteudo->setObjectName(QStringLiteral("conteudo"));
    conteudo->setFixedSize(657, 341);
    const QFont fonte = fonte_formulario();
    conteudo->setFont(fonte);
    setWidget(conteudo);

    GroupBox1 = new QGroupBox(QStringLiteral("Inclusão de Notas Fiscais"), conteudo);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(fonte_verdana());
    GroupBox1->setGeometry(0, 0, 657, 341);

    auto rotulo = [this](const char* nome, const QString& texto, int x, int y) {
        return rotulo_em(GroupBox1, texto, QPoint(x, y), nome);
    };
    auto edit = [&](const char* nome, const char* campo, int x, int y, int largura) {
        auto* e = coloca(new EditNota(movimento, QString::fromLatin1(campo), conteudo, GroupBox1), nome,
                         QRect(x, y, largura, 21));
        e->setFont(fonte);
        e->mostra_se_aceita_entrada();
        return e;
    };
    // Labels, then the edits they name, in tab order.
    Label1 = rotulo("Label1", QStringLiteral("CGC Emitente N.F."), 16, 20);
    Label3 = rotulo("Label3", QStringLiteral("Inscrição Estadual"), 205, 20);
    Label4 = rotulo("Label4", QStringLiteral("Número do Processo"), 357, 20);
    Label2 = rotulo("Label2", QStringLiteral("Nº. Nota Fiscal"), 512, 20);
    Label5 = rotulo("Label5", QStringLiteral("Valor da N.F."), 14, 60);
    Label7 = rotulo("Label7", QStringLiteral("Data da N.F."), 114, 60);
    Label6 = rotulo("Label6", QStringLiteral("Data do Processo"), 229, 60);
    EditNota* cgc = edit("dbedt_cgcemitente", "mov_cd_cnpj", 16, 36, 161);
    EditNota* insces = edit("dbedt_insces", "mov_nr_inscricao", 205, 36, 124);
    dbedt_nrproc = edit("dbedt_nrproc", "mov_nr_processo", 357, 36, 140);
    EditNota* nrnf = edit("dbedt_nrnf", "mov_nr_nf", 512, 36, 124);
    dbedt_vlnf = edit("dbedt_vlnf", "mov_vl_valor", 14, 76, 75);
    EditNota* dtnf = edit("dbedt_dtnf", "mov_dt_notaf", 114, 76, 92);
    EditNota* dtproc = edit("dbedt_dtproc", "mov_dt_processo", 229, 76, 92);
    dbedt_cgcemitente = cgc;
    dbedt_insces = insces;
    dbedt_nrnf = nrnf;
    dbedt_dtnf = dtnf;
    dbedt_dtproc = dtproc;
    DBCheckBox1 = new CaixaVinculada(QStringLiteral("Inclusão Retificadora"), movimento,
                                     QStringLiteral("mov_tp_retificadora"), GroupBox1);
    DBCheckBox1->setObjectName(QStringLiteral("DBCheckBox1"));
    DBCheckBox1->setFont(fonte_verdana(8, true));
    DBCheckBox1->setGeometry(360, 78, 161, 17);
    Label1->setBuddy(dbedt_cgcemitente);
    Label3->setBuddy(dbedt_insces);
    Label4->setBuddy(dbedt_nrproc);
    Label2->setBuddy(dbedt_nrnf);
    Label5->setBuddy(dbedt_vlnf);
    Label7->setBuddy(dbedt_dtnf);
    Label6->setBuddy(dbedt_dtproc);

    GroupBox2 = new QGroupBox(QStringLiteral("Notas Incluídas (+REFERENCIA+)"), GroupBox1);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(2, 104, 647, 175);
    dbgrid_movimento_atual = new QTableView(GroupBox2);
    dbgrid_movimento_atual->setObjectName(QStringLiteral("dbgrid_movimento_atual"));
    dbgrid_movimento_atual->setGeometry(2, 15, 643, 158);
    // The list is the tab stop of its frame: the arrows choose a row, Tab and Shift+Tab leave it.
    lista_em_ordem_de_tabulacao(dbgrid_movimento_atual, QStringLiteral("Notas Incluídas"));
    dbgrid_movimento_atual->horizontalHeader()->setFont(fonte_verdana());
    // Field, title, width (-1: the field's own), cells, title. Every column shows its field as
    // the field shows itself: the CNPJ through the mask its edit leaves on the field, the value
    // as currency, the dates in short form.
    auto coluna = [](const char16_t* campo, const char16_t* titulo, int largura, Qt::Alignment celulas,
                     Qt::Alignment alinhamento_titulo) {
        ColunaGrade c;
        c.campo = QString::fromUtf16(campo);
        c.titulo = QString::fromUtf16(titulo);
        c.largura = largura;
        c.alinhamento = celulas;
        c.alinhamento_titulo = alinhamento_titulo;
        return c;
    };
    const Qt::Alignment centro = Qt::AlignCenter;
    const Qt::Alignment esquerda = Qt::AlignLeft | Qt::AlignVCenter;
    modelo_movimento = new ModeloGrade(movimento,
                                       {coluna(u"mov_cd_cnpj", u"CNPJ", -1, esquerda, esquerda),
                                        coluna(u"mov_nr_nf", u"Nº. Nota F.", 80, centro, centro),
                                        coluna(u"mov_dt_notaf", u"Data Nota F.", 80, centro, centro),
                                        coluna(u"mov_vl_valor", u"Valor Nota F.", 80, centro, centro),
                                        coluna(u"mov_tp_retificadora", u"Retificadora?", 80, centro, centro),
                                        coluna(u"mov_nr_inscricao", u"Insc. Estadual", 95, centro, esquerda),
                                        coluna(u"mov_nr_processo", u"Nº. Processo", 95, centro, esquerda)},
                                       this);
    vincula_grade(dbgrid_movimento_atual, modelo_movimento, principal_.dialogos());

    auto botao = [&](const char* nome, const QString& texto, const QIcon& figura, int x, bool tab) {
        QPushButton* b = botao_em(GroupBox1, nome, texto, figura, QRect(x, 287, 108, 25), tab ? Qt::StrongFocus : Qt::ClickFocus);
        b->setFont(fonte);
        return b;
    };
    btb_inserirnf = botao("btb_inserirnf", QStringLiteral("&Inserir N.F."), icone(Icone::Nova), 13, false);
    BitBtn1 = botao("BitBtn1", QStringLiteral("&Gravar N.F."), icone(Icone::Gravar), 141, true);
    BitBtn1->setToolTip(QStringLiteral("Grava a nota (Alt+G).\nCtrl+Enter: grava e já começa a próxima, com o mesmo "
                                       "emitente, inscrição e processo."));
    BitBtn3 = botao("BitBtn3", QStringLiteral("&Alterar N.F."), icone(Icone::Alterar), 269, false);
    BitBtn2 = botao("BitBtn2", QStringLiteral("&Cancelar"), style()->standardIcon(QStyle::SP_DialogCancelButton), 397,
                    false);
    BitBtn4 = botao("BitBtn4", QStringLiteral("&Sair"), icone(Icone::Sair), 525, false);
    lbl_totais = new QLabel(GroupBox1);
    lbl_totais->setObjectName(QStringLiteral("lbl_totais"));
    lbl_totais->setFont(fonte);
    lbl_totais->setGeometry(13, 316, 620, 17);
    lbl_totais->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // The access key takes a row of its own above the note's fields: everything else keeps its
    // place relative to the others, one row lower.
    constexpr int altura_chave = 40;
    for (QWidget* w : GroupBox1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->move(w->x(), w->y() + altura_chave);
    conteudo->setFixedSize(657, 341 + altura_chave);
    GroupBox1->setGeometry(0, 0, 657, 341 + altura_chave);
    Label8 = rotulo("Label8", QStringLiteral("C&have de Acesso (NF-e, NFC-e ou NFS-e)"), 16, 20);
    edt_chave = new QLineEdit(GroupBox1);
    edt_chave->setObjectName(QStringLiteral("edt_chave"));
    edt_chave->setGeometry(16, 36, 360, 21);
    edt_chave->setFont(fonte);
    // Room for a key pasted with its blanks and dots (50 digits in groups of four).
    edt_chave->setMaxLength(80);
    Label8->setBuddy(edt_chave);

    // Tab stops: "&Gravar N.F.", the seven edits, the check box, the list (in its frame's
    // place); the access key after them (Alt+H reaches it at once).
    QWidget* ordem[] = {BitBtn1,    dbedt_cgcemitente, dbedt_insces, dbedt_nrproc, dbedt_nrnf,            dbedt_vlnf,
                        dbedt_dtnf, dbedt_dtproc,      DBCheckBox1,  dbgrid_movimento_atual, edt_chave};
    for (size_t i = 1; i < std::size(ordem); ++i)
        setTabOrder(ordem[i - 1], ordem[i]);

    cgc->ao_entrar = [this] { trata([this] { dbedt_cgcemitenteEnter(); }); };
    dtnf->ao_entrar = [this] { trata([this] { dbedt_dtnfEnter(); }); };
    dtproc->ao_entrar = [this] { trata([this] { dbedt_dtprocEnter(); }); };
    insces->ao_sair = [this] { trata([this] { dbedt_inscesExit(); }); };
    cgc->ao_sair = [this] { trata([this] { dbedt_cgcemitenteExit(); }); };
    dtnf->ao_sair = [this] { trata([this] { dbedt_dtnfExit(); }); };
    nrnf->ao_sair = [this] { trata([this] { dbedt_nrnfExit(); }); };

    using J = Tfrm_notas_inclusao;
    Dialogos& dialogos = principal_.dialogos();
    conecta_tratando(btb_inserirnf, &QPushButton::clicked, this, dialogos, &J::btb_inserirnfClick);
    conecta_tratando(BitBtn1, &QPushButton::clicked, this, dialogos, &J::BitBtn1Click);
    conecta_tratando(BitBtn3, &QPushButton::clicked, this, dialogos, &J::BitBtn3Click);
    conecta_tratando(BitBtn2, &QPushButton::clicked, this, dialogos, &J::BitBtn2Click);
    conecta_tratando(BitBtn4, &QPushButton::clicked, this, dialogos, &J::BitBtn4Click);
    // The correction window replaces the state handler: the connection calls whichever it is.
    conecta_tratando(movimento, &Dataset::estadoAlterado, this, dialogos, [this] { ds_movimentoStateChange(); });
    // Rows read again, added or removed: the month's count and total change with them.
    connect(movimento, &Dataset::alterado, this, [this](Alteracao tipo, int) {
        if (tipo == Alteracao::Selecao)
            trata([this] { atualiza_totais(); });
    });
    conecta_tratando(movimento, &Dataset::estadoAlterado, this, dialogos, [this] { mostra_chave(); });
    conecta_tratando(movimento, &Dataset::dadosAlterados, this, dialogos, [this] { mostra_chave(); });

    // Key preview: the window sees Enter and Esc before the control that has the focus.
    for (QWidget* w : conteudo->findChildren<QWidget*>())
        w->installEventFilter(this);

    QMdiArea* area = principal_.area_mdi();
    if (area)
        area->addSubWindow(this);
    FormCreate();
    ds_movimentoStateChange();
    mostra_chave();
    adjustSize();
    if (area) {
        const QRect livre = area->viewport()->rect();
        move(std::max(0, (livre.width() - width()) / 2), std::max(0, (livre.height() - height()) / 2));
    }
    // The first enabled tab stop in the browse state.
    dbedt_cgcemitente->setFocus();
}

Tfrm_notas_inclusao::~Tfrm_notas_inclusao() = default;

void Tfrm_notas_inclusao::FormCreate()
{
    principal_.desabilita_menu();
    // The open month as the table holds it now (the cleaning may have emptied it elsewhere).
    Dataset& referencias = *dm_.qry_referencias;
    referencias.Refresh();
    sessao_.mes_referencia = referencias.IsEmpty() ? QString() : referencias.FieldByName(u"ref_mesreferencia").AsString();
    const QString& mes_referencia = sessao_.mes_referencia;
    Dataset& movimento = *dm_.tab_movimento_atual;
    movimento.setFilter(Filtro::igual(QStringLiteral("mov_dt_referencia"), mes_referencia));
    movimento.Refresh();
    atualiza_totais();
    GroupBox2->setTitle(QStringLiteral("Notas Incluídas (") + mes_referencia.mid(0, 2) + QLatin1Char('/')
                        + mes_referencia.mid(2, 6) + QLatin1Char(')'));
}

void Tfrm_notas_inclusao::atualiza_totais()
{
    const TotaisNotas t = totais_notas(Filtro::igual(QStringLiteral("mov_dt_referencia"), sessao_.mes_referencia));
    const QString notas = t.quantidade == 1 ? QStringLiteral("1 nota") : QStringLiteral("%1 notas").arg(t.quantidade);
    lbl_totais->setText(QStringLiteral("%1 no mês  ·  Total: %2").arg(notas, texto_moeda(t.centavos / 100.0)));
}

void Tfrm_notas_inclusao::ds_movimentoStateChange()
{
    const EstadoDataset estado = ds_movimento.DataSet->State();
    const bool navegando = estado == EstadoDataset::Navegacao;
    const bool editando_linha = estado == EstadoDataset::Edicao || estado == EstadoDataset::Insercao;
    btb_inserirnf->setEnabled(navegando);
    BitBtn3->setEnabled(navegando);
    BitBtn1->setEnabled(editando_linha);
    BitBtn2->setEnabled(editando_linha);
    BitBtn4->setEnabled(true);
}

bool Tfrm_notas_inclusao::FormKeyPress(QWidget* origem, int tecla)
{
    if (tecla == Qt::Key_Escape) {
        // While a note is entered or corrected Escape cancels it; in the browse state, where
        // nothing is pending, it leaves as "&Sair" does.
        if (BitBtn2->isEnabled())
            BitBtn2->click();
        else if (ds_movimento.DataSet->State() == EstadoDataset::Navegacao && BitBtn4->isEnabled())
            BitBtn4->click();
        else
            return false;
        return true;
    }
    if (tecla != Qt::Key_Return && tecla != Qt::Key_Enter)
        return false;
    if (auto* botao = qobject_cast<QPushButton*>(origem)) {
        if (botao->isEnabled())
            botao->click();
        return true;
    }
    // The next tab stop after the focused control, starting again at the first after the last.
    QWidget* const paradas[] = {BitBtn1,    dbedt_cgcemitente, dbedt_insces, dbedt_nrproc, dbedt_nrnf,
                                dbedt_vlnf, dbedt_dtnf,        dbedt_dtproc, DBCheckBox1,  dbgrid_movimento_atual};
    const int n = static_cast<int>(std::size(paradas));
    int atual = n - 1; // anything else inside the list's frame counts as the list
    for (int i = 0; i < n; ++i)
        if (paradas[i] == origem)
            atual = i;
    for (int passo = 1; passo <= n; ++passo) {
        QWidget* proximo = paradas[(atual + passo) % n];
        if (proximo->isEnabled() && proximo->isVisible()) {
            proximo->setFocus(Qt::TabFocusReason);
            break;
        }
    }
    return true;
}

bool Tfrm_notas_inclusao::eventFilter(QObject* objeto, QEvent* evento)
{
    if (objeto == edt_chave && evento->type() == QEvent::FocusOut && edt_chave->isModified()
        && isAncestorOf(QApplication::focusWidget())) {
        // Left for another control with a key typed in: read as on Enter, the focus going on
        // where the user sent it.
        trata([this] { edt_chaveConfirma(false); });
    }
    if (evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (objeto == edt_chave) {
            // The Enter that ends a barcode reader's burst reads the key; it never reaches a
            // button.
            if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
                trata([this] { edt_chaveConfirma(true); });
                return true;
            }
            // Typing a key while no note is being entered starts one, as in the other edits.
            if (digita_texto(*tecla) && !executa_tratando(principal_.dialogos(), this, [this] { inicia_nota_ao_digitar(); }))
                return true;
        }
        const bool sem_modificador = !(tecla->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        const bool enter = tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter;
        if (enter && (tecla->modifiers() & Qt::ControlModifier) && !(tecla->modifiers() & Qt::AltModifier)) {
            if (BitBtn1->isEnabled())
                trata([this] { grava_e_proxima(); });
            return true;
        }
        if (sem_modificador && objeto->isWidgetType()) {
            bool tomada = false;
            trata([&] { tomada = FormKeyPress(static_cast<QWidget*>(objeto), tecla->key()); });
            if (tomada)
                return true;
        }
        // Typing into an edit while no note is being entered starts a new one; the key then
        // goes into the edit, which now takes it.
        if (qobject_cast<EditVinculado*>(objeto) && digita_texto(*tecla)
            && !executa_tratando(principal_.dialogos(), this, [this] { inicia_nota_ao_digitar(); }))
            return true; // the note could not be started: the key is dropped
    }
    return QMdiSubWindow::eventFilter(objeto, evento);
}

void Tfrm_notas_inclusao::inicia_nota_ao_digitar()
{
    // Only where "&Inserir N.F." would start one (not in the correction window); elsewhere the
    // edits show that they take no input.
    if (ds_movimento.DataSet->State() == EstadoDataset::Navegacao && btb_inserirnf->isEnabled())
        inicia_nota();
}

void Tfrm_notas_inclusao::mostra_chave()
{
    Dataset& movimento = *dm_.tab_movimento_atual;
    const bool edicao = editando(movimento);
    if (edt_chave->isReadOnly() == edicao) {
        // Shown as the bound edits show it: the window's colour behind a text that takes no input.
        edt_chave->setReadOnly(!edicao);
        QPalette p = edt_chave->palette();
        const QPalette padrao = QApplication::palette(edt_chave);
        for (const auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setBrush(grupo, QPalette::Base, edicao ? padrao.brush(grupo, QPalette::Base) : p.brush(grupo, QPalette::Window));
        edt_chave->setPalette(p);
    }
    // A key being typed stays until it is read; otherwise the edit shows the row's key.
    if (edicao && edt_chave->isModified())
        return;
    const QString guardada = movimento.Active() && (edicao || !movimento.IsEmpty())
                                 ? movimento.FieldByName(u"mov_cd_chave").AsString()
                                 : QString();
    if (edt_chave->text() != guardada)
        edt_chave->setText(guardada);
    edt_chave->setModified(false);
}

void Tfrm_notas_inclusao::edt_chaveConfirma(bool move_foco)
{
    Dataset& movimento = *dm_.tab_movimento_atual;
    if (!editando(movimento))
        return;
    Dialogos& dialogos = principal_.dialogos();
    const QString texto = edt_chave->text();
    // An emptied key takes the key off the note; its fields stay as they are.
    if (apara(texto).isEmpty()) {
        movimento.FieldByName(u"mov_cd_chave").setAsString(QString());
        edt_chave->setModified(false);
        if (move_foco)
            dbedt_cgcemitente->setFocus();
        return;
    }
    const ChaveAcesso chave = le_chave_acesso(texto.toStdString());
    if (!chave.valida()) {
        // Nothing changes: the clerk reads or types the key again.
        dialogos.mensagem(QString::fromStdString(descreve_falha_chave(chave)), this);
        if (move_foco) {
            edt_chave->setFocus();
            edt_chave->selectAll();
        }
        return;
    }
    const QString lida = QString::fromStdString(chave.chave);
    // What the edits hold goes into the fields first, so the key's values are not overwritten
    // by an edit left later.
    grava_controles(movimento);
    movimento.FieldByName(u"mov_cd_chave").setAsString(lida);
    movimento.FieldByName(u"mov_cd_cnpj").setAsString(QString::fromStdString(chave.cnpj));
    movimento.FieldByName(u"mov_nr_nf").setAsString(QString::fromStdString(chave.numero));
    edt_chave->setText(lida);
    edt_chave->setModified(false);

    std::optional<qint64> propria;
    const QVariant controle = movimento.FieldByName(u"mov_cd_controle").AsVariant();
    if (!controle.isNull())
        propria = controle.toLongLong();
    const bool ja_existe = nota_duplicada() || nota_com_chave(lida, propria);
    if (ja_existe)
        dialogos.mensagem(QStringLiteral("Ja Existe Uma nota com este CNPJ e Numero"), this);
    if (!move_foco)
        return;
    // The first field still to be filled, in tab order.
    for (EditVinculado* e : {dbedt_cgcemitente, dbedt_insces, dbedt_nrproc, dbedt_nrnf, dbedt_vlnf, dbedt_dtnf,
                             dbedt_dtproc}) {
        if (vazio(e)) {
            e->setFocus();
            return;
        }
    }
    BitBtn1->setFocus();
}

bool Tfrm_notas_inclusao::corrige_data_da_chave()
{
    Dataset& movimento = *dm_.tab_movimento_atual;
    if (!dbedt_dtnf->editavel() || !editando(movimento))
        return false;
    const QVariant valor_data = movimento.FieldByName(u"mov_dt_notaf").AsVariant();
    const ChaveAcesso chave = le_chave_acesso(movimento.FieldByName(u"mov_cd_chave").AsString().toStdString());
    if (!chave.valida() || valor_data.isNull() || !valor_data.toDate().isValid())
        return false;
    const QDate dia = valor_data.toDate();
    if (dia.year() == chave.ano && dia.month() == chave.mes)
        return false;
    if (!principal_.dialogos().confirmacao_sim_nao(pergunta_data_fora_da_chave(dia, chave.mes, chave.ano), this))
        return false;
    dbedt_dtnf->setFocus();
    return true;
}

void Tfrm_notas_inclusao::dbedt_cgcemitenteEnter()
{
    dm_.tab_movimento_atual->FieldByName(u"mov_cd_cnpj").setEditMask(texto_de(mascara_cnpj));
}

void Tfrm_notas_inclusao::dbedt_dtnfEnter()
{
    dm_.tab_movimento_atual->FieldByName(u"mov_dt_notaf").setEditMask(texto_de(mascara_data));
}

void Tfrm_notas_inclusao::dbedt_dtprocEnter()
{
    dm_.tab_movimento_atual->FieldByName(u"mov_dt_processo").setEditMask(texto_de(mascara_data));
}

void Tfrm_notas_inclusao::dbedt_inscesExit()
{
    // A field that takes no input (browse) or that was left empty has nothing to check: the
    // save names an empty field.
    const QString inscricao = apara(dbedt_insces->texto_mascara());
    if (!dbedt_insces->editavel() || inscricao.isEmpty())
        return;
    if (!valida_inscricao(inscricao))
        principal_.dialogos().mensagem(
            QStringLiteral("INSCRIÇÃO ESTADUAL INVÁLIDA\r- Verifique se a Inscrição está correta"), this);
}

void Tfrm_notas_inclusao::dbedt_cgcemitenteExit()
{
    const QString cnpj = apara(dbedt_cgcemitente->texto_mascara());
    if (!dbedt_cgcemitente->editavel() || cnpj.isEmpty() || !vazio(dbedt_insces))
        return;
    if (const std::optional<QString> inscricao = ultima_inscricao(cnpj))
        dm_.tab_movimento_atual->FieldByName(u"mov_nr_inscricao").setAsString(*inscricao);
}

bool Tfrm_notas_inclusao::data_nota_fora_do_mes() const
{
    const QDate data_nota = dm_.tab_movimento_atual->FieldByName(u"mov_dt_notaf").AsVariant().toDate();
    const QString& mes = sessao_.mes_referencia;
    bool mes_ok = false;
    bool ano_ok = false;
    const int mes_ref = mes.mid(0, 2).toInt(&mes_ok);
    const int ano_ref = mes.mid(2).toInt(&ano_ok);
    if (!data_nota.isValid() || mes.size() != 6 || !mes_ok || !ano_ok || data_nota == data_mantida_)
        return false;
    // Months counted from year zero: the note's against the open month's.
    const int distancia = (ano_ref * 12 + mes_ref) - (data_nota.year() * 12 + data_nota.month());
    return distancia < 0 || distancia > meses_antes_aceitos;
}

bool Tfrm_notas_inclusao::mantem_data_nota()
{
    const QDate data_nota = dm_.tab_movimento_atual->FieldByName(u"mov_dt_notaf").AsVariant().toDate();
    const QString& mes = sessao_.mes_referencia;
    const QString pergunta =
        QStringLiteral("A Data da N.F. (%1) está fora do mês de referência %2/%3 ou mais de %4 meses antes dele.\r"
                       "Deseja corrigir a data?")
            .arg(data_nota.toString(QStringLiteral("dd/MM/yyyy")), mes.mid(0, 2), mes.mid(2))
            .arg(meses_antes_aceitos);
    if (principal_.dialogos().confirmacao_sim_nao(pergunta, this)) {
        dbedt_dtnf->setFocus();
        return false;
    }
    data_mantida_ = data_nota;
    return true;
}

void Tfrm_notas_inclusao::dbedt_dtnfExit()
{
    if (!dbedt_dtnf->editavel() || vazio(dbedt_dtnf))
        return;
    // A date the user goes back to correct gets no second question.
    if (corrige_data_da_chave())
        return;
    // Left for "&Gravar N.F.": the save asks about the open month, once.
    if (QApplication::focusWidget() == BitBtn1)
        return;
    if (data_nota_fora_do_mes())
        mantem_data_nota();
}

void Tfrm_notas_inclusao::dbedt_nrnfExit()
{
    if (!dbedt_nrnf->editavel() || apara(dbedt_nrnf->texto_mascara()).isEmpty())
        return;
    if (nota_duplicada()) {
        principal_.dialogos().mensagem(QStringLiteral("Ja Existe Uma nota com este CNPJ e Numero"), this);
        dbedt_nrproc->setFocus();
    }
}

bool Tfrm_notas_inclusao::nota_duplicada()
{
    // The row on screen (being corrected, or shown in the browse state) is not compared with
    // itself; a new row has no number yet.
    std::optional<qint64> propria;
    const QVariant controle = dm_.tab_movimento_atual->FieldByName(u"mov_cd_controle").AsVariant();
    if (!controle.isNull())
        propria = controle.toLongLong();
    return nota_existente(apara(dbedt_nrnf->texto_mascara()), apara(dbedt_cgcemitente->texto_mascara()), propria);
}

void Tfrm_notas_inclusao::btb_inserirnfClick()
{
    inicia_nota();
    dbedt_cgcemitente->setFocus();
}

void Tfrm_notas_inclusao::inicia_nota()
{
    Dataset& movimento = *dm_.tab_movimento_atual;
    movimento.Insert();
    movimento.FieldByName(u"mov_tp_gerado").setAsString(QStringLiteral("N"));
    movimento.FieldByName(u"mov_tp_retificadora").setAsString(QStringLiteral("N"));
}

void Tfrm_notas_inclusao::BitBtn3Click()
{
    // On an empty list this starts a new row instead, without the two "N" values (the save
    // gives them to it).
    dm_.tab_movimento_atual->Edit();
}

void Tfrm_notas_inclusao::BitBtn2Click()
{
    dm_.tab_movimento_atual->Cancel();
}

void Tfrm_notas_inclusao::BitBtn4Click()
{
    close();
}

void Tfrm_notas_inclusao::BitBtn1Click()
{
    grava(false);
}

void Tfrm_notas_inclusao::grava_e_proxima()
{
    grava(true);
}

bool Tfrm_notas_inclusao::grava(bool proxima)
{
    Dialogos& dialogos = principal_.dialogos();
    // 1. Every field filled; the note number on one line (a pasted tab or line break would
    // make a number no one can type again); 2. the issuer's CNPJ (a gap between its digits
    // raises the conversion error); 3. the state registration, exactly as typed. The same
    // tests as the import of invoice files (confere_nota).
    const CamposNota campos{dbedt_cgcemitente->texto_mascara(), dbedt_insces->texto_mascara(),
                            sem_literais(dbedt_nrproc),         sem_literais(dbedt_dtproc),
                            dbedt_nrnf->texto_mascara(),        sem_literais(dbedt_vlnf),
                            sem_literais(dbedt_dtnf)};
    const FalhaNota falha = confere_nota(campos);
    switch (falha) {
    case FalhaNota::Nenhuma:
    case FalhaNota::InscricaoInvalida:
        break;
    case FalhaNota::CampoVazio:
        dialogos.mensagem(mensagem_falha_nota(falha), this);
        return false;
    case FalhaNota::NumeroComQuebra:
        dialogos.mensagem(mensagem_falha_nota(falha), this);
        dbedt_nrnf->setFocus();
        return false;
    case FalhaNota::CnpjInvalido:
        dialogos.mensagem(mensagem_falha_nota(falha), this);
        dbedt_cgcemitente->setFocus();
        return false;
    }
    const bool inscricao_valida = falha == FalhaNota::Nenhuma;
    if (!inscricao_valida && dialogos.confirmacao_sim_nao(mensagem_falha_nota(falha), this)) {
        dbedt_insces->setFocus();
        return false;
    }
    // A note date far from the open month typed and saved without leaving its edit is asked
    // about here.
    grava_controles(*dm_.tab_movimento_atual);
    if (data_nota_fora_do_mes() && !mantem_data_nota())
        return false;
    // 4. The month still open and no duplicate; then the row is stored (grava_nota).
    grava_controles(*dm_.tab_movimento_atual);
    const ResultadoNota resultado = grava_nota(
        dm_, *dm_.tab_movimento_atual,
        PedidoNota{campos, sessao_.mes_referencia, sessao_.cnpj_unidade, !inscricao_valida});
    switch (resultado) {
    case ResultadoNota::Gravada:
        break;
    case ResultadoNota::Duplicada:
        dialogos.mensagem(mensagem_resultado_nota(resultado, sessao_.mes_referencia), this);
        dbedt_cgcemitente->setFocus();
        return false;
    default:
        // The month was closed meanwhile: the row keeps what was typed; the user may cancel
        // it and open the new month.
        dialogos.mensagem(mensagem_resultado_nota(resultado, sessao_.mes_referencia), this);
        return false;
    }
    Dataset& movimento = *dm_.tab_movimento_atual;
    // What the next note keeps: the stored row's issuer, registration and process.
    const char16_t* const mantidos[] = {u"mov_cd_cnpj", u"mov_nr_inscricao", u"mov_nr_processo", u"mov_dt_processo"};
    QVariant valores[std::size(mantidos)];
    for (size_t i = 0; i < std::size(mantidos); ++i)
        valores[i] = movimento.FieldByName(mantidos[i]).AsVariant();
    movimento.Refresh();
    if (proxima && btb_inserirnf->isEnabled()) {
        inicia_nota();
        for (size_t i = 0; i < std::size(mantidos); ++i)
            movimento.FieldByName(mantidos[i]).setAsVariant(valores[i]);
        dbedt_nrnf->setFocus();
        dbedt_nrnf->selectAll();
    } else if (btb_inserirnf->isEnabled()) {
        btb_inserirnf->setFocus();
    }
    return true;
}

void Tfrm_notas_inclusao::closeEvent(QCloseEvent* evento)
{
    trata([this] { FormClose(); });
    evento->accept();
    QMdiSubWindow::closeEvent(evento);
}

void Tfrm_notas_inclusao::FormClose()
{
    principal_.habilita_menu();
    Dataset& movimento = *dm_.tab_movimento_atual;
    if (editando(movimento))
        movimento.Cancel();
}

} // namespace orve
