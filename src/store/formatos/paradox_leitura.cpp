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

// --- a table of another installation ---------------------------------------------------------

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orve {

using namespace px;

namespace {

constexpr int inicio_campos_nivel3 = 0x58; // field descriptions of a level-3 data file
constexpr quint32 sem_senha_nivel4 = 0xFF00FF00; // the first key word of a level 4+ header
constexpr int pagina_nivel3 = 850; // a level-3 header names no code page

// The byte sizes of the field kinds a record may hold; 0 where the header's size is the field's.
int bytes_fixos(quint8 codigo)
{
    switch (codigo) {
    case 0x02: // date
    case 0x04: // long integer
    case 0x14: // time
    case 0x16: // auto-increment
        return 4;
    case 0x03: // short integer
        return 2;
    case 0x05: // money
    case 0x06: // number
    case 0x15: // timestamp
        return 8;
    case 0x09: // logical
        return 1;
    case 0x17: // BCD: the header gives the decimals
        return 17;
    default:
        return 0;
    }
}

// Unicode for each byte of code page `pagina`; false when the system does not know it.
bool monta_pagina(int pagina, std::array<char16_t, 256>& tabela)
{
    for (int b = 0; b < 0x80; ++b)
        tabela[static_cast<size_t>(b)] = static_cast<char16_t>(b);
    if (pagina == pagina_1252) {
        for (int b = 0x80; b < 0x100; ++b) {
            const char c = static_cast<char>(b);
            tabela[static_cast<size_t>(b)] = de_cp1252(&c, 1).at(0).unicode();
        }
        return true;
    }
    const QByteArray nome = "CP" + QByteArray::number(pagina);
    iconv_t cd = iconv_open("UTF-16LE", nome.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    for (int b = 0x80; b < 0x100; ++b) {
        char entrada = static_cast<char>(b);
        char saida[8] = {};
        char* e = &entrada;
        char* s = saida;
        size_t resta_e = 1;
        size_t resta_s = sizeof saida;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t r = iconv(cd, &e, &resta_e, &s, &resta_s);
        if (r == static_cast<size_t>(-1) || sizeof saida - resta_s != 2)
            tabela[static_cast<size_t>(b)] = 0xFFFD;
        else
            tabela[static_cast<size_t>(b)] = static_cast<char16_t>(quint8(saida[0]) | (quint8(saida[1]) << 8));
    }
    iconv_close(cd);
    return true;
}

} // namespace

LeituraParadox::LeituraParadox(const QString& caminho) : caminho_(caminho)
{
    // Never waits on a named pipe: opened without blocking, then refused as no regular file.
    const QByteArray nome = QFile::encodeName(caminho);
    const int fd = ::open(nome.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" não foi encontrada.").arg(nativo(caminho)));
        erro_leitura(caminho, errno);
    }
    fd_ = fd;
    try {
        const qint64 tamanho = tamanho_do_arquivo(fd_, caminho);
        if (tamanho < inicio_campos_nivel3)
            nao_paradox(caminho, QStringLiteral("o arquivo tem só %1 bytes").arg(tamanho));
        char f[inicio_campos] = {};
        if (!ler_em(fd_, f, std::min<qint64>(tamanho, inicio_campos), 0))
            erro_leitura(caminho, errno);

        const int versao = static_cast<quint8>(f[pVersao]);
        const int tipo = static_cast<quint8>(f[pTipo]);
        const int codigo_bloco = static_cast<quint8>(f[pCodigoBloco]);
        const int num_campos = le16(f + pNumCampos);
        tamanho_registro_ = le16(f + pTamRegistro);
        tamanho_cabecalho_ = le16(f + pTamCabecalho);
        tamanho_bloco_ = codigo_bloco * 1024;
        registros_ = le32(f + pRegistros);
        const int blocos = le16(f + pBlocos);
        const int primeiro = le16(f + pPrimeiro);
        const int ultimo = le16(f + pUltimo);

        if (versao < 3 || versao > versao_nivel7)
            nao_paradox(caminho, QStringLiteral("versão de arquivo desconhecida (%1)").arg(versao));
        if (tipo != tipo_sem_chave && tipo != tipo_com_chave)
            nao_paradox(caminho, QStringLiteral("não é um arquivo de dados (.DB)"));
        if (codigo_bloco < 1 || codigo_bloco > 32)
            nao_paradox(caminho, QStringLiteral("tamanho de bloco inválido"));
        if (num_campos < 1 || num_campos > 255 || tamanho_registro_ < 1)
            nao_paradox(caminho, QStringLiteral("número de campos inválido"));
        nivel_ = nivel_da_versao(versao);
        com_chave_ = tipo == tipo_com_chave;
        const bool cabecalho_longo = versao >= 5; // levels 4 and up: a second header part
        const int inicio = cabecalho_longo ? inicio_campos : inicio_campos_nivel3;
        if (cabecalho_longo && tamanho < inicio_campos)
            nao_paradox(caminho, QStringLiteral("cabeçalho curto demais"));
        quint32 senha = le32(f + pCripto1);
        if (senha == sem_senha_nivel4)
            senha = cabecalho_longo ? le32(f + pCripto2) : 0;
        if (senha != 0)
            throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" é protegida por senha.").arg(nativo(caminho)));
        pagina_ = cabecalho_longo ? le16(f + pPagina) : 0;
        if (pagina_ == 0)
            pagina_ = pagina_nivel3;
        if (!monta_pagina(pagina_, pagina_tabela_))
            nao_paradox(caminho, QStringLiteral("a página de código %1 não é conhecida").arg(pagina_));
        if (tamanho_cabecalho_ < inicio + 2 * num_campos)
            nao_paradox(caminho, QStringLiteral("cabeçalho curto demais"));
        if (tamanho_cabecalho_ > tamanho)
            erro_leitura(caminho, 0);

        QByteArray cabecalho(tamanho_cabecalho_, Qt::Uninitialized);
        if (!ler_em(fd_, cabecalho.data(), tamanho_cabecalho_, 0))
            erro_leitura(caminho, errno);
        const char* h = cabecalho.constData();
        const char* fim = h + cabecalho.size();

        int soma = 0;
        for (int i = 0; i < num_campos; ++i) {
            Campo c;
            c.codigo = static_cast<quint8>(h[inicio + 2 * i]);
            const int tamanho_campo = static_cast<quint8>(h[inicio + 2 * i + 1]);
            const int fixos = bytes_fixos(c.codigo);
            c.bytes = fixos ? fixos : tamanho_campo;
            if (c.bytes < 1 || (fixos && c.codigo != 0x17 && tamanho_campo != fixos))
                nao_paradox(caminho, QStringLiteral("tamanho inválido no campo %1").arg(i + 1));
            c.deslocamento = soma;
            if (c.codigo == 0x05) { // money: a number in the same encoding
                c.conhecido = true;
                c.tipo = TipoCampo::Numero;
            } else {
                c.conhecido = tipo_do_codigo(c.codigo, &c.tipo);
            }
            soma += c.bytes;
            campos_.push_back(c);
        }
        if (soma != tamanho_registro_)
            nao_paradox(caminho, QStringLiteral("o tamanho do registro não confere com os campos"));
        if (tamanho_registro_ > tamanho_bloco_ - cabecalho_bloco)
            nao_paradox(caminho, QStringLiteral("o registro não cabe num bloco"));

        // Table name, then the field names, in the table's code page.
        const char* p = h + inicio + 2 * num_campos + 4 + 4 * num_campos;
        p += versao >= versao_nivel7 ? tamanho_nome_tabela_v7 : tamanho_nome_tabela;
        for (Campo& c : campos_) {
            if (p >= fim)
                nao_paradox(caminho, QStringLiteral("nomes de campo incompletos"));
            const char* z = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(fim - p)));
            if (!z)
                nao_paradox(caminho, QStringLiteral("nomes de campo incompletos"));
            c.nome.reserve(z - p);
            for (const char* q = p; q < z; ++q)
                c.nome.append(QChar(pagina_tabela_[static_cast<quint8>(*q)]));
            p = z + 1;
        }

        // The chain of blocks must hold the rows the header claims.
        const int por_bloco = (tamanho_bloco_ - cabecalho_bloco) / tamanho_registro_;
        if (tamanho_cabecalho_ + qint64(blocos) * tamanho_bloco_ > tamanho)
            throw ErroParadox(caminho, QStringLiteral("A tabela \"%1\" está incompleta: o cabeçalho indica %2 blocos "
                                                      "de dados e o arquivo não tem todos.")
                                           .arg(nativo(caminho))
                                           .arg(blocos));
        if (registros_ > qint64(blocos) * por_bloco)
            danificada(caminho, QStringLiteral("o cabeçalho indica mais linhas do que cabem nos blocos"));
        qint64 contadas = 0;
        int bloco = registros_ > 0 || primeiro != 0 ? primeiro : 0;
        int anterior = 0;
        while (bloco != 0) {
            if (bloco < 1 || bloco > blocos || static_cast<int>(cadeia_.size()) >= blocos)
                danificada(caminho, QStringLiteral("a cadeia de blocos é inválida"));
            char cb[cabecalho_bloco];
            if (!ler_em(fd_, cb, cabecalho_bloco, tamanho_cabecalho_ + qint64(bloco - 1) * tamanho_bloco_))
                erro_leitura(caminho, errno);
            const int deslocamento = static_cast<qint16>(le16(cb + 4));
            if (deslocamento < -tamanho_registro_ || (deslocamento + tamanho_registro_) % tamanho_registro_ != 0)
                danificada(caminho, QStringLiteral("o bloco %1 é inválido").arg(bloco));
            const int n = deslocamento / tamanho_registro_ + 1;
            if (n > por_bloco)
                danificada(caminho, QStringLiteral("o bloco %1 é inválido").arg(bloco));
            cadeia_.emplace_back(bloco, n);
            contadas += n;
            anterior = bloco;
            bloco = le16(cb);
        }
        if (contadas != registros_)
            danificada(caminho, QStringLiteral("o cabeçalho indica %1 linhas e os blocos têm %2").arg(registros_).arg(contadas));
        if (anterior != 0 && anterior != ultimo)
            danificada(caminho, QStringLiteral("o último bloco não confere com o cabeçalho"));
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

