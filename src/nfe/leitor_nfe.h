#pragma once
// Reading the XML files of electronic invoices: the NF-e and NFC-e of layout 4.00 (the
// authorised copy nfeProc or the bare NFe, namespace http://www.portalfiscal.inf.br/nfe) and
// the national service invoice (NFSe, namespace http://www.sped.fazenda.gov.br/nfse).
// QtCore only; nothing here touches the database or a window.
//
// The reader is made for files that arrive by e-mail from anyone: it reads no DTD and
// resolves no entity (a file that declares either is refused), refuses a file over a size
// limit before reading it, and turns any malformed, truncated or wrongly encoded file into a
// reason, never into half a note.
#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

class QByteArray;

namespace orve {

enum class TipoDocumentoXml {
    Nfe,  // NF-e (model 55) or NFC-e (model 65)
    Nfse, // national service invoice
};

// What one file gave.
struct NotaXml {
    QString arquivo;     // the file's path (empty when read from memory)
    bool lida = false;   // a well-formed invoice was read: the fields below hold
    QString motivo;      // when not read: why, in Portuguese, for the clerk
    TipoDocumentoXml tipo = TipoDocumentoXml::Nfe;
    QString chave;       // the access key from the Id attribute, without its prefix
    int chave_ano = 0;   // the year and month of emission the key carries (its AAMM)
    int chave_mes = 0;
    QString modelo;      // "55", "65" (NF-e); empty for an NFS-e
    QString cnpj;        // issuer's CNPJ (empty when the issuer has a CPF)
    bool emitente_cpf = false; // the issuer is identified by a CPF
    QString inscricao;   // issuer's state registration (empty for an NFS-e)
    QString nome;        // issuer's name
    QString numero;      // note number without its leading zeros
    QDate data;          // the calendar date written in dhEmi (its own offset, never UTC)
    QString valor_texto; // the value as written ("1234.56")
    double valor = 0;    // the same value (the nearest double to that decimal)
    std::optional<int> situacao; // cStat of the authorisation (an NF-e's 150, authorised late,
                                 // is read as 100); nullopt when the file has none
};

// Whether the note's status is that of an issued note: an NF-e or NFC-e authorised (100), or
// without its protocol; a national NFS-e in any status its layout gives a note that was
// issued (100, 101, 102, 103, 107).
bool situacao_de_nota_emitida(const NotaXml& nota);

// The largest file read; a real invoice is a few tens of kilobytes.
inline constexpr qint64 tamanho_maximo_xml = 2 * 1024 * 1024;

// Reads one invoice from its bytes. A file holds exactly one note: an element of the note
// written twice (two NFe, two infNFe, a field repeated) refuses it, as do an issuer CNPJ, an
// Id or a dhEmi not written as the layouts write them, a model (mod) other than the key's,
// and a protocol (chNFe) of another key.
NotaXml le_nota_xml(const QByteArray& conteudo);

// Reads one file, refusing it (without reading it) when it is larger than `limite` or is not
// a regular file (a named pipe, a device): the open never waits. Safe to call from any
// thread; never throws but for lack of memory.
NotaXml le_arquivo_nota(const QString& caminho, qint64 limite = tamanho_maximo_xml);

// The files to read from what the clerk chose: each file as it is, and the files named
// *.xml (any case) in each folder chosen and its subfolders, sorted by path; no path twice.
QStringList arquivos_xml(const QStringList& escolhidos);

// A value written as the invoice layouts write it ("1234.56": digits, a dot and at most two
// decimals), read exactly as that decimal; nothing for anything else.
std::optional<double> le_valor_xml(const QString& texto);

} // namespace orve
