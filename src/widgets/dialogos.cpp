/*
 * Turns requests for messages, questions, a print preview or a file choice into modal Qt dialogs
 * and brings back the user's answer. A request first goes through janela_dona to find its owner,
 * then the dialog is built and filled, prepara_dialogo settles its stacking, and exec blocks until
 * it closes. The dialogs are heap objects held by QPointer, because their owner can destroy them
 * during exec. The preview also draws its pages a second time on a printer whose paint engine
 * records text instead of ink, which gives screen readers something to read. The application title
 * is the one piece of state shared between calls.
 */
#include "dialogos.h"

#include "aplicacao_orve.h"
#include "locale_orve.h"

#include <QApplication>
#include <QFileDialog>
#include <QPushButton>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QComboBox>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintEngine>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QSpacerItem>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace orve {

TipoDialogo Dialogos::tipo_do_dialogo(TipoPergunta tipo)
{
    switch (tipo) {
    case TipoPergunta::SimNao: return TipoDialogo::ConfirmacaoSimNao;
    case TipoPergunta::OkCancelar: return TipoDialogo::ConfirmacaoOkCancelar;
    case TipoPergunta::AvisoSimNao: return TipoDialogo::AvisoSimNao;
    }
    // Reached only by a value outside the three cases above, which is then asked as a plain Yes/No
    // question.
    return TipoDialogo::ConfirmacaoSimNao;
}

void RespostasDaJanela::informa(const QString& texto)
{
    dialogos_.mensagem(texto, dono_);
}

// Goes through the public methods of Dialogos, which accept an owner; the Interlocutor methods of
// Dialogos itself pass a null one.
bool RespostasDaJanela::pergunta(TipoPergunta tipo, const QString& texto, BotaoPadrao padrao)
{
    switch (tipo) {
    case TipoPergunta::SimNao: return dialogos_.confirmacao_sim_nao(texto, dono_, padrao);
    case TipoPergunta::OkCancelar: return dialogos_.confirmacao_ok_cancelar(texto, dono_, padrao);
    case TipoPergunta::AvisoSimNao: return dialogos_.aviso_sim_nao(texto, dono_, padrao);
    }
    // A kind not listed above shows nothing and counts as refusal, so an operation never takes it
    // for consent.
    return false;
}

std::optional<QString> RespostasDaJanela::escolhe_formatacao(const QString& pasta)
{
    return dialogos_.formatacao_disquete(pasta, dono_);
}

namespace {

// A static inside the function is built on the first call, so the title is ready however early it
// is asked for. Reader and setter both work on this one string through the reference.
QString& titulo_guardado()
{
    static QString titulo = QStringLiteral("ORVE - Orvenal.");
    return titulo;
}

bool fica_no_topo(const QWidget* w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// A visible window the user sees as one: no popup, tooltip or splash-like borderless picture
// counts as a preferred owner.
bool janela_comum(const QWidget* w)
{
    // Child widgets and hidden windows cannot own a dialog. Frameless windows do pass this test;
    // janela_dona merely ranks them lower.
    if (!w->isVisible() || !w->isWindow())
        return false;
    const Qt::WindowType tipo = w->windowType();
    return tipo != Qt::Popup && tipo != Qt::ToolTip && tipo != Qt::SplashScreen && tipo != Qt::Desktop;
}

// The window manager writes the caption beside the window's icon and buttons, usually in a
// bold face: the box is made at least that wide, so the title is never cut short.
void garante_titulo_inteiro(QMessageBox& caixa)
{
    // Measured in bold because that is the wider face. The caption must already be set, or the
    // width comes from an empty or older title.
    QFont fonte = caixa.font();
    fonte.setBold(true);
    const int titulo = QFontMetrics(fonte).horizontalAdvance(caixa.windowTitle());
    // A quarter more than the measured text, plus a fixed margin: a caption of 200 pixels gives
    // 200 * 5 / 4 + 140 = 390.
    const int largura = titulo * 5 / 4 + 140;
    // QMessageBox computes its own size from its layout, so a plain resize would not last. A
    // spacer of no height in a new last row, spanning all the columns, forces the width from
    // inside. With another kind of layout the box keeps its natural width.
    if (auto* grade = qobject_cast<QGridLayout*>(caixa.layout()))
        grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grade->rowCount(), 0, 1,
                       grade->columnCount());
}

} // namespace

QString titulo_aplicacao() { return titulo_guardado(); }
// Dialogs already open keep their caption, since the title is copied into each box when it is
// built.
void define_titulo_aplicacao(const QString& titulo) { titulo_guardado() = titulo; }

