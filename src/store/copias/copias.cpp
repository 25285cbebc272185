#include "copias.h"

#include "caminho_nativo.h"
#include "causa_sqlite.h"
#include "copias_servidor.h"
#include "trava_banco.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace orve {

namespace {

const QString prefixo = QStringLiteral("orve-");
const QString extensao = QStringLiteral(".sqlite");
const QString extensao_servidor = QStringLiteral(".dump");
const QString sufixo_parcial = QStringLiteral(".parcial");
const QString sufixo_danificada = QStringLiteral(".danificada");

constexpr EtapaCopia todas_etapas[] = {EtapaCopia::Fechamento, EtapaCopia::Regeneracao, EtapaCopia::Limpeza,
                                       EtapaCopia::Restauracao, EtapaCopia::Atualizacao,
                                       EtapaCopia::Importacao};

// The system's reason for a failed file operation, in the user's words (the system's own
// text follows the locale, English on most machines).
QString texto_errno(int erro)
{
    switch (erro) {
    case EACCES:
    case EPERM:
        return QStringLiteral("não há permissão para gravar ali");
    case EROFS:
        return QStringLiteral("o disco ou a pasta só permite leitura");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("o disco está cheio");
    case ENOENT:
        return QStringLiteral("o arquivo ou a pasta não existe");
    case ENOTDIR:
        return QStringLiteral("uma parte do caminho não é uma pasta");
    case EISDIR:
        return QStringLiteral("já existe uma pasta com esse nome");
    case EEXIST:
        return QStringLiteral("já existe um arquivo com esse nome");
    case EIO:
        return QStringLiteral("erro de leitura ou gravação no disco");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("o arquivo está em uso");
    case EXDEV:
        return QStringLiteral("o arquivo não pode ser movido para outro disco");
    case ENAMETOOLONG:
        return QStringLiteral("o nome do arquivo é longo demais");
    default:
        return QStringLiteral("erro %1 do sistema").arg(erro);
    }
}

// fsync of a file or folder: what it holds is on the medium once this returns.
void sincroniza(const QString& caminho)
{
    const int fd = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int erro = errno;
        if (fd >= 0)
            ::close(fd);
        throw ErroCopia(QStringLiteral("Não foi possível gravar \"%1\" no disco: %2.").arg(nativo(caminho), texto_errno(erro)));
    }
    ::close(fd);
}

void renomeia(const QString& de, const QString& para)
{
    if (std::rename(QFile::encodeName(de).constData(), QFile::encodeName(para).constData()) != 0)
        throw ErroCopia(QStringLiteral("Não foi possível renomear \"%1\" para \"%2\": %3.")
                            .arg(nativo(de), nativo(para), texto_errno(errno)));
}

// The database file `arquivo_banco` is renamed or replaced only while this process holds its
// lock: never under another program that has it open.
std::unique_ptr<TravaBanco> trava_para_trocar(const QString& arquivo_banco)
{
    try {
        return std::make_unique<TravaBanco>(arquivo_banco);
    } catch (const ErroBancoEmUso& e) {
        throw ErroCopia(e.mensagem());
    }
}

// The engine's handle of an open Qt connection.
sqlite3* handle_da_conexao(const QString& conexao)
{
    QSqlDatabase db = QSqlDatabase::database(conexao, false);
    if (!db.isOpen() || !db.driver())
        throw ErroCopia(QStringLiteral("O banco de dados não está aberto."));
    const QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        throw ErroCopia(QStringLiteral("O banco de dados não é um banco SQLite."));
    sqlite3* h = *static_cast<sqlite3* const*>(v.constData());
    if (!h)
        throw ErroCopia(QStringLiteral("O banco de dados não está aberto."));
    return h;
}

// A connection of the engine's own, closed when it goes.
struct Conexao {
    sqlite3* db = nullptr;
    ~Conexao()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    int abre(const QString& arquivo, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(arquivo).constData(), &db, flags, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_extended_result_codes(db, 1);
        return rc;
    }
};

// Rows of the first column of `sql`; false (with `erro`) when it fails.
bool consulta(sqlite3* db, const char* sql, QStringList* linhas, int* codigo, QString* erro)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            linhas->append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        if (rc == SQLITE_DONE)
            rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        *codigo = rc;
        *erro = causa_sqlite(db, rc);
    }
    sqlite3_finalize(st);
    return rc == SQLITE_OK;
}

