#include "un_manual.h"

#include "aplicacao_orve.h"

#include <QDir>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

static void inicia_recursos_manual()
{
    Q_INIT_RESOURCE(manual);
}

namespace orve {

QPointer<Tfrm_manual> frm_manual;

namespace {

// Window object name -> its section of the manual.
const std::pair<const char*, const char*> secoes[] = {
    {"frm_menu", "janelas.html#frm_menu"},
    {"frm_splash", "janelas.html#frm_menu"},
    {"frm_sobre", "janelas.html#frm_sobre"},
    {"frm_login", "janelas.html#frm_login"},
    {"frm_unidadesgestoras", "janelas.html#frm_unidadesgestoras"},
    {"frm_mesref", "janelas.html#frm_mesref"},
    {"frm_notas_inclusao", "janelas.html#frm_notas_inclusao"},
    {"frm_notas_edicao", "janelas.html#frm_notas_edicao"},
    {"frm_sele_notas", "janelas.html#frm_sele_notas"},
    {"frm_mesref_nov", "janelas.html#frm_mesref_nov"},
    {"frm_importa_xml", "janelas.html#frm_importa_xml"},
    {"frm_historico", "janelas.html#frm_historico"},
    {"frm_restaura", "janelas.html#frm_restaura"},
    {"dlg_formatacao", "fechamento.html#formatar"},
};

} // namespace

QString pagina_do_manual(const QString& nome_objeto)
{
    for (const auto& [nome, pagina] : secoes)
        if (nome_objeto == QLatin1String(nome))
            return QString::fromLatin1(pagina);
    return pagina_inicial_manual;
}

QStringList janelas_no_manual()
{
    QStringList nomes;
    for (const auto& s : secoes)
        nomes << QString::fromLatin1(s.first);
    return nomes;
}

Tfrm_manual::Tfrm_manual(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowStaysOnTopHint)
{
    inicia_recursos_manual();
    setObjectName(QStringLiteral("frm_manual"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Manual do Usuário"));
    resize(640, 520);

    navegador = new QTextBrowser(this);
    navegador->setObjectName(QStringLiteral("navegador"));
    navegador->setAccessibleName(QStringLiteral("Página do manual"));
    navegador->setSearchPaths({pasta_manual});
    navegador->setOpenLinks(true);
    navegador->setOpenExternalLinks(false);

    auto* inicio = new QPushButton(QStringLiteral("&Início"), this);
    inicio->setObjectName(QStringLiteral("btn_inicio"));
    auto* voltar = new QPushButton(QStringLiteral("&Voltar"), this);
    voltar->setObjectName(QStringLiteral("btn_voltar"));
    voltar->setEnabled(false);
    auto* fechar = new QPushButton(QStringLiteral("&Fechar"), this);
    fechar->setObjectName(QStringLiteral("btn_fechar"));
    conecta_tratando(inicio, &QPushButton::clicked, this, dialogos_do_tratador(), [this] { mostra(pagina_inicial_manual); });
    connect(voltar, &QPushButton::clicked, navegador, &QTextBrowser::backward);
    connect(navegador, &QTextBrowser::backwardAvailable, voltar, &QPushButton::setEnabled);
    connect(fechar, &QPushButton::clicked, this, &QWidget::close);

    auto* botoes = new QHBoxLayout;
    botoes->addWidget(inicio);
    botoes->addWidget(voltar);
    botoes->addStretch(1);
    botoes->addWidget(fechar);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(navegador, 1);
    layout->addLayout(botoes);

    mostra(pagina_inicial_manual);
}

Tfrm_manual::~Tfrm_manual() = default;

void Tfrm_manual::showEvent(QShowEvent* evento)
{
    QWidget::showEvent(evento);
    // Centred on the screen when it appears, as the about window, and never taller or wider
    // than the screen's free area with the window's frame (a small screen or a large scale):
    // the page scrolls inside, the buttons stay in sight.
    if (const QScreen* tela = screen()) {
        // The frame's margins; before the window is first mapped they are not known yet: a
        // usual title bar and border.
        const QRect quadro = frameGeometry(), cliente = geometry();
        QMargins moldura(cliente.left() - quadro.left(), cliente.top() - quadro.top(), quadro.right() - cliente.right(),
                         quadro.bottom() - cliente.bottom());
        if (moldura.top() <= 0)
            moldura = QMargins(4, fontMetrics().height() + 12, 4, 4);
        const QRect area = tela->availableGeometry().marginsRemoved(moldura);
        QRect janela(QPoint(0, 0), size().boundedTo(area.size()));
        janela.moveCenter(area.center());
        setGeometry(janela); // the client area: the frame goes around it, inside the screen
    }
}

void Tfrm_manual::mostra(const QString& pagina)
{
    navegador->setSource(QUrl(QStringLiteral("qrc") + pasta_manual + pagina));
}

} // namespace orve
