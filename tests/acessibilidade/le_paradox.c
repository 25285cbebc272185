/* Prints the records of a Paradox table, one a line, its fields separated by '|', read by
 * pxlib (as any program that reads the diskette would). Text fields are printed as stored
 * (the table's code page); dates as days since 1/1/0001; an empty field prints nothing.
 *   le_paradox TABELA.DB
 * Exits 1 when the table cannot be read. */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "uso: %s TABELA.DB\n", argv[0]);
        return 2;
    }
    PX_boot();
    pxdoc_t* doc = PX_new();
    if (!doc || PX_open_file(doc, argv[1]) < 0) {
        fprintf(stderr, "le_paradox: não foi possível abrir %s\n", argv[1]);
        return 1;
    }
    const int registros = PX_get_num_records(doc);
    const int campos = PX_get_num_fields(doc);
    pxfield_t* campo = PX_get_fields(doc);
    char* dados = malloc((size_t)PX_get_recordsize(doc));
    for (int r = 0; r < registros; ++r) {
        if (!PX_get_record(doc, r, dados)) {
            fprintf(stderr, "le_paradox: registro %d ilegível em %s\n", r, argv[1]);
            return 1;
        }
        int deslocamento = 0;
        for (int c = 0; c < campos; ++c) {
            char* p = dados + deslocamento;
            const pxfield_t* f = &campo[c];
            if (c > 0)
                putchar('|');
            switch (f->px_ftype) {
            case pxfAlpha: {
                char* texto = NULL;
                if (PX_get_data_alpha(doc, p, f->px_flen, &texto) > 0 && texto) {
                    fputs(texto, stdout);
                    doc->free(doc, texto);
                }
                break;
            }
            case pxfShort: {
                short v;
                if (PX_get_data_short(doc, p, f->px_flen, &v) > 0)
                    printf("%d", v);
                break;
            }
            case pxfLong:
            case pxfAutoInc:
            case pxfDate: {
                long v;
                if (PX_get_data_long(doc, p, f->px_flen, &v) > 0)
                    printf("%ld", v);
                break;
            }
            case pxfNumber:
            case pxfCurrency: {
                double v;
                if (PX_get_data_double(doc, p, f->px_flen, &v) > 0)
                    printf("%.2f", v);
                break;
            }
            case pxfLogical: {
                char v;
                if (PX_get_data_byte(doc, p, f->px_flen, &v) > 0)
                    printf("%d", v ? 1 : 0);
                break;
            }
            default:
                break;
            }
            deslocamento += f->px_flen;
        }
        putchar('\n');
    }
    free(dados);
    PX_close(doc);
    PX_delete(doc);
    return 0;
}