// The engine's quick check: empty when it found nothing wrong, else what it found (at most a
// few lines).
QString verificacao_rapida(sqlite3* db, int* codigo)
{
    QStringList linhas;
    QString erro;
    *codigo = SQLITE_OK;
    if (!consulta(db, "PRAGMA quick_check(5)", &linhas, codigo, &erro))
        return erro.isEmpty() ? QStringLiteral("não foi possível lê-lo") : erro;
    if (linhas.size() == 1 && linhas.front() == QLatin1String("ok"))
        return {};
    // The engine's findings are English: they go to the program's warnings.
    qWarning("SQLite quick_check: %s", qPrintable(linhas.join(QStringLiteral("; "))));
    return linhas.size() == 1 ? QStringLiteral("a verificação do banco encontrou um problema")
                              : QStringLiteral("a verificação do banco encontrou %1 problemas").arg(linhas.size());
}

quint32 be32(const unsigned char* p) { return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]; }

int grupo(const QString& etapa)
{
    if (etapa == nome_etapa(EtapaCopia::Fechamento) || etapa == nome_etapa(EtapaCopia::Regeneracao))
        return 0;
    if (etapa == nome_etapa(EtapaCopia::Limpeza) || etapa == nome_etapa(EtapaCopia::Restauracao))
        return 1;
    return 2;
}

int maximo_do_grupo(int g) { return g == 0 ? 24 : 10; }

QDateTime agora_de(const RelogioCopias& relogio) { return relogio ? relogio() : QDateTime::currentDateTime(); }

} // namespace

QString nome_etapa(EtapaCopia etapa)
{
    switch (etapa) {
    case EtapaCopia::Fechamento:
        return QStringLiteral("fechamento");
    case EtapaCopia::Regeneracao:
        return QStringLiteral("regeneracao");
    case EtapaCopia::Limpeza:
        return QStringLiteral("limpeza");
    case EtapaCopia::Restauracao:
        return QStringLiteral("antes-da-restauracao");
    case EtapaCopia::Atualizacao:
        return QStringLiteral("antes-da-atualizacao");
    case EtapaCopia::Importacao:
        return QStringLiteral("antes-da-importacao");
    }
    return {};
}

QString descricao_etapa(EtapaCopia etapa)
{
    switch (etapa) {
    case EtapaCopia::Fechamento:
        return QStringLiteral("fechamento do mês");
    case EtapaCopia::Regeneracao:
        return QStringLiteral("geração do disquete novamente");
    case EtapaCopia::Limpeza:
        return QStringLiteral("limpeza do banco de dados");
    case EtapaCopia::Restauracao:
        return QStringLiteral("antes da restauração");
    case EtapaCopia::Atualizacao:
        return QStringLiteral("antes da atualização");
    case EtapaCopia::Importacao:
        return QStringLiteral("antes da importação de tabelas");
    }
    return {};
}

QString etapa_legivel(const QString& etapa)
{
    for (EtapaCopia e : todas_etapas)
        if (nome_etapa(e) == etapa)
            return descricao_etapa(e);
    return etapa;
}

