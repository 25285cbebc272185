#pragma once
// What every benchmark program here shares: a reporter that keeps the real time of each
// benchmark, the budgets checked as ratios measured in the same run, and the dialogs that fail
// a benchmark which asks anything.
#include "dialogos.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Console output plus the real time of every benchmark ("function/args", or the name it was
// registered under): each aggregate of a repeated one (median, min, ...) and the time of a
// single run, in the benchmark's time unit. A run that failed leaves no time.
class Relator : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred)
                continue;
            std::string nome = r.run_name.function_name;
            if (!r.run_name.args.empty())
                nome += "/" + r.run_name.args;
            if (r.run_type == Run::RT_Aggregate)
                agregados_[nome + "#" + r.aggregate_name] = r.GetAdjustedRealTime();
            else
                unicas_[nome] = r.GetAdjustedRealTime();
        }
    }
    // The aggregate asked for where the benchmark was repeated, else its single run; NaN when
    // it did not run or failed.
    double tempo(const std::string& nome, const std::string& agregado = "median") const
    {
        if (const auto a = agregados_.find(nome + "#" + agregado); a != agregados_.end())
            return a->second;
        const auto u = unicas_.find(nome);
        return u == unicas_.end() ? std::numeric_limits<double>::quiet_NaN() : u->second;
    }

private:
    std::map<std::string, double> agregados_;
    std::map<std::string, double> unicas_;
};

// A line of /proc/self/status ("VmRSS", "VmHWM"), in kB.
inline long status_kb(const std::string& chave)
{
    std::ifstream f("/proc/self/status");
    std::string linha;
    while (std::getline(f, linha))
        if (linha.rfind(chave + ":", 0) == 0)
            return std::stol(linha.substr(chave.size() + 1));
    return -1;
}

// Starts the peak (VmHWM) afresh from the present memory.
inline bool zera_pico()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    f.flush();
    return f.good();
}

// a / b, NaN when either was not measured (NaN, or a negative figure).
inline double razao(double a, double b)
{
    return std::isnan(a) || std::isnan(b) || a < 0 || b <= 0 ? std::numeric_limits<double>::quiet_NaN() : a / b;
}

// One budget: a figure (usually a ratio) against its limit. A limit of 0 only shows the figure.
struct Orcamento {
    std::string descricao;
    double valor; // NaN: not measured
    double limite;
    bool estrito = false; // valor < limite (else <=)
};

// Prints the budgets; true when every one with a limit was measured and holds.
inline bool confere_orcamentos(const std::vector<Orcamento>& orcamentos)
{
    bool ok = true;
    std::printf("\nOrçamentos:\n");
    for (const Orcamento& o : orcamentos) {
        if (std::isnan(o.valor)) {
            std::printf("  %-44s (não medido)%s\n", o.descricao.c_str(), o.limite > 0 ? "  ESTOURADO" : "");
            ok = ok && o.limite <= 0;
        } else if (o.limite <= 0) {
            std::printf("  %-44s %9.4f  (informativo)\n", o.descricao.c_str(), o.valor);
        } else {
            const bool dentro = o.estrito ? o.valor < o.limite : o.valor <= o.limite;
            ok = ok && dentro;
            std::printf("  %-44s %9.4f  (limite %g)  %s\n", o.descricao.c_str(), o.valor, o.limite,
                        dentro ? "ok" : "ESTOURADO");
        }
    }
    return ok;
}

// Every question answered Yes/OK; the format step confirmed on the folder it shows.
class DialogosSilenciosos : public orve::Dialogos {
protected:
    bool mostrar(orve::TipoDialogo, const QString&, QWidget*) override { return true; }
    void mostrar_impressao(const QString&, const orve::DesenhoPaginas&, QWidget*) override {}
    QString mostrar_salvar_arquivo(const QString&, const QString&, const QString&, QWidget*) override { return {}; }
    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget*) override { return pasta; }
};

// What is measured must not ask anything: any dialog throws, failing the benchmark.
class DialogosProibidos : public orve::Dialogos {
protected:
    bool mostrar(orve::TipoDialogo, const QString& texto, QWidget*) override { proibido(texto); }
    void mostrar_impressao(const QString& titulo, const orve::DesenhoPaginas&, QWidget*) override { proibido(titulo); }
    QString mostrar_salvar_arquivo(const QString& titulo, const QString&, const QString&, QWidget*) override
    {
        proibido(titulo);
    }
    std::optional<QString> mostrar_formatacao(const QString& pasta, QWidget*) override
    {
        proibido(QStringLiteral("formatação de ") + pasta);
    }

private:
    [[noreturn]] static void proibido(const QString& texto)
    {
        throw std::runtime_error("diálogo inesperado: " + texto.toStdString());
    }
};
