// The diskette tables' writer: opening a table for appending, the append session, creating
// an empty table.
#include "paradox_formato.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace orve {

using namespace px;

// --- TabelaParadox -------------------------------------------------------------------------

TabelaParadox::TabelaParadox(const EstruturaTabela& estrutura) : estrutura_(estrutura)
{
    // Fields lie one after another without padding: widths of 10, 4 and 8 bytes give the offsets
    // 0, 10 and 14 and a row of 22 bytes.
    int pos = 0;
    for (const DefinicaoCampo& c : estrutura_.campos) {
        deslocamentos_.push_back(pos);
        pos += bytes_do_campo(c);
    }
    // The layout's own size; an open table's header has the same (its fields are checked).
    tamanho_registro_ = pos;
}

// Tells whether `valores` would be stored as exactly these bytes, by encoding them and comparing
// the whole row. Values that can't be encoded count as different.
bool TabelaParadox::mesmo_registro(const QVariantList& valores, QByteArrayView registro) const
{
    if (registro.size() != tamanho_registro_)
        return false;
    // The row's own number is taken over for the comparison, since `valores` doesn't decide it; a
    // difference in numbering alone is therefore not seen.
    qint32 autoinc = 0;
    for (size_t i = 0; i < estrutura_.campos.size(); ++i)
        if (estrutura_.campos[i].tipo == TipoCampo::AutoIncremento)
            autoinc = le_longo(registro.data() + deslocamentos_[i]);
    // May start uninitialized because codificar zeroes the whole row before it writes a field.
    QByteArray feito(tamanho_registro_, Qt::Uninitialized);
    return codificar(valores, feito.data(), autoinc).isEmpty() && QByteArrayView(feito) == registro;
}

TabelaParadox::~TabelaParadox()
{
    // An exception leaving a destructor would end the program. A caller that has to know whether
    // its rows were stored must call Close itself.
    try {
        Close();
    } catch (const ErroParadox&) {
        // Closing could not conclude the session; it was undone, the file is as before.
    }
    if (fd_ >= 0)
        ::close(fd_);
}

void TabelaParadox::falhar(const QString& mensagem) const
{
    throw ErroParadox(caminho_, mensagem);
}

void TabelaParadox::setTableName(const QString& caminho)
{
    // The pending rows belong to the old path, so they are concluded before it changes. If that
    // throws, the old path stays.
    Close();
    caminho_ = caminho;
}