QString nome_do_tipo(TipoDialogo tipo)
{
    switch (tipo) {
    case TipoDialogo::Mensagem: return QStringLiteral("mensagem");
    case TipoDialogo::ConfirmacaoSimNao: return QStringLiteral("confirmação Sim/Não");
    case TipoDialogo::ConfirmacaoOkCancelar: return QStringLiteral("confirmação OK/Cancelar");
    case TipoDialogo::AvisoSimNao: return QStringLiteral("aviso Sim/Não");
    case TipoDialogo::Erro: return QStringLiteral("erro");
    case TipoDialogo::VisualizacaoImpressao: return QStringLiteral("visualização da impressão");
    case TipoDialogo::SalvarArquivo: return QStringLiteral("escolha do arquivo a salvar");
    case TipoDialogo::Formatacao: return QStringLiteral("formatação do disquete");
    case TipoDialogo::AbrirArquivos: return QStringLiteral("escolha dos arquivos a ler");
    }
    return {};
}

// The pairs must go first: replacing lone "\r" first would turn "a\r\nb" into "a\n\nb", with an
// empty line in between.
QString quebras_de_linha(const QString& texto)
{
    QString t = texto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return t;
}

// Tries the candidates from the most specific to the least, and returns at the first that fits. A
// request from a hidden window falls through to the others, as a dialog over it would have no
// visible owner.
QWidget* janela_dona(QWidget* pedido)
{
    if (pedido && pedido->window()->isVisible())
        return pedido->window();
    // An active modal dialog blocks the windows behind it, so a new dialog has to belong to it
    // rather than to one of those.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    if (QWidget* ativa = QApplication::activeWindow(); ativa && janela_comum(ativa))
        return ativa;
    // No window has the keyboard: the stay-on-top windows lie above the others.
    QWidget* escolhida = nullptr;
    int melhor = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!janela_comum(w))
            continue;
        const bool com_borda = !w->windowFlags().testFlag(Qt::FramelessWindowHint);
        // A border weighs more than staying on top: framed and on top scores 4, framed 3,
        // frameless and on top 2, frameless 1.
        const int nota = 1 + (com_borda ? 2 : 0) + (fica_no_topo(w) ? 1 : 0);
        // Strictly greater, so the first of equals is kept. Starting from 0, even a score of 1
        // wins, and null remains only when no ordinary window is visible.
        if (nota > melhor) {
            melhor = nota;
            escolhida = w;
        }
    }
    return escolhida;
}

