// The diskette tables' reader: headers, records as they lie in the blocks, whole tables.
#include "paradox_formato.h"

namespace orve {

using namespace px;

QVariantList TabelaParadox::valores_do_registro(QByteArrayView registro) const
{
    if (registro.size() != tamanho_registro_)
        return {};
    return valores_de(estrutura_.campos, registro.data());
}

CabecalhoParadox TabelaParadox::ler_cabecalho(const QString& caminho)
{
    Descritor fd(abrir_leitura(caminho));
    return ler_estrutura(fd.get(), tamanho_do_arquivo(fd.get(), caminho), caminho, false).cab;
}

CabecalhoParadox TabelaParadox::percorre_registros(const QString& caminho, const VisitaRegistros& visita)
{
    Descritor fd(abrir_leitura(caminho));
    const qint64 tamanho = tamanho_do_arquivo(fd.get(), caminho);
    const Leitura l = ler_estrutura(fd.get(), tamanho, caminho, true);
    const CabecalhoParadox& c = l.cab;
    // Runs of consecutive blocks of the chain are read together, up to a piece of this size.
    constexpr int blocos_por_leitura = 64;
    QByteArray pedaco(c.tamanho_bloco * blocos_por_leitura, Qt::Uninitialized);
    for (size_t i = 0; i < l.cadeia.size();) {
        size_t fim = i + 1;
        while (fim < l.cadeia.size() && fim - i < blocos_por_leitura && l.cadeia[fim].bloco == l.cadeia[fim - 1].bloco + 1)
            ++fim;
        const int blocos = static_cast<int>(fim - i);
        if (!ler_em(fd.get(), pedaco.data(), qint64(blocos) * c.tamanho_bloco,
                    c.tamanho_cabecalho + qint64(l.cadeia[i].bloco - 1) * c.tamanho_bloco))
            erro_leitura(caminho, errno);
        for (int b = 0; b < blocos; ++b)
            visita(pedaco.constData() + qint64(b) * c.tamanho_bloco + cabecalho_bloco, l.cadeia[i + static_cast<size_t>(b)].registros);
        i = fim;
    }
    return c;
}

ConteudoParadox TabelaParadox::ler(const QString& caminho)
{
    Descritor fd(abrir_leitura(caminho));
    const qint64 tamanho = tamanho_do_arquivo(fd.get(), caminho);
    Leitura l = ler_estrutura(fd.get(), tamanho, caminho, true);
    ConteudoParadox conteudo;
    conteudo.cabecalho = l.cab;
    const CabecalhoParadox& c = conteudo.cabecalho;
    conteudo.linhas.reserve(static_cast<size_t>(c.registros));

    QByteArray bloco(c.tamanho_bloco, Qt::Uninitialized);
    for (const Elo& elo : l.cadeia) {
        if (!ler_em(fd.get(), bloco.data(), c.tamanho_bloco,
                    c.tamanho_cabecalho + qint64(elo.bloco - 1) * c.tamanho_bloco))
            erro_leitura(caminho, errno);
        for (int r = 0; r < elo.registros; ++r) {
            conteudo.linhas.push_back(valores_de(c.campos, bloco.constData() + cabecalho_bloco + r * c.tamanho_registro));
        }
    }
    return conteudo;
}

} // namespace orve