void TabelaParadox::Open()
{
    // From here to the last check no member is changed, so a refused table leaves the object
    // closed and its earlier values intact.
    if (Active())
        return;
    if (caminho_.isEmpty())
        falhar(QStringLiteral("Nenhum arquivo foi indicado para a tabela %1.").arg(estrutura_.nome));
    const QString nome = nativo(caminho_);
    const QFileInfo info(caminho_);
    if (!info.exists())
        falhar(QStringLiteral("A tabela \"%1\" não foi encontrada.").arg(nome));
    if (!info.isFile())
        nao_paradox(caminho_, QStringLiteral("não é um arquivo comum"));
    // A file marked read-only (no write bit in its mode) is refused even where the process
    // could write it anyway, as root can.
    const QFileDevice::Permissions escrita =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(info.permissions() & escrita))
        falhar(QStringLiteral("A tabela \"%1\" é somente leitura.").arg(nome));

    Descritor fd(::open(QFile::encodeName(caminho_).constData(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
        // Kept at once, because later calls may overwrite errno.
        const int erro = errno;
        if (erro == EACCES || erro == EROFS || erro == EPERM)
            falhar(QStringLiteral("A tabela \"%1\" é somente leitura (%2).").arg(nome, texto_erro(erro)));
        // The file can still vanish between the existence check above and the open.
        if (erro == ENOENT)
            falhar(QStringLiteral("A tabela \"%1\" não foi encontrada.").arg(nome));
        falhar(QStringLiteral("Não foi possível abrir a tabela \"%1\": %2.").arg(nome, texto_erro(erro)));
    }
    const qint64 tamanho = tamanho_do_arquivo(fd.get(), caminho_);
    Leitura l = ler_estrutura(fd.get(), tamanho, caminho_, true);
    const CabecalhoParadox& c = l.cab;

    // Rows are only added at the end of the last block, which would neither keep a key's order nor
    // update its index.
    if (c.tipo_arquivo != tipo_sem_chave)
        falhar(QStringLiteral("A tabela \"%1\" tem chave primária; só tabelas sem chave recebem linhas.").arg(nome));
    if (static_cast<quint8>(l.fixo[pProtegida]) != 0)
        falhar(QStringLiteral("A tabela \"%1\" é somente leitura (protegida contra gravação).").arg(nome));

    // Does not return: falhar throws, and the checks below count on it.
    auto diferente = [&](const QString& motivo) {
        falhar(QStringLiteral("A tabela \"%1\" não tem a estrutura da tabela %2: %3.")
                   .arg(nome, estrutura_.nome, motivo));
    };
    // Has to come before the loop, which uses one index for both lists.
    if (c.campos.size() != estrutura_.campos.size())
        diferente(QStringLiteral("tem %1 campos em vez de %2").arg(c.campos.size()).arg(estrutura_.campos.size()));
    for (size_t i = 0; i < c.campos.size(); ++i) {
        const DefinicaoCampo& achado = c.campos[i];
        const DefinicaoCampo& esperado = estrutura_.campos[i];
        // Names may differ in case. The declared size is compared only for Alfa fields.
        if (achado.nome.compare(esperado.nome, Qt::CaseInsensitive) != 0 || achado.tipo != esperado.tipo ||
            (achado.tipo == TipoCampo::Alfa && achado.tamanho != esperado.tamanho))
            diferente(QStringLiteral("o campo %1 é %2 (%3) em vez de %4 (%5)")
                          .arg(i + 1)
                          .arg(achado.nome, nome_do_tipo(achado), esperado.nome, nome_do_tipo(esperado)));
    }

    tamanho_cabecalho_ = c.tamanho_cabecalho;
    tamanho_registro_ = c.tamanho_registro;
    tamanho_bloco_ = c.tamanho_bloco;
    por_bloco_ = l.por_bloco;
    registros_ = c.registros;
    blocos_ = c.blocos;
    // Blocks are numbered from 1, so 0 stands for a table without any. Both ends come from the
    // chain as it was read, not from the header's fields.
    primeiro_bloco_ = l.cadeia.empty() ? 0 : l.cadeia.front().bloco;
    ultimo_bloco_ = l.cadeia.empty() ? 0 : l.cadeia.back().bloco;
    autoinc_ = c.autoincremento;
    // The length to which desfazer cuts the file back.
    tamanho_arquivo_ = tamanho;
    cabecalho_fixo_ = l.fixo;
    // Ownership of the descriptor passes to the object only now, once nothing more can refuse the
    // table.
    fd_ = fd.soltar();
}

void TabelaParadox::Close()
{
    if (!Active())
        return;
    // Concluding may throw, yet the table ends up closed either way. The descriptor is set to -1
    // so that it can't be closed a second time, when its number may already belong to another
    // file.
    try {
        concluirAcrescimo();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
    ::close(fd_);
    fd_ = -1;
}

// Sets up the buffers for appending without writing to the table file. acrescentar calls it for
// the first row, so a caller needn't.
void TabelaParadox::iniciarAcrescimo()
{
    if (sessao_ativa_)
        return;
    if (!Active())
        falhar(QStringLiteral("A tabela \"%1\" não está aberta.").arg(nativo(caminho_)));

    // A primary index beside the table belongs to another table: remove it.
    const QFileInfo info(caminho_);
    QDir pasta = info.absoluteDir();
    const QString base = info.completeBaseName();
    // The folder is listed, not one name tried, because the index may be spelled in any mix of
    // upper and lower case.
    const QStringList vizinhos = pasta.entryList(QDir::Files | QDir::Hidden);
    for (const QString& vizinho : vizinhos) {
        const QFileInfo v(vizinho);
        if (v.suffix().compare(QLatin1String("px"), Qt::CaseInsensitive) == 0 &&
            v.completeBaseName().compare(base, Qt::CaseInsensitive) == 0 && !pasta.remove(vizinho))
            falhar(QStringLiteral("Não foi possível apagar o índice \"%1\" da tabela \"%2\".")
                       .arg(nativo(pasta.filePath(vizinho)), nativo(caminho_)));
    }

    // Must precede the assignments below, as it resets the same members.
    limparSessao();
    autoinc_sessao_ = autoinc_;
    proximo_numero_ = blocos_ + 1;
    registro_.resize(tamanho_registro_);
    // In a table without blocks bloco_numero_ stays 0, and the first row makes block 1.
    if (ultimo_bloco_ != 0) {
        // The former last block goes on taking rows; it is written back only when concluding.
        antigo_ultimo_.resize(tamanho_bloco_);
        if (!ler_em(fd_, antigo_ultimo_.data(), tamanho_bloco_,
                    tamanho_cabecalho_ + qint64(ultimo_bloco_ - 1) * tamanho_bloco_))
            erro_leitura(caminho_, errno);
        // bloco_ is the working copy; antigo_ultimo_ keeps the bytes as read, for desfazer to put
        // back.
        bloco_ = antigo_ultimo_;
        bloco_numero_ = ultimo_bloco_;
        // The word at byte 4 is the offset of the last row from the first. With rows of 50 bytes,
        // 100 means 100 / 50 + 1 = 3 rows, and -50 means none, which is why it is read as signed.
        bloco_registros_ = static_cast<qint16>(le16(bloco_.constData() + 4)) / tamanho_registro_ + 1;
        bloco_existente_ = true;
    }
    lote_.reserve(static_cast<size_t>(lote_blocos) * static_cast<size_t>(tamanho_bloco_));
    // Set last, so a failed read above leaves no session behind.
    sessao_ativa_ = true;
}

// Clears memory only and leaves the file alone. The counter falls back to autoinc_, so the numbers
// of dropped rows are given out again; after a successful conclusion autoinc_ already holds the
// new value.
void TabelaParadox::limparSessao()
{
    sessao_ativa_ = false;
    pendentes_ = 0;
    autoinc_sessao_ = autoinc_;
    bloco_.clear();
    bloco_numero_ = 0;
    bloco_registros_ = 0;
    bloco_existente_ = false;
    antigo_ultimo_.clear();
    antigo_alterado_.clear();
    lote_.clear();
    lote_primeiro_ = 0;
    proximo_numero_ = 0;
    primeiro_novo_ = 0;
    antigo_escrito_ = false;
    cabecalho_tocado_ = false;
}

// Writes one row into `registro`, which must have room for tamanho_registro_ bytes, and returns an
// empty text or the reason for the refusal. A refused row may be half written, so callers encode
// into a buffer of their own and not into the block.
QString TabelaParadox::codificar(const QVariantList& valores, char* registro, qint32 autoinc) const
{
    static const QVariant ausente;
    static const QMetaType tipo_texto = QMetaType::fromType<QString>();
    static const QMetaType tipo_data = QMetaType::fromType<QDate>();
    static const QMetaType tipo_double = QMetaType::fromType<double>();
    // A field skipped below keeps its zero bytes, the format's NULL.
    std::memset(registro, 0, static_cast<size_t>(tamanho_registro_));
    for (size_t i = 0; i < estrutura_.campos.size(); ++i) {
        const DefinicaoCampo& c = estrutura_.campos[i];
        char* p = registro + deslocamentos_[i];
        // The field still takes up a place in `valores`; whatever is given there is ignored.
        if (c.tipo == TipoCampo::AutoIncremento) {
            poe_longo(p, autoinc);
            continue;
        }
        const qsizetype indice = static_cast<qsizetype>(i);
        // A list shorter than the layout is accepted, and the fields beyond its end become NULL.
        const QVariant& v = indice < valores.size() ? valores.at(indice) : ausente;
        // The variant's own null flag and type, read inline: this runs for every field of
        // every row, and QVariant::isNull and metaType are calls into the library.
        const QVariant::DataPtr& dv = v.data_ptr();
        if (dv.is_null || dv.typeInterface() == nullptr)
            continue;
        const QMetaType tipo = dv.type();
        // A variant can hold a null pointer without its own null flag being set.
        if ((tipo.flags() & QMetaType::IsPointer) && v.isNull())
            continue;
        // The types the live tables hand over (text, date, double) are read in place.
        const void* dado = dv.storage();
        // An empty text becomes NULL in a field of any type, number or date included, instead of
        // being refused as a bad value.
        if (tipo == tipo_texto ? static_cast<const QString*>(dado)->isEmpty()
                               : tipo != tipo_data && tipo != tipo_double && vazio(v))
            continue;
        auto recusa = [&](const QString& motivo) {
            return QStringLiteral("campo %1: %2").arg(c.nome, motivo);
        };
        switch (c.tipo) {
        case TipoCampo::Alfa:
            if (tipo == tipo_texto) {
                escrever_cp1252(*static_cast<const QString*>(dado), p, c.tamanho);
                break;
            }
            if (!v.canConvert<QString>())
                return recusa(QStringLiteral("valor não é texto"));
            escrever_cp1252(v.toString(), p, c.tamanho);
            break;
        case TipoCampo::Numero: {
            double d = 0;
            if (tipo == tipo_double) {
                d = *static_cast<const double*>(dado);
                if (!std::isfinite(d))
                    return recusa(QStringLiteral("\"%1\" não é um número").arg(d));
            } else if (!como_numero(v, &d)) {
                return recusa(QStringLiteral("\"%1\" não é um número").arg(v.toString()));
            }
            poe_double(p, d);
            break;
        }
        case TipoCampo::Curto:
        case TipoCampo::Longo: {
            qint64 n = 0;
            const bool curto = c.tipo == TipoCampo::Curto;
            // The lowest value of each width is the format's NULL and can't be stored.
            const qint64 minimo = curto ? -32767 : -2147483647;
            const qint64 maximo = curto ? 32767 : 2147483647;
            // Compared in 64 bits before narrowing: 40000 in a Curto field is refused, where a
            // plain cast would store -25536.
            if (!como_inteiro(v, &n) || n < minimo || n > maximo)
                return recusa(QStringLiteral("\"%1\" não é um inteiro entre %2 e %3").arg(v.toString()).arg(minimo).arg(maximo));
            curto ? poe_curto(p, static_cast<qint16>(n)) : poe_longo(p, static_cast<qint32>(n));
            break;
        }
        case TipoCampo::Data: {
            QDate d;
            qint32 dia = 0;
            if (tipo == tipo_data)
                d = *static_cast<const QDate*>(dado);
            else if (!como_data(v, &d))
                d = QDate();
            if (!dia_da_data(d, &dia))
                return recusa(QStringLiteral("\"%1\" não é uma data").arg(v.toString()));
            poe_longo(p, dia);
            break;
        }
        case TipoCampo::Timestamp: {
            QDate d;
            int ms = 0;
            qint32 dia = 0;
            if (tipo == tipo_data) {
                d = *static_cast<const QDate*>(dado); // a date: midnight
            } else {
                QTime t;
                if (!como_momento(v, &d, &t))
                    d = QDate();
                else
                    ms = t.msecsSinceStartOfDay();
            }
            if (!dia_da_data(d, &dia))
                return recusa(QStringLiteral("\"%1\" não é uma data e hora").arg(v.toString()));
            // Milliseconds counted from the same day number that Data fields store: day 2 at 06:00
            // is 2 * 86400000 + 21600000 = 194400000.
            poe_double(p, dia * ms_por_dia + ms);
            break;
        }
        case TipoCampo::AutoIncremento:
            break;
        }
    }
    return QString();
}

// A row that can't be stored returns false, with `motivo` filled in if given, and the session goes
// on with its earlier rows. A failure of the file throws instead, and then every row since the
// session began is undone.
bool TabelaParadox::acrescentar(const QVariantList& valores, QString* motivo)
{
    if (!sessao_ativa_)
        iniciarAcrescimo();
    // Tested before the + 1 below, which would overflow.
    if (autoinc_sessao_ == std::numeric_limits<qint32>::max()) {
        if (motivo)
            *motivo = QStringLiteral("o contador de autoincremento chegou ao limite");
        return false;
    }
    // The number is only tried here; the counter moves once the row is in the block, so a refused
    // row uses none up.
    const QString erro = codificar(valores, registro_.data(), autoinc_sessao_ + 1);
    if (!erro.isEmpty()) {
        if (motivo)
            *motivo = erro;
        return false;
    }
    try {
        // A block is made only when an encoded row is waiting for it, so no new block stays empty.
        if (bloco_numero_ == 0 || bloco_registros_ == por_bloco_)
            novoBloco();
    } catch (const ErroParadox& e) {
        desfazerELancar(e);
    }
    // Row places count from 0: with rows of 50 bytes the third starts 100 bytes after the block's
    // header.
    std::memcpy(bloco_.data() + cabecalho_bloco + bloco_registros_ * tamanho_registro_, registro_.constData(),
                static_cast<size_t>(tamanho_registro_));
    ++bloco_registros_;
    ++pendentes_;
    ++autoinc_sessao_;
    return true;
}

void TabelaParadox::novoBloco()
{
    // Block numbers are stored in 16 bits, in the links as well as in the header, so 65535 is the
    // last one.
    if (proximo_numero_ > 0xFFFF)
        falhar(QStringLiteral("A tabela \"%1\" chegou ao limite de blocos do formato.").arg(nativo(caminho_)));
    const int numero = proximo_numero_++;
    const int anterior = bloco_numero_;
    // The full block is closed with the new number as its next link, before bloco_ is reused.
    // Going from block 4 to 5, block 4 gets 5 at byte 0 and block 5 gets 4 at byte 2.
    if (anterior != 0)
        encerrarBloco(numero);
    bloco_.fill('\0', tamanho_bloco_);
    poe16(bloco_.data() + 2, static_cast<quint16>(anterior));
    bloco_numero_ = numero;
    bloco_registros_ = 0;
    bloco_existente_ = false;
    // Becomes the header's first block if the table had none.
    if (primeiro_novo_ == 0)
        primeiro_novo_ = numero;
}

// Completes the block's header, where `proximo` 0 marks the end of the chain, and passes the block
// on for writing.
void TabelaParadox::encerrarBloco(int proximo)
{
    char* b = bloco_.data();
    poe16(b, static_cast<quint16>(proximo));
    // The reverse of the reading in iniciarAcrescimo: 3 rows of 50 bytes store 100.
    poe16(b + 4, static_cast<quint16>(static_cast<qint16>((bloco_registros_ - 1) * tamanho_registro_)));
    // The former last block is only set aside in memory. Until concluirAcrescimo writes it, the
    // chain in the file ends where it did before.
    if (bloco_existente_) {
        antigo_alterado_ = bloco_;
        return;
    }
    // New blocks are closed in the order of their numbers, so the batch is one unbroken stretch of
    // the file and needs only its first number.
    if (lote_.empty())
        lote_primeiro_ = bloco_numero_;
    lote_.insert(lote_.end(), bloco_.cbegin(), bloco_.cend());
    if (lote_.size() >= static_cast<size_t>(lote_blocos) * static_cast<size_t>(tamanho_bloco_))
        descarregar();
}

void TabelaParadox::descarregar()
{
    if (lote_.empty())
        return;
    // Block 1 follows the header directly: with a header of 2048 bytes and blocks of 4096, block 3
    // starts at 2048 + 2 * 4096 = 10240.
    const qint64 posicao = tamanho_cabecalho_ + qint64(lote_primeiro_ - 1) * tamanho_bloco_;
    escrever(lote_.data(), static_cast<qint64>(lote_.size()), posicao);
    lote_.clear(); // keeps its capacity
}

void TabelaParadox::escrever(const char* dados, qint64 tamanho, qint64 posicao)
{
    if (!gravar_em(fd_, dados, tamanho, posicao))
        falhar(QStringLiteral("Não foi possível gravar na tabela \"%1\": %2.").arg(nativo(caminho_), texto_erro(errno)));
}

void TabelaParadox::sincronizar()
{
    if (::fdatasync(fd_) != 0)
        falhar(QStringLiteral("Não foi possível gravar na tabela \"%1\": %2.").arg(nativo(caminho_), texto_erro(errno)));
}

void TabelaParadox::concluirAcrescimo()
{
    if (!sessao_ativa_)
        return;
    // Without a new row neither the blocks nor the header are rewritten.
    if (pendentes_ == 0) {
        limparSessao();
        return;
    }
    const int ultimo = bloco_numero_;
    // A copy is changed, so cabecalho_fixo_ keeps the old header for desfazer until the new one is
    // on the medium.
    QByteArray fixo = cabecalho_fixo_;
    try {
        // If every row fitted in the former last block, this call is what fills antigo_alterado_,
        // so the test for it must come afterwards.
        encerrarBloco(0);
        descarregar();
        if (!antigo_alterado_.isEmpty()) {
            // Set before the write, since a write that fails may already have changed part of the
            // block. The same holds for cabecalho_tocado_ below.
            antigo_escrito_ = true;
            escrever(antigo_alterado_.constData(), antigo_alterado_.size(),
                     tamanho_cabecalho_ + qint64(ultimo_bloco_ - 1) * tamanho_bloco_);
        }
        // Data first, on the medium; then the header that counts it.
        sincronizar();

        // With 3 blocks before and 2 new ones, proximo_numero_ is 6 and the table now has 5.
        const int blocos = proximo_numero_ - 1;
        const int primeiro = primeiro_bloco_ != 0 ? primeiro_bloco_ : primeiro_novo_;
        char* f = fixo.data();
        poe32(f + pRegistros, static_cast<quint32>(registros_ + pendentes_));
        poe16(f + pBlocosUsados, static_cast<quint16>(blocos));
        poe16(f + pBlocos, static_cast<quint16>(blocos));
        poe16(f + pPrimeiro, static_cast<quint16>(primeiro));
        poe16(f + pUltimo, static_cast<quint16>(ultimo));
        poe16(f + pMaxBlocos, static_cast<quint16>(blocos));
        poe32(f + pAutoinc, static_cast<quint32>(autoinc_sessao_));
        // A one-byte counter: after 255 it goes on from 0.
        f[pContador1] = static_cast<char>(static_cast<quint8>(f[pContador1]) + 1);
        cabecalho_tocado_ = true;
        escrever(fixo.constData(), fixo.size(), 0);
        sincronizar();

        // The members move on only after the second sync; until then desfazer needs their old
        // values.
        registros_ += pendentes_;
        blocos_ = blocos;
        primeiro_bloco_ = primeiro;
        ultimo_bloco_ = ultimo;
        autoinc_ = autoinc_sessao_;
        // The file may already have been longer than its counted blocks, and that length is kept.
        tamanho_arquivo_ = std::max(tamanho_arquivo_, tamanho_cabecalho_ + qint64(blocos) * tamanho_bloco_);
        cabecalho_fixo_ = fixo;
    } catch (const ErroParadox& e) {
        desfazerELancar(e);
    }
    limparSessao();
}

// Drops the rows of the session. Full batches may already be in the file past its former end, so
// clearing the memory wouldn't be enough.
void TabelaParadox::abandonarAcrescimo()
{
    if (!sessao_ativa_)
        return;
    desfazer();
    limparSessao();
}

void TabelaParadox::desfazerELancar(const ErroParadox& erro)
{
    // Has to run before limparSessao, which clears the saved block and the flags it works from.
    const bool desfeito = desfazer();
    limparSessao();
    if (desfeito)
        throw erro;
    throw ErroParadox(erro.arquivo(), erro.mensagem() +
                                          QStringLiteral(" Não foi possível desfazer a gravação; a tabela pode ter ficado danificada."));
}

bool TabelaParadox::desfazer()
{
    // Nothing the header counted has been touched unless these flags say so; new blocks lie
    // past the former end of the file.
    bool ok = true;
    // Each step stands to the left of `&& ok`, so it is tried even after an earlier one failed;
    // the result is true only if all succeeded.
    if (cabecalho_tocado_)
        ok = gravar_em(fd_, cabecalho_fixo_.constData(), cabecalho_fixo_.size(), 0) && ok;
    if (antigo_escrito_)
        ok = gravar_em(fd_, antigo_ultimo_.constData(), antigo_ultimo_.size(),
                       tamanho_cabecalho_ + qint64(ultimo_bloco_ - 1) * tamanho_bloco_) &&
             ok;
    ok = ::ftruncate(fd_, static_cast<off_t>(tamanho_arquivo_)) == 0 && ok;
    ok = ::fsync(fd_) == 0 && ok;
    return ok;
}

// --- creating and reading whole tables -----------------------------------------------------

void TabelaParadox::criar(const QString& caminho, const EstruturaTabela& estrutura)
{
    // Checked before the open, because O_TRUNC empties a file already there.
    verificar_estrutura(estrutura, caminho);
    // The header is the whole file of an empty table; block 1 comes with the first row appended.
    const QByteArray cabecalho = montar_cabecalho(estrutura, QFileInfo(caminho).completeBaseName());
    Descritor fd(::open(QFile::encodeName(caminho).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    auto falha = [&](int erro) {
        throw ErroParadox(caminho, QStringLiteral("Não foi possível criar a tabela \"%1\": %2.")
                                       .arg(nativo(caminho), texto_erro(erro)));
    };
    if (fd.get() < 0)
        falha(errno);
    if (!gravar_em(fd.get(), cabecalho.constData(), cabecalho.size(), 0) || ::fsync(fd.get()) != 0) {
        // Saved first, as removing the half-written file may change errno.
        const int erro = errno;
        QFile::remove(caminho);
        falha(erro);
    }
}

} // namespace orve