void prepara_dialogo(QDialog& dialogo, QWidget* dono)
{
    bool no_topo = dono && fica_no_topo(dono);
    // The owner alone is not enough: another stay-on-top window of the program would cover a
    // dialog lacking the flag. The dialog itself is skipped, so it cannot be its own reason.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (!no_topo && w != &dialogo && janela_comum(w) && fica_no_topo(w))
            no_topo = true;
    // Changing window flags hides a widget that is already visible, so this has to run before
    // exec.
    if (no_topo)
        dialogo.setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

bool DialogosQt::mostrar(TipoDialogo tipo, const QString& texto, QWidget* dono)
{
    // The default button passed here matters only for questions; message and error boxes have a
    // single OK button.
    return mostrar_pergunta(tipo, texto, dono, BotaoPadrao::Sim);
}

bool DialogosQt::mostrar_pergunta(TipoDialogo tipo, const QString& texto, QWidget* dono, BotaoPadrao padrao)
{
    const bool nao = padrao == BotaoPadrao::Nao;
    QWidget* janela = janela_dona(dono);
    // On the heap, watched: a dialog dies with its owner, which may go while the box waits.
    QPointer<QMessageBox> caixa = new QMessageBox(janela);
    // Plain text keeps Qt from reading "<" or "&" in a message as markup.
    caixa->setTextFormat(Qt::PlainText);
    caixa->setText(quebras_de_linha(texto));
    switch (tipo) {
    case TipoDialogo::Mensagem:
        caixa->setWindowTitle(titulo_aplicacao());
        caixa->setIcon(QMessageBox::NoIcon);
        caixa->setStandardButtons(QMessageBox::Ok);
        break;
    case TipoDialogo::ConfirmacaoSimNao:
        caixa->setWindowTitle(QStringLiteral("Confirmação"));
        caixa->setIcon(QMessageBox::Question);
        caixa->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        caixa->setDefaultButton(nao ? QMessageBox::No : QMessageBox::Yes);
        break;
    case TipoDialogo::ConfirmacaoOkCancelar:
        caixa->setWindowTitle(QStringLiteral("Confirmação"));
        caixa->setIcon(QMessageBox::Question);
        caixa->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        caixa->setDefaultButton(nao ? QMessageBox::Cancel : QMessageBox::Ok);
        break;
    case TipoDialogo::AvisoSimNao:
        caixa->setWindowTitle(QStringLiteral("Aviso"));
        caixa->setIcon(QMessageBox::Warning);
        caixa->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        caixa->setDefaultButton(nao ? QMessageBox::No : QMessageBox::Yes);
        break;
    // Kinds that have no message box form, such as the file choosers, also end here and appear as
    // an error box.
    case TipoDialogo::Erro:
    default:
        caixa->setWindowTitle(titulo_aplicacao());
        caixa->setIcon(QMessageBox::Critical);
        caixa->setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Comes after the switch because it measures the caption chosen there.
    garante_titulo_inteiro(*caixa);
    prepara_dialogo(*caixa, janela);
    const int resposta = caixa->exec();
    // The pointer is null if the owner took the box with it, and deleting null does nothing.
    delete caixa.data();
    // Closing a question with Esc or the window's button yields No or Cancel, hence false. A box
    // destroyed while waiting is not consent either.
    return resposta == QMessageBox::Yes || resposta == QMessageBox::Ok;
}

namespace {

// A paint engine that keeps the text drawn on each page, and draws nothing.
class MotorTexto : public QPaintEngine {
public:
    // The height is rounded to a whole number so that it can serve as a key for grouping pieces
    // into lines; x stays exact for sorting within a line.
    struct Trecho {
        int pagina;
        int y;
        qreal x;
        QString texto;
    };
    // Claiming all features makes QPainter hand over its calls without emulating them, so
    // transformations are left to this engine, as drawTextItem does.
    MotorTexto() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return ativo = true; }
    bool end() override
    {
        ativo = false;
        return true;
    }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawTextItem(const QPointF& ponto, const QTextItem& item) override
    {
        // The point arrives in the painter's logical coordinates. Mapping it to device coordinates
        // makes pieces drawn under different translations or scales comparable: heights 99.8 and
        // 100.2 both round to 100 and share a line.
        const QPointF onde = state->transform().map(ponto);
        trechos.push_back({pagina, qRound(onde.y()), onde.x(), item.text()});
    }
    Type type() const override { return QPaintEngine::User; }

    // Counted from 0 and advanced by ImpressaoTexto::newPage, so each piece is stamped with the
    // page current when it was drawn.
    int pagina = 0;
    bool ativo = false;
    std::vector<Trecho> trechos;
};

// The printer's own engine answers for the page (its size, resolution, layout); the pages
// are counted and their text kept by MotorTexto.
class ImpressaoTexto : public QPrintEngine {
public:
    ImpressaoTexto(QPrintEngine& original, MotorTexto& motor) : original_(original), motor_(motor) {}
    void setProperty(PrintEnginePropertyKey chave, const QVariant& valor) override { original_.setProperty(chave, valor); }
    QVariant property(PrintEnginePropertyKey chave) const override { return original_.property(chave); }
    bool newPage() override
    {
        ++motor_.pagina;
        return true;
    }
    bool abort() override { return true; }
    int metric(QPaintDevice::PaintDeviceMetric m) const override { return original_.metric(m); }
    // Active while painting: QPrinter::newPage asks before it turns the page, and the page's
    // layout is changed only before.
    QPrinter::PrinterState printerState() const override { return motor_.ativo ? QPrinter::Active : QPrinter::Idle; }

private:
    // Both are borrowed: whoever builds this object keeps them alive longer than it.
    QPrintEngine& original_;
    MotorTexto& motor_;
};

// The engines live longer than the printer that uses them. `medidas` is a printer never
// painted on, of the preview's page: its engine answers for the page's size and resolution.
struct MotoresDeTexto {
    explicit MotoresDeTexto(const QPrinter& modelo)
    {
        medidas.setOutputFormat(QPrinter::PdfFormat); // never a real printer: nothing is sent anywhere
        medidas.setResolution(modelo.resolution());
        medidas.setPageLayout(modelo.pageLayout());
        // Fetched after the output format is set, since choosing a format can replace the
        // printer's engine and leave this reference dangling.
        impressao = std::make_unique<ImpressaoTexto>(*medidas.printEngine(), motor);
    }
    // Members are destroyed in reverse order, so `impressao` goes before the two engines it refers
    // to. Keep it declared last.
    QPrinter medidas;
    MotorTexto motor;
    std::unique_ptr<ImpressaoTexto> impressao;
};

class ImpressoraDeTexto : public QPrinter {
public:
    explicit ImpressoraDeTexto(MotoresDeTexto& motores) : motor_(motores.motor)
    {
        // Set before setEngines, because a later change of format could replace the engines
        // installed there.
        setOutputFormat(QPrinter::PdfFormat);
        // Frees the printer's own engine; these two are the motores' own.
        setEngines(motores.impressao.get(), &motor_);
    }

    QString texto() const
    {
        // Lines by page and height, each line's pieces from left to right.
        std::map<std::pair<int, int>, std::vector<std::pair<qreal, QString>>> linhas;
        // Blank pieces are dropped, so a page without text gets no heading: with text on pages 0
        // and 2, the result has "Página 1" and "Página 3".
        for (const MotorTexto::Trecho& t : motor_.trechos)
            if (!t.texto.trimmed().isEmpty())
                linhas[{t.pagina, t.y}].push_back({t.x, t.texto.trimmed()});
        QStringList saida;
        // No page has this number, so the first line always opens a heading.
        int pagina = -1;
        for (auto& [onde, pedacos] : linhas) {
            if (onde.first != pagina) {
                pagina = onde.first;
                if (!saida.isEmpty())
                    saida << QString();
                saida << QStringLiteral("Página %1").arg(pagina + 1);
            }
            // Pieces come in drawing order, not reading order: "10,00" at x 300 drawn before
            // "Total" at x 20 still reads "Total   10,00".
            std::sort(pedacos.begin(), pedacos.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            QStringList linha;
            for (const auto& p : pedacos)
                linha << p.second;
            saida << linha.join(QStringLiteral("   "));
        }
        return saida.join(QLatin1Char('\n'));
    }

private:
    MotorTexto& motor_;
};

// The preview's own controls named for a screen reader, and the report's text under the
// pages, where it reads it line by line.
void nomeia_previa(QPrintPreviewDialog& previa, const QString& titulo, const QString& texto)
{
    if (auto* paginas = previa.findChild<QPrintPreviewWidget*>()) {
        paginas->setAccessibleName(QStringLiteral("Páginas do relatório"));
        paginas->setAccessibleDescription(titulo);
        for (auto* vista : paginas->findChildren<QGraphicsView*>()) {
            vista->setAccessibleName(QStringLiteral("Páginas do relatório"));
            vista->setAccessibleDescription(titulo);
            vista->viewport()->setAccessibleName(QStringLiteral("Área das páginas"));
            vista->viewport()->setAccessibleDescription(titulo);
        }
        // The text box is created only once there is a layout to hold it; otherwise it would float
        // over the preview's corner.
        if (auto* caixa = qobject_cast<QVBoxLayout*>(previa.layout())) {
            auto* leitura = new QPlainTextEdit(&previa);
            leitura->setObjectName(QStringLiteral("texto_relatorio"));
            leitura->setReadOnly(true);
            leitura->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
            leitura->setPlainText(texto);
            leitura->setAccessibleName(QStringLiteral("Texto do relatório"));
            leitura->setAccessibleDescription(titulo);
            // Tab leaves the box instead of being kept by it, so keyboard users can move on to the
            // other controls.
            leitura->setTabChangesFocus(true);
            const int linha = leitura->fontMetrics().lineSpacing();
            // Room for about five lines: with a spacing of 16 and a frame of 1, 16 * 5 + 2 * 1 + 8
            // = 90 pixels. Longer text scrolls.
            leitura->setFixedHeight(linha * 5 + 2 * leitura->frameWidth() + 8);
            caixa->addWidget(leitura);
        }
    }
    for (auto* barra : previa.findChildren<QToolBar*>()) {
        for (auto* zoom : barra->findChildren<QComboBox*>()) {
            zoom->setAccessibleName(QStringLiteral("Zoom"));
            if (QLineEdit* e = zoom->lineEdit())
                e->setAccessibleName(QStringLiteral("Zoom"));
        }
        // This search also finds the edit field inside the zoom box, named just above. The test
        // for an empty name keeps it from being renamed, so the zoom loop must come first.
        for (auto* e : barra->findChildren<QLineEdit*>())
            if (e->accessibleName().isEmpty())
                e->setAccessibleName(QStringLiteral("Página"));
    }
}

} // namespace

QString texto_das_paginas(const DesenhoPaginas& desenha, const QPrinter& modelo)
{
    // Declared before the printer so that it is destroyed after it; the printer holds pointers to
    // these engines. An exception from `desenha` passes on to the caller.
    MotoresDeTexto motores(modelo);
    ImpressoraDeTexto impressora(motores);
    desenha(impressora);
    return impressora.texto();
}

void DialogosQt::mostrar_impressao(const QString& titulo, const DesenhoPaginas& desenha, QWidget* dono)
{
    QWidget* janela = janela_dona(dono);
    QPointer<QPrintPreviewDialog> previa = new QPrintPreviewDialog(janela);
    previa->setWindowTitle(titulo);
    previa->setWindowState(Qt::WindowMaximized);
    // paintRequested comes again whenever the preview needs its pages redrawn, so `desenha` must
    // be able to run several times. Holding it by reference works because exec keeps this
    // function, and so the caller's argument, alive while the preview is open.
    QObject::connect(previa.data(), &QPrintPreviewDialog::paintRequested, previa.data(),
                     [this, &desenha, previa](QPrinter* impressora) {
                         executa_tratando(*this, previa.data(), [&] { desenha(*impressora); });
                     });
    // The text the pages show, for a screen reader; a failure while drawing shows once, when
    // the preview draws.
    QString texto;
    try {
        texto = texto_das_paginas(desenha, *previa->printer());
    } catch (...) {
        // The preview still opens, with an empty text box under the pages.
        texto.clear();
    }
    nomeia_previa(*previa, titulo, texto);
    prepara_dialogo(*previa, janela);
    previa->exec();
    delete previa.data();
}

QString DialogosQt::mostrar_salvar_arquivo(const QString& titulo, const QString& nome_sugerido, const QString& filtro,
                                           QWidget* dono)
{
    QWidget* janela = janela_dona(dono);
    // The suggested name goes in as the starting directory; when it includes a file name, Qt opens
    // its folder and fills the name in.
    QPointer<QFileDialog> escolha = new QFileDialog(janela, titulo, nome_sugerido, filtro);
    escolha->setAcceptMode(QFileDialog::AcceptSave);
    escolha->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: a desktop's native one could not be kept above the stay-on-top windows.
    escolha->setOption(QFileDialog::DontUseNativeDialog, true);
    // Qt ignores a proxy model while a native dialog is in use, so the option above has to be set
    // first.
    escolha->setProxyModel(modelo_arquivos_no_locale(escolha));
    prepara_dialogo(*escolha, janela);
    QString caminho;
    // exec runs first, and the pointer is tested before it is used again, because the dialog may
    // be gone by then. An empty path therefore covers both giving up and losing the owner.
    if (escolha->exec() == QDialog::Accepted && escolha && !escolha->selectedFiles().isEmpty())
        caminho = escolha->selectedFiles().constFirst();
    delete escolha.data();
    return caminho;
}

QStringList DialogosQt::mostrar_abrir_arquivos(const QString& titulo, const QString& filtro, QWidget* dono)
{
    QWidget* janela = janela_dona(dono);
    QPointer<QFileDialog> escolha = new QFileDialog(janela, titulo, QString(), filtro);
    escolha->setAcceptMode(QFileDialog::AcceptOpen);
    escolha->setFileMode(QFileDialog::ExistingFiles);
    escolha->setOption(QFileDialog::DontUseNativeDialog, true);
    escolha->setProxyModel(modelo_arquivos_no_locale(escolha));
    // The whole folder shown, in place of files picked one by one.
    constexpr int pasta_inteira = 2;
    // The result code 2 stands apart from QDialog's Rejected (0) and Accepted (1), so this button
    // can be told from both after exec.
    auto* usar_pasta = new QPushButton(QStringLiteral("Usar a &Pasta Atual"), escolha);
    // Ends the dialog directly, without the check for a selected file that accepting makes. The
    // cast is needed because QFileDialog makes done protected while QDialog has it public; the
    // call is still virtual.
    QObject::connect(usar_pasta, &QPushButton::clicked, escolha, [escolha] { static_cast<QDialog*>(escolha.data())->done(pasta_inteira); });
    // A new row below the existing ones, across all columns. It relies on Qt's own dialog having a
    // grid layout.
    if (auto* grade = qobject_cast<QGridLayout*>(escolha->layout()))
        grade->addWidget(usar_pasta, grade->rowCount(), 0, 1, grade->columnCount());
    prepara_dialogo(*escolha, janela);
    QStringList escolhidos;
    const int resultado = escolha->exec();
    // The choice is read before the delete below, and only if the dialog survived exec; otherwise
    // the list stays empty, as when the user gives up.
    if (escolha) {
        if (resultado == pasta_inteira)
            escolhidos << escolha->directory().absolutePath();
        else if (resultado == QDialog::Accepted)
            escolhidos = escolha->selectedFiles();
    }
    delete escolha.data();
    return escolhidos;
}

} // namespace orve