LeituraParadox::~LeituraParadox()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int LeituraParadox::campo(QStringView nome) const
{
    for (size_t i = 0; i < campos_.size(); ++i)
        if (QStringView(campos_[i].nome).compare(nome, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

void LeituraParadox::percorre(const VisitaLinha& visita) const
{
    constexpr int blocos_por_leitura = 64;
    QByteArray pedaco(tamanho_bloco_ * blocos_por_leitura, Qt::Uninitialized);
    qint64 linha = 0;
    for (size_t i = 0; i < cadeia_.size();) {
        size_t fim = i + 1;
        while (fim < cadeia_.size() && fim - i < blocos_por_leitura && cadeia_[fim].first == cadeia_[fim - 1].first + 1)
            ++fim;
        const int blocos = static_cast<int>(fim - i);
        if (!ler_em(fd_, pedaco.data(), qint64(blocos) * tamanho_bloco_,
                    tamanho_cabecalho_ + qint64(cadeia_[i].first - 1) * tamanho_bloco_))
            erro_leitura(caminho_, errno);
        for (int b = 0; b < blocos; ++b) {
            const char* registros = pedaco.constData() + qint64(b) * tamanho_bloco_ + cabecalho_bloco;
            const int n = cadeia_[i + static_cast<size_t>(b)].second;
            for (int r = 0; r < n; ++r)
                visita(registros + qint64(r) * tamanho_registro_, ++linha);
        }
        i = fim;
    }
}

bool LeituraParadox::nulo(const char* registro, int i) const
{
    const Campo& c = campos_[static_cast<size_t>(i)];
    return px::nulo(registro + c.deslocamento, c.bytes);
}

QString LeituraParadox::texto(const char* registro, int i) const
{
    const Campo& c = campos_[static_cast<size_t>(i)];
    const char* p = registro + c.deslocamento;
    QString s;
    s.reserve(c.bytes);
    for (int k = 0; k < c.bytes && p[k] != 0; ++k)
        s.append(QChar(pagina_tabela_[static_cast<quint8>(p[k])]));
    return s;
}

std::optional<double> LeituraParadox::numero(const char* registro, int i) const
{
    const Campo& c = campos_[static_cast<size_t>(i)];
    const char* p = registro + c.deslocamento;
    if (!c.conhecido || px::nulo(p, c.bytes))
        return std::nullopt;
    switch (c.tipo) {
    case TipoCampo::Numero: return le_double(p);
    case TipoCampo::Curto: return le_curto(p);
    case TipoCampo::Longo:
    case TipoCampo::AutoIncremento: return le_longo(p);
    default: return std::nullopt;
    }
}

std::optional<QDate> LeituraParadox::data(const char* registro, int i) const
{
    const Campo& c = campos_[static_cast<size_t>(i)];
    const char* p = registro + c.deslocamento;
    if (!c.conhecido || px::nulo(p, c.bytes))
        return std::nullopt;
    if (c.tipo == TipoCampo::Data)
        return data_do_dia(le_longo(p));
    if (c.tipo == TipoCampo::Timestamp)
        return momento_do_valor(le_double(p)).date();
    return std::nullopt;
}

} // namespace orve
