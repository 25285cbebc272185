#pragma once
// What the parts of the dataset share inside its room: the pages of rows it keeps in memory
// and the list of every dataset of the program.
#include "dataset.h"

#include <algorithm>
#include <vector>

namespace orve {

// Rows read in one statement when a value of a row not in memory is asked for, and how many
// rows a dataset keeps in memory.
constexpr int linhas_por_pagina = 256;
constexpr size_t linhas_guardadas = 8 * linhas_por_pagina;

// Every dataset of the program, for the re-read after a rollback.
std::vector<Dataset*>& registro_datasets();

// Raw values (as SQL gives them, texts and dates as bytes) of a run of rows of the selection.
struct Dataset::Pagina {
    std::vector<qint64> rowids;    // ascending
    std::vector<QVariant> valores; // rowids.size() x the table's columns
    std::vector<char> existe;      // 0: the row was gone when the page was read
    quint64 uso = 0;

    int posicao(qint64 rowid) const
    {
        const auto it = std::lower_bound(rowids.begin(), rowids.end(), rowid);
        return it != rowids.end() && *it == rowid ? static_cast<int>(it - rowids.begin()) : -1;
    }
};

} // namespace orve
