#!/usr/bin/env bash
# Builds the invoice reader's fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a short while from the tests' invoice files.
# Usage: tests/fuzz/roda_fuzz.sh [build folder] [seconds]. Without clang it says so and ends.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
saida=${1:-$raiz/build/fuzz}
segundos=${2:-20}
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ ausente (scripts/instala_dependencias.sh o instala); não rodou"
  exit 0
fi
lancador=()
if command -v ccache >/dev/null 2>&1; then lancador=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$raiz/tests/fuzz" -B "$saida" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "${lancador[@]}" >/dev/null
cmake --build "$saida" -j"$(nproc)" >/dev/null
mkdir -p "$saida/corpus" "$saida/sementes"
"$saida/sementes_xml" "$saida/sementes"
cd "$saida"
# The corpus grows from run to run; what the seeds and the dictionary reach is kept there.
if ! ./fuzz_leitor_xml -max_total_time="$segundos" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
     -dict="$raiz/tests/fuzz/xml.dict" -print_final_stats=1 corpus sementes >fuzz.log 2>&1; then
  tail -n 60 fuzz.log
  echo "fuzz: FALHOU (a entrada que falhou está em $saida, crash-* ou timeout-*)"
  exit 1
fi
echo "fuzz: $(grep -o 'stat::number_of_executed_units: [0-9]*' fuzz.log | grep -o '[0-9]*$') entradas em ${segundos} s, sem falha"