Diagnostico diagnostica_banco(const QString& arquivo, bool completo, int versao_programa)
{
    Diagnostico d;
    const QFileInfo info(arquivo);
    if (!info.exists()) {
        d.estado = EstadoBanco::Ausente;
        return d;
    }
    if (info.size() == 0) {
        d.estado = EstadoBanco::Vazio;
        return d;
    }
    {
        QFile f(arquivo);
        if (!f.open(QIODevice::ReadOnly)) {
            d.estado = EstadoBanco::Danificado;
            d.detalhe = QStringLiteral("o arquivo não pode ser lido");
            return d;
        }
        const QByteArray cabecalho = f.read(100);
        if (!cabecalho.startsWith(QByteArrayView("SQLite format 3\0", 16))) {
            d.estado = EstadoBanco::NaoEBanco;
            return d;
        }
        if (cabecalho.size() < 100) {
            d.estado = EstadoBanco::Danificado;
            d.detalhe = QStringLiteral("o arquivo está truncado");
            return d;
        }
        // The header's page count (valid when its mark matches the change counter) against
        // the file's size: a file cut short is caught without reading its pages.
        const auto* h = reinterpret_cast<const unsigned char*>(cabecalho.constData());
        const quint32 tamanho_pagina = (quint32(h[16]) << 8 | h[17]) == 1 ? 65536u : (quint32(h[16]) << 8 | h[17]);
        const quint32 paginas = be32(h + 28);
        if (paginas > 0 && be32(h + 24) == be32(h + 92) && qint64(paginas) * tamanho_pagina > info.size()) {
            d.estado = EstadoBanco::Danificado;
            d.detalhe = QStringLiteral("o arquivo está truncado");
            return d;
        }
    }

    // Read-write, so that the engine can take back a write interrupted in the last run (its
    // own recovery); nothing else is written.
    Conexao c;
    int rc = c.abre(arquivo, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK) {
        if (c.db) {
            sqlite3_close_v2(c.db);
            c.db = nullptr;
        }
        rc = c.abre(arquivo, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    }
    if (rc != SQLITE_OK) {
        d.estado = EstadoBanco::Danificado;
        d.detalhe = causa_sqlite(c.db, rc);
        return d;
    }
    sqlite3_busy_timeout(c.db, 5000);
    QStringList tabelas;
    QString erro;
    int codigo = SQLITE_OK;
    if (!consulta(c.db, "SELECT upper(name) FROM sqlite_master WHERE type = 'table'", &tabelas, &codigo, &erro)) {
        d.estado = (codigo & 0xff) == SQLITE_NOTADB ? EstadoBanco::NaoEBanco : EstadoBanco::Danificado;
        d.detalhe = erro;
        return d;
    }
    QStringList versao;
    if (!consulta(c.db, "PRAGMA user_version", &versao, &codigo, &erro)) {
        d.estado = EstadoBanco::Danificado;
        d.detalhe = erro;
        return d;
    }
    d.versao = versao.value(0).toInt();
    if (completo) {
        const QString problema = verificacao_rapida(c.db, &codigo);
        if (!problema.isEmpty()) {
            d.estado = (codigo & 0xff) == SQLITE_NOTADB ? EstadoBanco::NaoEBanco : EstadoBanco::Danificado;
            d.detalhe = problema;
            return d;
        }
    }
    if (tabelas.isEmpty() && d.versao == 0) {
        d.estado = EstadoBanco::Ausente; // an empty database: the tables are created in it
        return d;
    }
    for (const char* t : {"CADASTRO", "MOVIMENTO", "REFERENCIAS", "MUNICIPIOS"}) {
        if (!tabelas.contains(QString::fromLatin1(t))) {
            d.estado = EstadoBanco::Alheio;
            return d;
        }
    }
    if (d.versao > versao_programa)
        d.estado = EstadoBanco::MaisNovo;
    else if (d.versao < versao_programa)
        d.estado = EstadoBanco::MaisAntigo;
    return d;
}

QString descreve_diagnostico(const Diagnostico& d)
{
    const QString detalhe = d.detalhe.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(d.detalhe);
    switch (d.estado) {
    case EstadoBanco::Bom:
        return QStringLiteral("está em bom estado");
    case EstadoBanco::Ausente:
        return QStringLiteral("não existe");
    case EstadoBanco::MaisAntigo:
        return QStringLiteral("é de uma versão anterior do programa");
    case EstadoBanco::Vazio:
        return QStringLiteral("está vazio (zero bytes)");
    case EstadoBanco::NaoEBanco:
        return QStringLiteral("não é um banco de dados");
    case EstadoBanco::Danificado:
        return QStringLiteral("está danificado") + detalhe;
    case EstadoBanco::Alheio:
        return QStringLiteral("é o banco de dados de outro programa, não do ORVE");
    case EstadoBanco::MaisNovo:
        return QStringLiteral("foi gravado por uma versão mais nova do programa (versão %1 dos dados), que esta versão "
                              "não conhece")
            .arg(d.versao);
    }
    return {};
}

ErroBancoDanificado::ErroBancoDanificado(QString arquivo, Diagnostico diagnostico)
    : ErroComTexto(QStringLiteral("O arquivo do banco de dados \"%1\" %2.").arg(nativo(arquivo), descreve_diagnostico(diagnostico))),
      arquivo_(std::move(arquivo)), diagnostico_(std::move(diagnostico))
{
}

QString pasta_copias(const QString& pasta_banco)
{
    return QDir(pasta_banco).filePath(QStringLiteral("copias"));
}

std::vector<Copia> lista_copias(const QString& pasta_banco)
{
    QStringList etapas;
    for (EtapaCopia e : todas_etapas)
        etapas << QRegularExpression::escape(nome_etapa(e));
    static const QRegularExpression padrao(
        QStringLiteral("^orve-(\\d{4}-\\d{2}-\\d{2}-\\d{4})-(%1)(?:-(\\d+))?\\.(?:sqlite|dump)$").arg(etapas.join(QLatin1Char('|'))));
    std::vector<Copia> copias;
    const QDir pasta(pasta_copias(pasta_banco));
    for (const QString& nome : pasta.entryList({prefixo + QStringLiteral("*") + extensao, prefixo + QStringLiteral("*") + extensao_servidor},
                                                 QDir::Files)) {
        const QRegularExpressionMatch m = padrao.match(nome);
        if (!m.hasMatch())
            continue;
        Copia c;
        c.arquivo = pasta.filePath(nome);
        c.quando = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd-HHmm"));
        c.etapa = m.captured(2);
        c.sequencia = m.captured(3).toInt();
        if (c.quando.isValid())
            copias.push_back(std::move(c));
    }
    std::sort(copias.begin(), copias.end(), [](const Copia& a, const Copia& b) {
        if (a.quando != b.quando)
            return a.quando > b.quando;
        return a.sequencia > b.sequencia;
    });
    return copias;
}

void le_detalhes(Copia& copia, int versao_programa)
{
    if (copia_do_servidor(copia.arquivo)) {
        le_detalhes_copia_servidor(copia);
        return;
    }
    copia.lida = true;
    const Diagnostico d = diagnostica_banco(copia.arquivo, true, versao_programa);
    // An older schema is restored and updated; anything else that is not sound is not restored.
    copia.danificada = d.estado != EstadoBanco::Bom && d.estado != EstadoBanco::MaisAntigo;
    if (copia.danificada) {
        copia.problema = descreve_diagnostico(d);
        return;
    }
    Conexao c;
    if (c.abre(copia.arquivo, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX) != SQLITE_OK)
        return;
    QStringList n;
    QString erro;
    int codigo = 0;
    if (consulta(c.db, "SELECT count(*) FROM MOVIMENTO", &n, &codigo, &erro))
        copia.notas = n.value(0).toInt();
    n.clear();
    if (consulta(c.db, "SELECT count(*) FROM CADASTRO", &n, &codigo, &erro))
        copia.unidades = n.value(0).toInt();
}

Copia copia_boa_mais_recente(const QString& pasta_banco, int versao_programa)
{
    for (Copia& c : lista_copias(pasta_banco)) {
        // Only a copy of the embedded database can take the place of its file.
        if (copia_do_servidor(c.arquivo) || exportacao_do_servidor(c.arquivo))
            continue;
        le_detalhes(c, versao_programa);
        if (!c.danificada)
            return c;
    }
    return {};
}

bool copia_do_servidor(const QString& copia)
{
    return copia.endsWith(extensao_servidor);
}

namespace {

// The copy folder's listing, naming and pruning, one at a time: a check that ends off the
// window thread prunes while the next copy may be named.
std::mutex& mutex_pasta()
{
    static std::mutex m;
    return m;
}

} // namespace

QString nome_nova_copia(const QString& pasta_banco, EtapaCopia etapa, const RelogioCopias& relogio, bool do_servidor)
{
    const std::lock_guard<std::mutex> guarda(mutex_pasta());
    const QString pasta = pasta_copias(pasta_banco);
    if (!QDir().mkpath(pasta))
        throw ErroCopia(QStringLiteral("Não foi possível criar a pasta das cópias de segurança \"%1\".").arg(nativo(pasta)));
    // What an interrupted copy left behind.
    for (const QString& resto : QDir(pasta).entryList({QStringLiteral("*") + sufixo_parcial}, QDir::Files))
        QFile::remove(QDir(pasta).filePath(resto));

    // Copies of one minute are numbered in the order they were made, whatever their step, so
    // the names alone order them.
    const QString ext = do_servidor ? extensao_servidor : extensao;
    const QString minuto = agora_de(relogio).toString(QStringLiteral("yyyy-MM-dd-HHmm"));
    const QString base = prefixo + minuto + QLatin1Char('-') + nome_etapa(etapa);
    int sequencia = 0;
    for (const Copia& c : lista_copias(pasta_banco))
        if (c.quando.toString(QStringLiteral("yyyy-MM-dd-HHmm")) == minuto)
            sequencia = std::max(sequencia, std::max(c.sequencia, 1));
    // A copy set aside as damaged keeps its number: the next one never takes its name.
    const auto tomado = [](const QString& nome) {
        return QFileInfo::exists(nome) || QFileInfo::exists(nome + sufixo_danificada);
    };
    QString final;
    do {
        ++sequencia;
        final = QDir(pasta).filePath(sequencia == 1 ? base + ext : QStringLiteral("%1-%2%3").arg(base).arg(sequencia).arg(ext));
    } while (tomado(final));
    return final;
}

QString arquivo_parcial(const QString& final)
{
    return final + sufixo_parcial;
}

void conclui_copia(const QString& final)
{
    const QString temporario = arquivo_parcial(final);
    try {
        sincroniza(temporario);
        renomeia(temporario, final);
        sincroniza(QFileInfo(final).absolutePath());
    } catch (...) {
        QFile::remove(temporario);
        throw;
    }
}

// The copy of the embedded database file. The constructor opens a connection of its own on the
// file and takes the engine's read lock (a read transaction): from then until the bytes are
// read, no commit reaches the file. A thread then reads the file through the engine's own
// handle of it (a second descriptor of the file, once closed, would drop the locks this
// process holds on it), writes the bytes under the temporary name, gives up the lock, puts
// the copy on the medium and names it.
class CopiaArquivoEmCurso {
public:
    CopiaArquivoEmCurso(const QString& arquivo_banco, EtapaCopia etapa, const RelogioCopias& relogio);
    ~CopiaArquivoEmCurso();
    std::optional<QString> falha();
    QString espera();
    const QString& arquivo_banco() const { return arquivo_banco_; }

private:
    void copia();

    QString arquivo_banco_;
    QString final_;
    Conexao origem_;
    int destino_ = -1;
    std::thread thread_;
    std::atomic<bool> terminou_{false};
    QString erro_;
};

namespace {

// Reads `tamanho` bytes of `f` from its start and writes them to `destino`; the reason in
// the user's words when that fails.
QString transfere(sqlite3_file* f, sqlite3_int64 tamanho, int destino, const QString& final)
{
    constexpr int bloco = 1 << 20;
    std::unique_ptr<char[]> buffer(new char[bloco]);
    for (sqlite3_int64 pos = 0; pos < tamanho;) {
        const int n = static_cast<int>(std::min<sqlite3_int64>(bloco, tamanho - pos));
        const int rc = f->pMethods->xRead(f, buffer.get(), n, pos);
        if (rc != SQLITE_OK)
            return QStringLiteral("Não foi possível ler o banco de dados para a cópia de segurança \"%1\": %2.")
                .arg(nativo(final), causa_sqlite(nullptr, rc));
        for (int feito = 0; feito < n;) {
            const ssize_t w = ::pwrite(destino, buffer.get() + feito, static_cast<size_t>(n - feito), pos + feito);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.").arg(nativo(final), texto_errno(errno));
            }
            feito += static_cast<int>(w);
        }
        pos += n;
    }
    return {};
}

// The first `tamanho` bytes of the file `origem` copied into `destino` by the system itself
// (copy_file_range: no pass through this process's memory, as cp does), in a child process: the
// engine's locks on the database file are this process's, and a descriptor of the file opened
// and closed here would drop them all. Returns 0, or the system's error (ENOSYS, EXDEV,
// EINVAL, EOPNOTSUPP: the system can't copy that way, the caller reads the file itself).
int copia_pelo_sistema(const QByteArray& origem, int destino, off_t tamanho)
{
    const char* const caminho = origem.constData();
    const pid_t pid = ::vfork();
    if (pid == 0) {
        const int entrada = ::open(caminho, O_RDONLY | O_CLOEXEC);
        if (entrada < 0)
            ::_exit(errno & 0xff);
        // In pieces, each one handed to the disk as soon as it is copied: the writing to the
        // medium goes on beside the copying, and the sync at the end has little left to do.
        constexpr loff_t pedaco = 8 << 20;
        loff_t de = 0;
        loff_t para = 0;
        while (de < tamanho) {
            const loff_t inicio = para;
            const ssize_t n = ::copy_file_range(entrada, &de, destino, &para, static_cast<size_t>(std::min(pedaco, tamanho - de)), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ::_exit(errno & 0xff);
            if (n == 0)
                ::_exit(EIO); // the file ended before the size the engine gave
            ::sync_file_range(destino, inicio, n, SYNC_FILE_RANGE_WRITE);
        }
        ::_exit(0);
    }
    if (pid < 0)
        return ENOSYS;
    int estado = 0;
    while (::waitpid(pid, &estado, 0) < 0) {
        if (errno != EINTR)
            return ENOSYS; // the child was reaped elsewhere: its result is unknown, the copy is made again
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : EIO;
}

} // namespace

CopiaArquivoEmCurso::CopiaArquivoEmCurso(const QString& arquivo_banco, EtapaCopia etapa, const RelogioCopias& relogio)
    : arquivo_banco_(arquivo_banco)
{
    const QString erro_leitura = QStringLiteral("Não foi possível ler o banco de dados \"%1\" para a cópia de segurança: %2.");
    // Read-write, so that a write interrupted in an earlier run is taken back by the engine
    // before the file is read; this connection writes nothing.
    int rc = origem_.abre(arquivo_banco_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
    if (rc != SQLITE_OK)
        throw ErroCopia(erro_leitura.arg(nativo(arquivo_banco_), causa_sqlite(origem_.db, rc)));
    sqlite3_busy_timeout(origem_.db, 5000);
    QStringList modo;
    QString erro;
    int codigo = SQLITE_OK;
    if (!consulta(origem_.db, "PRAGMA journal_mode", &modo, &codigo, &erro))
        throw ErroCopia(erro_leitura.arg(nativo(arquivo_banco_), erro));
    // With a write-ahead log, committed pages may still lie in the log beside the file: its
    // bytes alone are not the database.
    if (modo.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        throw ErroCopia(erro_leitura.arg(nativo(arquivo_banco_), QStringLiteral("o banco está no modo WAL")));
    QStringList n;
    if (!consulta(origem_.db, "BEGIN", &n, &codigo, &erro) || !consulta(origem_.db, "SELECT count(*) FROM sqlite_master", &n, &codigo, &erro))
        throw ErroCopia(erro_leitura.arg(nativo(arquivo_banco_), erro));

    final_ = nome_nova_copia(QFileInfo(arquivo_banco_).absolutePath(), etapa, relogio, false);
    destino_ = ::open(QFile::encodeName(arquivo_parcial(final_)).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (destino_ < 0)
        throw ErroCopia(QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.").arg(nativo(final_), texto_errno(errno)));
    thread_ = std::thread([this] { copia(); });
}

void CopiaArquivoEmCurso::copia()
{
    sqlite3_file* f = nullptr;
    sqlite3_int64 tamanho = 0;
    if (sqlite3_file_control(origem_.db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods
        || f->pMethods->xFileSize(f, &tamanho) != SQLITE_OK)
        erro_ = QStringLiteral("Não foi possível ler o banco de dados \"%1\" para a cópia de segurança.").arg(nativo(arquivo_banco_));
    else {
        const int rc = copia_pelo_sistema(QFile::encodeName(arquivo_banco_), destino_, static_cast<off_t>(tamanho));
        if (rc == ENOSYS || rc == EXDEV || rc == EINVAL || rc == EOPNOTSUPP)
            erro_ = ::ftruncate(destino_, 0) == 0 ? transfere(f, tamanho, destino_, final_)
                                                  : QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.")
                                                        .arg(nativo(final_), texto_errno(errno));
        else if (rc != 0)
            erro_ = QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.").arg(nativo(final_), texto_errno(rc));
    }
    // The lock goes as soon as the bytes are read: the step's own commit waits for it.
    sqlite3_exec(origem_.db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close_v2(origem_.db);
    origem_.db = nullptr;
    if (::close(destino_) != 0 && erro_.isEmpty())
        erro_ = QStringLiteral("Não foi possível gravar a cópia de segurança \"%1\": %2.").arg(nativo(final_), texto_errno(errno));
    destino_ = -1;
    if (erro_.isEmpty()) {
        try {
            conclui_copia(final_);
        } catch (const ErroCopia& e) {
            erro_ = e.mensagem();
        }
    } else {
        QFile::remove(arquivo_parcial(final_));
    }
    terminou_ = true;
}

CopiaArquivoEmCurso::~CopiaArquivoEmCurso()
{
    if (thread_.joinable())
        thread_.join();
    if (destino_ >= 0) {
        ::close(destino_);
        QFile::remove(arquivo_parcial(final_));
    }
}

std::optional<QString> CopiaArquivoEmCurso::falha()
{
    if (!terminou_ || erro_.isEmpty())
        return std::nullopt;
    return erro_;
}

QString CopiaArquivoEmCurso::espera()
{
    if (thread_.joinable())
        thread_.join();
    if (!erro_.isEmpty())
        throw ErroCopia(erro_);
    return final_;
}

namespace {

// The checks of copies that run off the window thread, waited for at the program's exit.
struct VerificacoesCopias {
    std::mutex m;
    std::vector<std::thread> threads;
    ~VerificacoesCopias() { espera(); }
    void espera()
    {
        for (;;) {
            std::vector<std::thread> t;
            {
                const std::lock_guard<std::mutex> guarda(m);
                t.swap(threads);
            }
            if (t.empty())
                return;
            for (std::thread& th : t)
                th.join();
        }
    }
};

VerificacoesCopias& verificacoes()
{
    static VerificacoesCopias v;
    return v;
}

// The quick check of the copy `final`: empty when it passed. A copy whose database the engine
// finds damaged is renamed aside (never listed, never restored); one that could not be read
// through (the file busy or gone) stays as it is, unchecked. Either way the reason is returned,
// with `danificada` telling which.
QString verifica_copia(const QString& final, bool* danificada = nullptr)
{
    QString problema;
    int codigo = SQLITE_OK;
    {
        Conexao c;
        const int rc = c.abre(final, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
        if (rc != SQLITE_OK) {
            codigo = rc;
            problema = causa_sqlite(c.db, rc);
        } else {
            sqlite3_busy_timeout(c.db, 5000);
            problema = verificacao_rapida(c.db, &codigo);
        }
    }
    const int primario = codigo & 0xff;
    const bool dano = !problema.isEmpty() && (primario == SQLITE_OK || primario == SQLITE_CORRUPT || primario == SQLITE_NOTADB);
    if (danificada)
        *danificada = dano;
    if (dano)
        std::rename(QFile::encodeName(final).constData(), QFile::encodeName(final + sufixo_danificada).constData());
    return problema;
}

// The check of a copy the step waits for: throws ErroCopia when it did not pass.
void confere_copia(const QString& final, const QString& arquivo_banco)
{
    bool danificada = false;
    const QString problema = verifica_copia(final, &danificada);
    if (problema.isEmpty())
        return;
    // A damaged database is not copied: the copy would pass for a good one.
    if (danificada)
        throw ErroCopia(QStringLiteral("O banco de dados \"%1\" está danificado (%2).").arg(nativo(arquivo_banco), problema));
    throw ErroCopia(QStringLiteral("Não foi possível verificar a cópia de segurança \"%1\": %2.").arg(nativo(final), problema));
}

void poda_verificada(const QString& pasta_banco)
{
    const std::lock_guard<std::mutex> guarda(mutex_pasta());
    poda_copias(pasta_banco);
}

// After the copy `final` of `arquivo_banco`: its check, then the pruning, off this thread.
void verifica_em_fundo(const QString& final, const QString& arquivo_banco)
{
    VerificacoesCopias& v = verificacoes();
    const std::lock_guard<std::mutex> guarda(v.m);
    v.threads.emplace_back([final, arquivo_banco] {
        bool danificada = false;
        const QString problema = verifica_copia(final, &danificada);
        if (problema.isEmpty())
            poda_verificada(QFileInfo(arquivo_banco).absolutePath());
        else if (danificada)
            qWarning("Cópia de segurança %s posta de lado: o banco de dados %s está danificado (%s).",
                     qPrintable(nativo(final)), qPrintable(nativo(arquivo_banco)), qPrintable(problema));
        else
            qWarning("Cópia de segurança %s não verificada: %s.", qPrintable(nativo(final)), qPrintable(problema));
    });
}

} // namespace

void espera_verificacoes_copias()
{
    verificacoes().espera();
}

QString faz_copia(const OrigemCopia& origem, EtapaCopia etapa, const RelogioCopias& relogio)
{
    return CopiaEmCurso(origem, etapa, relogio).conclui();
}

CopiaEmCurso::CopiaEmCurso(const OrigemCopia& origem, EtapaCopia etapa, const RelogioCopias& relogio)
    : pasta_banco_(origem.pasta_banco)
{
    if (origem.servidor)
        servidor_ = std::make_unique<CopiaServidorEmCurso>(*origem.servidor, pasta_banco_, etapa, relogio);
    else
        arquivo_ = std::make_unique<CopiaArquivoEmCurso>(origem.arquivo_banco, etapa, relogio);
}

CopiaEmCurso::~CopiaEmCurso()
{
    // A file copy given up is finished all the same: whole, it is checked as any other.
    if (arquivo_) {
        try {
            verifica_em_fundo(arquivo_->espera(), arquivo_->arquivo_banco());
        } catch (...) {
        }
    }
}

std::optional<QString> CopiaEmCurso::falha()
{
    if (arquivo_)
        return arquivo_->falha();
    return servidor_ ? servidor_->falha() : std::nullopt;
}

QString CopiaEmCurso::conclui()
{
    if (arquivo_) {
        pronta_ = arquivo_->espera();
        verifica_em_fundo(pronta_, arquivo_->arquivo_banco());
        arquivo_.reset();
    } else if (servidor_) {
        pronta_ = servidor_->espera();
        servidor_.reset();
        poda_copias(pasta_banco_);
    }
    return pronta_;
}

QString faz_copia_verificada(const QString& arquivo_banco, EtapaCopia etapa, const RelogioCopias& relogio)
{
    const QString final = CopiaArquivoEmCurso(arquivo_banco, etapa, relogio).espera();
    // A damaged database is not copied: the copy would pass for a good one.
    confere_copia(final, arquivo_banco);
    poda_verificada(QFileInfo(arquivo_banco).absolutePath());
    return final;
}

QStringList poda_copias(const QString& pasta_banco)
{
    const std::vector<Copia> copias = lista_copias(pasta_banco); // newest first
    std::map<int, int> mantidas_no_grupo;
    QStringList etapas_vistas;
    QStringList removidas;
    for (const Copia& c : copias) {
        const int g = grupo(c.etapa);
        const bool unica_da_etapa = !etapas_vistas.contains(c.etapa);
        etapas_vistas << c.etapa;
        if (mantidas_no_grupo[g] < maximo_do_grupo(g) || unica_da_etapa) {
            ++mantidas_no_grupo[g];
            continue;
        }
        if (QFile::remove(c.arquivo))
            removidas << c.arquivo;
    }
    return removidas;
}

void restaura_copia_arquivo(const QString& conexao, const QString& arquivo_banco, const QString& copia,
                            int versao_programa, const std::function<void()>& atualiza_esquema,
                            const RelogioCopias& relogio)
{
    if (exportacao_do_servidor(copia))
        throw ErroCopia(QStringLiteral("A cópia \"%1\" é de um banco de dados no servidor e não pode ser restaurada no "
                                       "banco de dados deste computador.")
                            .arg(nativo(copia)));
    const auto trava = trava_para_trocar(arquivo_banco);
    const Diagnostico d = diagnostica_banco(copia, true, versao_programa);
    // A copy of an older schema (one taken before an update) is restored and then updated.
    if (d.estado != EstadoBanco::Bom && d.estado != EstadoBanco::MaisAntigo)
        throw ErroCopia(QStringLiteral("A cópia \"%1\" %2 e não pode ser restaurada.").arg(nativo(copia), descreve_diagnostico(d)));
    // The copy of the current database, checked before the restore goes on. The pruning waits
    // until the restore is done: it could otherwise remove the very copy being restored.
    {
        const QString antes = CopiaArquivoEmCurso(arquivo_banco, EtapaCopia::Restauracao, relogio).espera();
        confere_copia(antes, arquivo_banco);
    }

    sqlite3* destino = handle_da_conexao(conexao);
    Conexao origem;
    int rc = origem.abre(copia, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (rc == SQLITE_OK) {
        // One transaction of the engine on the live database: all of the copy, or nothing.
        sqlite3_backup* b = sqlite3_backup_init(destino, "main", origem.db, "main");
        if (!b) {
            rc = sqlite3_extended_errcode(destino);
        } else {
            rc = sqlite3_backup_step(b, -1);
            const int fim = sqlite3_backup_finish(b);
            rc = rc == SQLITE_DONE ? fim : rc;
        }
    }
    if (rc != SQLITE_OK) {
        const QString causa = causa_sqlite(origem.db ? origem.db : destino, rc);
        throw ErroCopia(QStringLiteral("Não foi possível restaurar a cópia \"%1\": %2.").arg(nativo(copia), causa));
    }
    if (d.estado == EstadoBanco::MaisAntigo && atualiza_esquema) {
        try {
            atualiza_esquema();
        } catch (const ErroComTexto& e) {
            throw ErroCopia(QStringLiteral("A cópia \"%1\" foi restaurada, mas não pôde ser atualizada para esta versão "
                                           "do programa: %2. Restaure a cópia \"antes da restauração\".")
                                .arg(nativo(copia), e.mensagem()));
        }
    }
    poda_verificada(QFileInfo(arquivo_banco).absolutePath());
}

QString separa_danificado(const QString& arquivo, const QDateTime& agora)
{
    const auto trava = trava_para_trocar(arquivo);
    const QString base = arquivo + QStringLiteral(".danificado-") + agora.toString(QStringLiteral("yyyy-MM-dd"));
    const QStringList restos{QString(), QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")};
    const auto livre = [&](const QString& nome) {
        for (const QString& r : restos)
            if (QFileInfo::exists(nome + r))
                return false;
        return true;
    };
    QString novo = base;
    for (int n = 2; !livre(novo); ++n)
        novo = QStringLiteral("%1-%2").arg(base).arg(n);
    renomeia(arquivo, novo);
    // The journal goes with its file: left behind, it would be taken for the new file's.
    for (const QString& r : restos.mid(1))
        if (QFileInfo::exists(arquivo + r))
            renomeia(arquivo + r, novo + r);
    sincroniza(QFileInfo(arquivo).absolutePath());
    return novo;
}

void instala_copia(const QString& copia, const QString& arquivo)
{
    const auto trava = trava_para_trocar(arquivo);
    const QString temporario = arquivo + QStringLiteral(".restaurando");
    QFile::remove(temporario);
    if (!QFile::copy(copia, temporario)) {
        QFile::remove(temporario);
        throw ErroCopia(QStringLiteral("Não foi possível copiar \"%1\" para \"%2\".").arg(nativo(copia), nativo(arquivo)));
    }
    QFile::setPermissions(temporario, QFile::permissions(temporario) | QFileDevice::WriteOwner);
    try {
        sincroniza(temporario);
        renomeia(temporario, arquivo);
        sincroniza(QFileInfo(arquivo).absolutePath());
    } catch (...) {
        QFile::remove(temporario);
        throw;
    }
}

} // namespace orve

namespace orve {

VerificacaoFundo::VerificacaoFundo(QString arquivo, int versao_programa,
                                   std::function<void(const Diagnostico&)> ao_terminar, QObject* parent)
    : QObject(parent), arquivo_(std::move(arquivo)), versao_(versao_programa), ao_terminar_(std::move(ao_terminar))
{
}

VerificacaoFundo::~VerificacaoFundo()
{
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void VerificacaoFundo::inicia()
{
    if (thread_)
        return;
    thread_ = QThread::create([this] {
        const Diagnostico d = diagnostica_banco(arquivo_, true, versao_);
        QMetaObject::invokeMethod(
            this,
            [this, d] {
                terminou_ = true;
                if (ao_terminar_)
                    ao_terminar_(d);
            },
            Qt::QueuedConnection);
    });
    // Below the window thread: the check gives way to what the user does.
    thread_->start(QThread::LowPriority);
}

} // namespace orve
