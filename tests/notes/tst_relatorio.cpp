// The note report drawn into real PDF files, read back by poppler (pdftotext, pdftoppm).
#include "apoio_listagem.h"
#include "apoio_testes.h"
#include "erros.h"
#include "un_qr_nota.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

using namespace orve;
using namespace orve::teste;

namespace {

const QDateTime momento_fixo(QDate(2025, 1, 31), QTime(14, 5, 9));

// Page margin and header positions of the report, in millimetres.
constexpr double margem = 10.0;

} // namespace

class TesteRelatorio : public QObject {
    Q_OBJECT

    std::unique_ptr<BancoTemporario> banco_;
    std::unique_ptr<Dataset> tabela_;
    std::unique_ptr<Tqr_nota> relatorio_;

    // The listing's cursor: MOVIMENTO filtered to one sent state, value as currency.
    void abre_vista(const QString& gerado)
    {
        tabela_->setFilter(Filtro::igual(QStringLiteral("mov_tp_gerado"), gerado));
        tabela_->Open();
    }

    QString pdf_do_relatorio(ResultadoImpressao* resultado = nullptr)
    {
        const QString arquivo = banco_->pasta.arquivo(QStringLiteral("relatorio.pdf"));
        const ResultadoImpressao r = relatorio_->salva_pdf(arquivo);
        if (resultado)
            *resultado = r;
        return arquivo;
    }

private slots:
    void init()
    {
        banco_ = std::make_unique<BancoTemporario>();
        tabela_ = std::make_unique<Dataset>(QString::fromLatin1(nome_banco), QStringLiteral("tab_movimento"));
        tabela_->setTableName(QStringLiteral("movimento"));
        tabela_->FieldByName(u"mov_vl_valor").setMoeda(true);
        relatorio_ = std::make_unique<Tqr_nota>(nullptr, *tabela_, [] { return momento_fixo; });
    }

    void cleanup()
    {
        relatorio_.reset();
        tabela_.reset();
        banco_.reset();
    }

    // Title, column titles, printing moment, page number, and one line per note of the view in
    // the cursor's order, each value in its display form; notes of the other view stay out.
    void uma_linha_por_nota_em_forma_de_exibicao()
    {
        NotaTeste a;
        a.nf = QStringLiteral("000123");
        a.emitente = QStringLiteral("11222333000181");
        a.data = QDate(2024, 3, 5);
        a.valor = 1234.5;
        a.retificadora = QStringLiteral("S");
        a.inscricao = QStringLiteral("110042490114");
        grava_nota(a);
        grava_nota(QStringLiteral("ENVIADA1"), QStringLiteral("S"));
        NotaTeste b = a;
        b.nf = QStringLiteral("77");
        b.emitente = QStringLiteral("40718265000144");
        b.data = QDate(2023, 12, 31);
        b.valor = 0.1;
        b.retificadora = QStringLiteral("N");
        b.inscricao = QStringLiteral("ISENTO");
        grava_nota(b);
        abre_vista(QStringLiteral("N"));

        ResultadoImpressao r;
        const QString texto = pdftotext(pdf_do_relatorio(&r), {QStringLiteral("-layout")});
        QCOMPARE(r.paginas, 1);
        QCOMPARE(r.linhas, 2);
        QCOMPARE(texto.count(QLatin1Char('\f')), 1);
        for (const QString& t : {QStringLiteral("ORVE - Orvenal"), QStringLiteral("Relatório Sintético de Notas do Sistema"),
                                 QStringLiteral("CNPJ"), QStringLiteral("Nº Nota F."), QStringLiteral("Data Nota F."),
                                 QStringLiteral("Vl Nota F."), QStringLiteral("Retificadora?"),
                                 QStringLiteral("Insc. Estadual."), QStringLiteral("31/01/2025 14:05:09")})
            QVERIFY2(texto.contains(t), qPrintable(t));
        QVERIFY(!texto.contains(QStringLiteral("ENVIADA1")));

        const QStringList linhas = texto.split(QLatin1Char('\n'));
        auto linha_com = [&](const QString& s) {
            for (const QString& l : linhas)
                if (l.contains(s))
                    return l.simplified();
            return QString();
        };
        // Currency and short date of the locale (pt_BR here); the value's blank may be a
        // non-breaking one.
        QCOMPARE(linha_com(QStringLiteral("000123")).replace(QChar(0xA0), QLatin1Char(' ')),
                 QStringLiteral("11222333000181 000123 05/03/2024 R$ 1.234,50 S 110042490114"));
        QCOMPARE(linha_com(QStringLiteral("ISENTO")).replace(QChar(0xA0), QLatin1Char(' ')),
                 QStringLiteral("40718265000144 77 31/12/2023 R$ 0,10 N ISENTO"));
        QVERIFY(texto.indexOf(QStringLiteral("000123")) < texto.indexOf(QStringLiteral("ISENTO")));
        // The page number, alone at the right of the date line.
        QVERIFY(linha_com(QStringLiteral("14:05:09")).endsWith(QStringLiteral(" 1")));
    }

