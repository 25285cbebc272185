/*
 * Builds the note report and sends it to a printer, a preview or a PDF file. The layout is plain
 * data made once by monta_relatorio; Print and salva_pdf both go through imprime, which hands it
 * to imprime_relatorio with the table cursor and the current time. The report keeps a reference to
 * the cursor, not a copy, so the output follows the view the cursor has at that moment, and the
 * cursor must outlive any use of the report.
 */
#include "un_qr_nota.h"

#include "dataset.h"
#include "erros.h"

#include <QPageSize>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

namespace orve {

namespace {

// The report's fonts, each followed by a stand-in of like width for a system that lacks it, so
// that the columns keep the room the layout gives them.
QFont fonte(const QStringList& familias, double pontos, bool negrito = false)
{
    QFont f;
    f.setFamilies(familias);
    f.setPointSizeF(pontos);
    f.setBold(negrito);
    // Letters as typed: no ligatures ("fi" stays two letters, also for a reader of the PDF).
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

ItemBanda rotulo(const char* nome, const QString& texto, double esquerda, double topo, const QFont& f,
                 Qt::Alignment alinhamento = Qt::AlignLeft)
{
    return {QString::fromLatin1(nome), TipoItemBanda::Rotulo, texto, esquerda, topo, 0, f, alinhamento};
}

ItemBanda campo(const char* nome, const char* campo_dados, double esquerda, const QFont& f)
{
    return {QString::fromLatin1(nome), TipoItemBanda::CampoDados, QString::fromLatin1(campo_dados), esquerda, 0, 0, f,
            Qt::AlignLeft};
}

RelatorioBandas monta_relatorio()
{
    const QStringList verdana = {QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")};
    const QStringList tahoma = {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial")};
    const QFont titulo = fonte(verdana, 14);
    const QFont base = fonte(tahoma, 10);
    const QFont coluna = fonte(verdana, 9, true);

    RelatorioBandas r;
    r.nome = QStringLiteral("QuickRep1");
    // Letter, portrait, 10 mm on every side.
    r.pagina = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                           QPageLayout::Millimeter);

    r.cabecalho.nome = QStringLiteral("QRBand1");
    r.cabecalho.altura = 24.1;
    r.cabecalho.linha_inferior = true;
    r.cabecalho.itens = {
        rotulo("QRLabel1", QStringLiteral("ORVE - Orvenal"), 0, 2.1, titulo, Qt::AlignHCenter),
        rotulo("QRLabel2", QStringLiteral("Relatório Sintético de Notas do Sistema"), 0, 8.5, base, Qt::AlignHCenter),
        {QStringLiteral("QRSysData1"), TipoItemBanda::DataHoraImpressao, {}, 2.1, 12.7, 0, base, Qt::AlignLeft},
        {QStringLiteral("QRSysData2"), TipoItemBanda::NumeroPagina, {}, 160.9, 12.7, 33.9, base, Qt::AlignRight},
        rotulo("QRLabel3", QStringLiteral("CNPJ"), 8.5, 18.5, coluna),
        rotulo("QRLabel4", QStringLiteral("Nº Nota F."), 38.1, 18.5, coluna),
        rotulo("QRLabel5", QStringLiteral("Data Nota F."), 65.6, 18.5, coluna),
        rotulo("QRLabel6", QStringLiteral("Vl Nota F."), 99.5, 18.5, coluna),
        rotulo("QRLabel7", QStringLiteral("Retificadora?"), 131.2, 18.5, coluna),
        rotulo("QRLabel8", QStringLiteral("Insc. Estadual."), 169.3, 18.5, coluna),
    };

    r.detalhe.nome = QStringLiteral("QRSubDetail1");
    r.detalhe.altura = 5.0;
    r.detalhe.linha_inferior = true;
    // From the second column on, each field starts at the same left position as its title in the
    // page header (38.1, 65.6, 99.5, 131.2, 169.3), so moving a column means changing both lists.
    // The CNPJ is the exception: it starts at 4.2, under a title at 8.5.
    r.detalhe.itens = {
        campo("QRDBText1", "mov_cd_cnpj", 4.2, base),
        campo("QRDBText2", "mov_nr_nf", 38.1, base),
        campo("QRDBText3", "mov_dt_notaf", 65.6, base),
        campo("QRDBText4", "mov_vl_valor", 99.5, base),
        campo("QRDBText5", "mov_tp_retificadora", 131.2, base),
        campo("QRDBText6", "mov_nr_inscricao", 169.3, base),
    };
    return r;
}

} // namespace

std::unique_ptr<QPrinter> impressora_padrao()
{
    const QPrinterInfo padrao = QPrinterInfo::defaultPrinter();
    if (padrao.isNull())
        return nullptr;
    auto impressora = std::make_unique<QPrinter>(padrao, QPrinter::HighResolution);
    impressora->setDocName(QStringLiteral("Relatório Sintético de Notas do Sistema"));
    return impressora;
}

// An empty relogio is replaced by the system clock, so imprime can call relogio_ without testing
// it.
Tqr_nota::Tqr_nota(QObject* owner, Dataset& tabela, Relogio relogio)
    : QObject(owner), tabela_(tabela),
      relogio_(relogio ? std::move(relogio) : Relogio([] { return QDateTime::currentDateTime(); })),
      QuickRep1_(monta_relatorio())
{
    setObjectName(QStringLiteral("qr_nota"));
}

Tqr_nota::~Tqr_nota() = default;

ResultadoImpressao Tqr_nota::imprime(QPagedPaintDevice& dispositivo, const ProgressoImpressao& progresso)
{
    // relogio_ is called once per run, so the whole report carries one date and time, and a second
    // run gets a new one.
    return imprime_relatorio(QuickRep1_, tabela_, dispositivo, relogio_(), progresso);
}

int Tqr_nota::paginas_previstas() const
{
    // Without an open cursor there are no rows to measure, and one page is answered instead.
    return tabela_.Active() ? paginas_do_relatorio(QuickRep1_, tabela_) : 1;
}

bool Tqr_nota::Print(QPrinter& impressora, const ProgressoImpressao& progresso)
{
    // One copy, simplex, every page, the printer's automatic paper source.
    impressora.setCopyCount(1);
    impressora.setDuplex(QPrinter::DuplexNone);
    impressora.setPrintRange(QPrinter::AllPages);
    impressora.setPaperSource(QPrinter::Auto);
    bool completo = true;
    // The wrapper remembers that progresso asked to stop. If it answers false at page 2, completo
    // turns false, imprime is told to stop, and the job is aborted below; without a progresso each
    // page simply goes on.
    imprime(impressora, [&](int pagina) {
        if (!progresso || progresso(pagina))
            return true;
        completo = false;
        return false;
    });
    if (!completo)
        impressora.abort();
    return completo;
}

ResultadoImpressao Tqr_nota::salva_pdf(const QString& arquivo)
{
    // QSaveFile writes to a temporary file and puts it in the target's place only in commit.
    // Leaving by an exception before that discards the temporary file and keeps an older PDF as it
    // was.
    QSaveFile saida(arquivo);
    if (!saida.open(QIODevice::WriteOnly))
        throw ErroComTexto(QStringLiteral("Não foi possível gravar o arquivo \"%1\":\r%2").arg(arquivo, saida.errorString()));
    ResultadoImpressao r;
    {
        // The inner block ends the writer's life before commit: it holds a pointer to saida and
        // must be through with it by then.
        QPdfWriter pdf(&saida);
        pdf.setCreator(QStringLiteral("ORVE - Orvenal"));
        pdf.setTitle(QStringLiteral("Relatório Sintético de Notas do Sistema"));
        r = imprime(pdf);
    }
    // An error met while writing, such as a full disk, comes out here: QSaveFile remembers it and
    // commit then fails.
    if (!saida.commit())
        throw ErroComTexto(QStringLiteral("Não foi possível gravar o arquivo \"%1\":\r%2").arg(arquivo, saida.errorString()));
    return r;
}

} // namespace orve
