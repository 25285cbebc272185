#!/usr/bin/env bash
# Gera data/municipios.csv, a lista de municípios que a instalação carrega (tabela MUNICIPIOS).
# Origem dos dados: pacote npm @brazilian-utils/brazilian-utils, versão 2.4.0 (licença MIT),
# função getMunicipalities(): municípios publicados pelo IBGE, com código de 7 dígitos e UF.
#
# Colunas: AR_CODNOVO (código IBGE de 7 dígitos), AR_DESCR ("Nome - UF"), AR_DELEGAC (UF).
# UTF-8, uma linha por município (fim de linha LF), campos entre aspas só quando preciso
# (aspas internas dobradas), linhas em ordem crescente de código.
#
# O CSV gerado fica no repositório: compilar o programa não precisa de npm. Rode este script
# só para refazer o arquivo:   scripts/gera_municipios.sh [arquivo de saída]
set -euo pipefail

pacote='@brazilian-utils/brazilian-utils'
versao='2.4.0'
esperados=5571

raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
saida="${1:-$raiz/data/municipios.csv}"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# Só baixa e desempacota o pacote numa pasta temporária; nada é instalado no projeto.
(cd "$tmp" && npm pack --silent "$pacote@$versao" >/dev/null)
tar -xzf "$tmp"/*.tgz -C "$tmp"

node - "$tmp/package" "$tmp/municipios.csv" "$esperados" <<'JS'
const fs = require('fs');
const path = require('path');
const [pasta, destino, esperados] = process.argv.slice(2);

const { getMunicipalities } = require(path.join(pasta, 'dist', 'get-municipalities.cjs'));
const municipios = getMunicipalities();

const campo = (v) => (/[",\r\n]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);

const linhas = municipios
  .map((m) => ({ codigo: m.code, descr: `${m.name.normalize('NFC')} - ${m.stateCode}`, uf: m.stateCode }))
  .sort((a, b) => (a.codigo < b.codigo ? -1 : a.codigo > b.codigo ? 1 : 0));

const falhas = [];
if (linhas.length !== Number(esperados)) falhas.push(`${linhas.length} municípios, esperados ${esperados}`);
const codigos = new Set();
for (const l of linhas) {
  if (!/^\d{7}$/.test(l.codigo)) falhas.push(`código inválido: ${l.codigo}`);
  if (!/^[A-Z]{2}$/.test(l.uf)) falhas.push(`UF inválida: ${l.uf} (${l.codigo})`);
  if (codigos.has(l.codigo)) falhas.push(`código repetido: ${l.codigo}`);
  codigos.add(l.codigo);
}
if (!linhas.some((l) => l.codigo === '3550308' && l.descr === 'São Paulo - SP')) falhas.push('falta 3550308 São Paulo - SP');
if (falhas.length) {
  console.error(falhas.join('\n'));
  process.exit(1);
}

const texto = ['AR_CODNOVO,AR_DESCR,AR_DELEGAC']
  .concat(linhas.map((l) => [l.codigo, l.descr, l.uf].map(campo).join(',')))
  .join('\n') + '\n';
fs.writeFileSync(destino, texto, 'utf8');
JS

mkdir -p "$(dirname "$saida")"
mv "$tmp/municipios.csv" "$saida"
echo "$(($(wc -l <"$saida") - 1)) municípios em $saida"