    // Every header item where the layout puts it (band top = top margin), to half a millimetre.
    void posicoes_do_cabecalho_e_do_detalhe()
    {
        grava_nota(QStringLiteral("4242"));
        abre_vista(QStringLiteral("N"));
        const QList<PalavraPdf> palavras = palavras_pdf(pdf_do_relatorio());
        auto palavra = [&](const QString& t) {
            for (const PalavraPdf& p : palavras)
                if (p.texto == t)
                    return p;
            QTest::qFail(qPrintable(QStringLiteral("palavra ausente: ") + t), __FILE__, __LINE__);
            return PalavraPdf{};
        };
        auto perto = [](double obtido, double esperado, const QString& o_que) {
            if (std::abs(obtido - esperado) > 0.5)
                QTest::qFail(qPrintable(QStringLiteral("%1: %2 mm, esperado %3 mm").arg(o_que).arg(obtido).arg(esperado)),
                             __FILE__, __LINE__);
        };
        // Left-aligned items: left edge and top edge.
        const struct {
            const char16_t* palavra;
            double esquerda, topo;
        } esquerdos[] = {
            {u"31/01/2025", 2.1, 12.7},    {u"CNPJ", 8.5, 18.5},          {u"Nº", 38.1, 18.5},
            {u"Data", 65.6, 18.5},         {u"Vl", 99.5, 18.5},           {u"Retificadora?", 131.2, 18.5},
            {u"Insc.", 169.3, 18.5},       {u"11222333000181", 4.2, 24.1}, {u"4242", 38.1, 24.1},
            {u"15/03/2024", 65.6, 24.1},   {u"R$", 99.5, 24.1},           {u"110042490114", 169.3, 24.1},
        };
        for (const auto& e : esquerdos) {
            const PalavraPdf p = palavra(QString::fromUtf16(e.palavra));
            perto(p.x0, margem + e.esquerda, p.texto + QStringLiteral(" à esquerda"));
            perto(p.y0, margem + e.topo, p.texto + QStringLiteral(" no alto"));
        }
        // Centred on the band (195.9 mm between the margins).
        const double centro = margem + (215.9 - 2 * margem) / 2;
        perto((palavra(QStringLiteral("ORVE")).x0 + palavra(QStringLiteral("Orvenal")).x1) / 2, centro, QStringLiteral("título centrado"));
        perto(palavra(QStringLiteral("ORVE")).y0, margem + 2.1, QStringLiteral("título no alto"));
        perto((palavra(QStringLiteral("Relatório")).x0 + palavra(QStringLiteral("Sistema")).x1) / 2, centro,
              QStringLiteral("subtítulo centrado"));
        perto(palavra(QStringLiteral("Relatório")).y0, margem + 8.5, QStringLiteral("subtítulo no alto"));
        // The page number: right-aligned in its box (160.9 + 33.9 mm).
        for (const PalavraPdf& p : palavras)
            if (p.texto == QStringLiteral("1") && p.y0 < margem + 18) {
                perto(p.x1, margem + 160.9 + 33.9, QStringLiteral("número da página à direita"));
                perto(p.y0, margem + 12.7, QStringLiteral("número da página no alto"));
            }

        // The lines along the bottom edges of the header (24.1 mm) and of the first detail
        // band (29.1 mm) run across the band; the page is white between them.
        const QString arquivo = banco_->pasta.arquivo(QStringLiteral("relatorio.pdf"));
        const QString prefixo = banco_->pasta.arquivo(QStringLiteral("pagina"));
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                                   {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-gray"),
                                    QStringLiteral("-png"), QStringLiteral("-singlefile"), arquivo, prefixo}),
                 0);
        QImage img(prefixo + QStringLiteral(".png"));
        QVERIFY(!img.isNull());
        const double px = 10; // pixels per mm at 254 dpi
        auto escura = [&](double y_mm) {
            // Darkest row within 0.3 mm of y: dark along the band, white beyond the margins.
            for (int y = int((y_mm - 0.3) * px); y <= int((y_mm + 0.3) * px); ++y) {
                bool toda = true;
                for (double x = margem + 1; x < 215.9 - margem - 1 && toda; x += 5)
                    toda = qGray(img.pixel(int(x * px), y)) < 128;
                if (toda && qGray(img.pixel(int((margem / 2) * px), y)) > 200)
                    return true;
            }
            return false;
        };
        QVERIFY(escura(margem + 24.1));
        QVERIFY(escura(margem + 24.1 + 5.0));
        QVERIFY(!escura(margem + 24.1 + 10.0)); // one note, one detail line
    }

    // Every value prints whole, however long the field lets it be (IE up to 28 characters, note
    // number up to 30, the issuer up to 28; a 14-digit IE is a hair wider than its column):
    // what does not fit goes on in further lines inside its column, and that row's band grows
    // to hold them. Over several pages of such rows: each row's values, read back line by line
    // within the row, give the stored text; nothing crosses into the next column nor past the
    // bottom margin; the line under each band runs below the row's last line and above the
    // next row; no row is split across pages, each page is full (the next row would not have
    // fit), and the pages foreseen are the pages printed.
    void valores_longos_inteiros_em_varias_paginas()
    {
        const QString w28(28, QLatin1Char('W')), w30(30, QLatin1Char('W'));
        std::vector<NotaTeste> escritas;
        for (int i = 0; i < 90; ++i) {
            const QString k = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            NotaTeste n;
            switch (i % 6) {
            case 0: // the fault as it was seen: a 14-digit IE lost its last digit
                n.inscricao = QStringLiteral("09139100000") + k;
                n.nf = QStringLiteral("0") + k;
                break;
            case 1: // the longest each field holds
                n.inscricao = QStringLiteral("1234567890123456789012345") + k;
                n.nf = QStringLiteral("123456789012345678901234567") + k;
                n.emitente = QStringLiteral("8888888888888888888888888") + k;
                break;
            case 2:
                n.inscricao = QStringLiteral("ISENTO");
                n.nf = QStringLiteral("98765432101") + k;
                break;
            case 3: // the widest letters
                n.inscricao = w28.left(25) + k;
                n.nf = w30.left(27) + k;
                break;
            case 4:
                n.inscricao = QStringLiteral("110042490") + k;
                n.nf = QStringLiteral("NF") + k;
                break;
            case 5:
                n.inscricao = QStringLiteral("0913910000000") + k.right(1);
                n.nf = QStringLiteral("0123456789012") + k;
                n.valor = 99999999999.99;
                break;
            }
            grava_nota(n);
            escritas.push_back(n);
        }
        abre_vista(QStringLiteral("N"));

        ResultadoImpressao r;
        const QString arquivo = pdf_do_relatorio(&r);
        QCOMPARE(r.linhas, 90);
        QCOMPARE(relatorio_->paginas_previstas(), r.paginas);

        const double base = 279.4 - margem; // the bottom margin, from the page's top
        const QList<PalavraPdf> palavras = palavras_pdf(arquivo);
        for (const PalavraPdf& p : palavras)
            QVERIFY2(p.y1 <= base + 0.3, qPrintable(QStringLiteral("%1 em %2 mm").arg(p.texto).arg(p.y1)));
        // Each row starts at its date, which never wraps.
        QList<PalavraPdf> inicios;
        for (const PalavraPdf& p : palavras)
            if (p.texto == QStringLiteral("15/03/2024"))
                inicios << p;
        QCOMPARE(inicios.size(), 90);

        // The horizontal lines of each page, in mm from its top (10 pixels a millimetre).
        const QString prefixo = banco_->pasta.arquivo(QStringLiteral("pagina"));
        QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"),
                                                                QStringLiteral("-gray"), QStringLiteral("-png"), arquivo,
                                                                prefixo}),
                 0);
        QStringList imagens = QDir(banco_->pasta.caminho()).entryList({QStringLiteral("pagina-*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(imagens.size(), r.paginas);
        std::vector<std::vector<double>> linhas_da_pagina;
        for (const QString& nome : imagens) {
            const QImage img(banco_->pasta.arquivo(nome));
            QVERIFY(!img.isNull());
            std::vector<double> linhas;
            int inicio = -1;
            for (int y = 0; y <= img.height(); ++y) {
                bool toda = y < img.height();
                for (double x = margem + 1; x < 215.9 - margem - 1 && toda; x += 5)
                    toda = qGray(img.pixel(int(x * 10), y)) < 128;
                if (toda && inicio < 0)
                    inicio = y;
                if (!toda && inicio >= 0) {
                    linhas.push_back((inicio + y - 1) / 2.0 / 10);
                    inicio = -1;
                }
            }
            linhas_da_pagina.push_back(linhas);
        }

        const double colunas[] = {4.2, 38.1, 65.6, 99.5, 131.2, 169.3, 215.9 - 2 * margem};
        for (int j = 0; j < 90; ++j) {
            const PalavraPdf& topo = inicios[j];
            const bool ultima_da_pagina = j == 89 || inicios[j + 1].pagina != topo.pagina;
            const double fim = ultima_da_pagina ? base : inicios[j + 1].y0;
            // The line under this row: the first one below its top.
            const std::vector<double>& linhas = linhas_da_pagina[size_t(topo.pagina - 1)];
            double linha = -1;
            for (double l : linhas)
                if (l > topo.y0) {
                    linha = l;
                    break;
                }
            QVERIFY2(linha > 0 && linha < fim + 0.3, qPrintable(QStringLiteral("linha %1: sem linha embaixo").arg(j)));
            QList<PalavraPdf> na_linha;
            for (const PalavraPdf& p : palavras)
                if (p.pagina == topo.pagina && p.y0 >= topo.y0 - 0.5 && p.y0 < fim - 0.5)
                    na_linha << p;
            // Top to bottom, and left to right within a line.
            std::sort(na_linha.begin(), na_linha.end(), [](const PalavraPdf& a, const PalavraPdf& b) {
                return std::abs(a.y0 - b.y0) > 0.5 ? a.y0 < b.y0 : a.x0 < b.x0;
            });
            QStringList lidas[6];
            for (const PalavraPdf& p : na_linha) {
                QVERIFY2(p.y1 < linha, qPrintable(QStringLiteral("linha %1: %2 passa da linha da banda").arg(j).arg(p.texto)));
                for (int c = 0; c < 6; ++c)
                    if (p.x0 >= margem + colunas[c] - 0.5 && p.x0 < margem + colunas[c + 1] - 0.5) {
                        QVERIFY2(p.x1 <= margem + colunas[c + 1] + 0.1,
                                 qPrintable(QStringLiteral("%1 termina em %2 mm").arg(p.texto).arg(p.x1)));
                        lidas[c] << p.texto;
                    }
            }
            // A column's lines joined give the value (only the value's words are blank-separated).
            const NotaTeste& n = escritas[size_t(j)];
            QCOMPARE(lidas[0].join(QString()), n.emitente);
            QCOMPARE(lidas[1].join(QString()), n.nf);
            QCOMPARE(lidas[5].join(QString()), n.inscricao);
            QCOMPARE(lidas[3].join(QString()).remove(QChar(0xA0)).remove(QLatin1Char(' ')),
                     n.valor > 1e9 ? QStringLiteral("R$99.999.999.999,99") : QStringLiteral("R$1.234,50"));
            if (ultima_da_pagina && j < 89) {
                // The next row, as tall as its band on the next page, would have crossed the
                // bottom margin here.
                const std::vector<double>& seguinte = linhas_da_pagina[size_t(inicios[j + 1].pagina - 1)];
                QVERIFY(seguinte.size() >= 2);
                QVERIFY2(linha + (seguinte[1] - seguinte[0]) > base,
                         qPrintable(QStringLiteral("página %1 acaba em %2 mm com lugar para a linha seguinte")
                                        .arg(topo.pagina).arg(linha)));
            }
        }
        // Rows as tall as these take more pages than 90 one-line rows would (two).
        QVERIFY2(r.paginas >= 3, qPrintable(QString::number(r.paginas)));
        // One line under the header and one under each row, none more.
        for (int pg = 1; pg <= r.paginas; ++pg) {
            int linhas_na_pagina = 0;
            for (const PalavraPdf& p : inicios)
                linhas_na_pagina += p.pagina == pg;
            QCOMPARE(int(linhas_da_pagina[size_t(pg - 1)].size()), linhas_na_pagina + 1);
        }
    }

    // A long view runs over several pages, each with the whole header and its number, and every
    // word stays inside the margins; an empty view makes one page with the header only.
    void paginas_data()
    {
        QTest::addColumn<int>("notas");
        QTest::addColumn<int>("paginas");
        QTest::newRow("vazia") << 0 << 1;
        QTest::newRow("uma") << 1 << 1;
        QTest::newRow("página exata") << 47 << 1;
        QTest::newRow("uma a mais") << 48 << 2;
        QTest::newRow("120 notas") << 120 << 3;
    }

    void paginas()
    {
        QFETCH(int, notas);
        QFETCH(int, paginas);
        for (int i = 1; i <= notas; ++i)
            grava_nota(QStringLiteral("NF%1").arg(i, 4, 10, QLatin1Char('0')));
        grava_nota(QStringLiteral("ENVIADA"), QStringLiteral("G"));
        abre_vista(QStringLiteral("N"));

        ResultadoImpressao r;
        const QString arquivo = pdf_do_relatorio(&r);
        QCOMPARE(r.paginas, paginas);
        QCOMPARE(r.linhas, notas);
        QCOMPARE(relatorio_->paginas_previstas(), paginas);
        const QStringList textos = pdftotext(arquivo).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QCOMPARE(textos.size(), paginas);
        int vistas = 0;
        for (int i = 0; i < textos.size(); ++i) {
            const QString& t = textos[i];
            QVERIFY(t.contains(QStringLiteral("ORVE - Orvenal")));
            QVERIFY(t.contains(QStringLiteral("Relatório Sintético de Notas do Sistema")));
            QVERIFY(t.contains(QStringLiteral("Insc. Estadual.")));
            QVERIFY(t.contains(QStringLiteral("31/01/2025 14:05:09")));
            vistas += int(t.count(QStringLiteral("NF")));
        }
        QCOMPARE(vistas, notas);
        QVERIFY(!textos.join(QString()).contains(QStringLiteral("ENVIADA")));

        const QList<PalavraPdf> palavras = palavras_pdf(arquivo);
        for (const PalavraPdf& p : palavras) {
            QVERIFY2(p.x0 >= margem - 0.5 && p.x1 <= 215.9 - margem + 0.5, qPrintable(p.texto));
            QVERIFY2(p.y0 >= margem - 0.5 && p.y1 <= 279.4 - margem + 0.5, qPrintable(p.texto));
        }
        // Each page's number where the number goes, in order; notes in order across pages.
        QStringList numeros, nfs;
        for (const PalavraPdf& p : palavras) {
            if (std::abs(p.y0 - (margem + 12.7)) < 1 && p.x0 > margem + 150)
                numeros << QStringLiteral("%1:%2").arg(p.pagina).arg(p.texto);
            if (p.texto.startsWith(QStringLiteral("NF")))
                nfs << p.texto;
        }
        QStringList esperados;
        for (int i = 1; i <= paginas; ++i)
            esperados << QStringLiteral("%1:%1").arg(i);
        QCOMPARE(numeros, esperados);
        QStringList ordem = nfs;
        ordem.sort();
        QCOMPARE(nfs, ordem);
    }

    // The report walks the cursor with the bound controls held still (one change heard at
    // the end, not one per row) and leaves it on the row it was on.
    void cursor_volta_a_linha_de_antes()
    {
        for (int i = 0; i < 60; ++i)
            grava_nota(QStringLiteral("NF%1").arg(i, 2, 10, QLatin1Char('0')));
        abre_vista(QStringLiteral("N"));
        tabela_->First();
        tabela_->Next();
        QCOMPARE(tabela_->FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("NF01"));
        QSignalSpy ouvidos(tabela_.get(), &Dataset::alterado);
        ResultadoImpressao r;
        pdf_do_relatorio(&r);
        QCOMPARE(r.linhas, 60);
        QVERIFY2(ouvidos.count() <= 1, qPrintable(QString::number(ouvidos.count())));
        QCOMPARE(tabela_->FieldByName(u"mov_nr_nf").AsString(), QStringLiteral("NF01"));
        QVERIFY(!tabela_->Eof());
    }

    // A PDF path that can't be written is refused with a message naming it.
    void pdf_que_nao_pode_ser_gravado()
    {
        abre_vista(QStringLiteral("N"));
        const QString sem_pasta = banco_->pasta.arquivo(QStringLiteral("nao/existe/relatorio.pdf"));
        try {
            relatorio_->salva_pdf(sem_pasta);
            QFAIL("gravou num caminho impossível");
        } catch (const ErroComTexto& e) {
            QVERIFY2(e.mensagem().contains(sem_pasta), qPrintable(e.mensagem()));
        }
        QVERIFY(!QFile::exists(sem_pasta));
    }
};

QTEST_MAIN(TesteRelatorio)
#include "tst_relatorio.moc"
