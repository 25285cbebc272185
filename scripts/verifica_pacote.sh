#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks what it holds and declares, and has
# Debian's own checker (lintian) look at it: any error it reports, but for the ones the package
# overrides with its reason, fails the check.
#   scripts/verifica_pacote.sh [BUILD]        (default: build)
# The package is left in BUILD/pacote/.
set -euo pipefail

build=${1:-build}
for ferramenta in cpack dpkg-deb lintian; do
  if ! command -v "$ferramenta" >/dev/null 2>&1; then
    echo "pacote: falta a ferramenta '$ferramenta'" >&2
    exit 2
  fi
done
if [ ! -f "$build/CPackConfig.cmake" ]; then
  echo "pacote: $build não é uma pasta de compilação configurada" >&2
  exit 2
fi
build=$(readlink -f -- "$build")
destino="$build/pacote"
rm -rf "$destino"
mkdir -p "$destino"

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$destino" >"$destino/cpack.log" 2>&1; then
  cat "$destino/cpack.log" >&2
  echo "pacote: o cpack falhou" >&2
  exit 1
fi
pacotes=("$destino"/orve_*.deb)
if [ ${#pacotes[@]} -ne 1 ] || [ ! -f "${pacotes[0]}" ]; then
  echo "pacote: esperado um orve_*.deb em $destino" >&2
  exit 1
fi
deb=${pacotes[0]}
versao=$(sed -n 's/^ *project(ORVE VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")

falhas=0
falha() {
  echo "pacote: $*" >&2
  falhas=$((falhas + 1))
}

campo() { dpkg-deb --field "$deb" "$1"; }
[ "$(campo Package)" = orve ] || falha "nome do pacote: $(campo Package)"
[ "$(campo Version)" = "$versao" ] || falha "versão $(campo Version), esperada $versao"
dependencias=$(campo Depends)
for dependencia in libqt6sql6-sqlite qt6-qpa-plugins qt6-translations-l10n libqt6core6 libqt6widgets6 libqt6sql6; do
  if ! grep -Eq "(^|, )$dependencia( |,|$)" <<<"$dependencias"; then
    falha "falta a dependência $dependencia em: $dependencias"
  fi
done

conteudo=$(dpkg-deb --contents "$deb")
for arquivo in \
  ./opt/VisualOrve/VisualOrve \
  ./opt/VisualOrve/Setup \
  ./opt/VisualOrve/saida/cadastro.DB \
  ./opt/VisualOrve/saida/movimento.DB \
  ./usr/share/applications/VisualOrve.desktop \
  ./usr/share/icons/hicolor/48x48/apps/visualorve.png \
  ./usr/share/icons/hicolor/scalable/apps/visualorve.svg \
  ./usr/share/doc/orve/copyright \
  ./usr/share/doc/orve/changelog.gz \
  ./usr/share/lintian/overrides/orve; do
  linha=$(awk -v a="$arquivo" '$6 == a' <<<"$conteudo")
  if [ -z "$linha" ]; then
    falha "o pacote não traz $arquivo"
  elif [[ $arquivo == ./opt/VisualOrve/VisualOrve || $arquivo == ./opt/VisualOrve/Setup ]] && [[ $linha != -rwxr-xr-x\ root/root* ]]; then
    falha "permissões de $arquivo: $linha"
  fi
done
# Nothing of the build or the tests goes in.
extras=$(awk '$6 !~ /\/$/ {print $6}' <<<"$conteudo" | grep -Ev '^\./(opt/VisualOrve/(VisualOrve|Setup|saida/(cadastro|movimento)\.DB)|usr/share/(applications/VisualOrve\.desktop|icons/hicolor/(48x48/apps/visualorve\.png|scalable/apps/visualorve\.svg)|doc/orve/(copyright|changelog\.gz)|lintian/overrides/orve))$' || true)
[ -z "$extras" ] || falha "arquivos a mais no pacote: $extras"

# The changelog's latest entry is this version.
entrada=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/orve/changelog.gz | gzip -dc | head -n 1)
[[ $entrada == "orve ($versao) "* ]] || falha "a primeira entrada do changelog não é a versão $versao: $entrada"

# Debian's checker: errors fail, overridden tags (O:) and the rest are shown.
relatorio=$(lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$relatorio" ] || echo "$relatorio"
erros=$(grep -E '^E: ' <<<"$relatorio" || true)
[ -z "$erros" ] || falha "o lintian recusa o pacote:"$'\n'"$erros"

if [ "$falhas" -ne 0 ]; then
  dpkg-deb --info "$deb" >&2
  exit 1
fi
echo "pacote: $deb ($(campo Version), $(campo Architecture)) conferido"
