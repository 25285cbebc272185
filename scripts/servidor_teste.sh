#!/usr/bin/env bash
# A private PostgreSQL server for the tests, sourced by ./test:
#   . scripts/servidor_teste.sh
#   inicia_servidor_teste   # exports ORVE_PG_HOST (the socket's folder) and ORVE_PG_USUARIO
#   ...                     # the tests
#   para_servidor_teste     # also run by the EXIT trap it sets, when a test fails
# The cluster lives in a temporary folder and listens only on a Unix socket inside it: no
# network port is opened, and no other server on the machine is touched. Its superuser is
# ORVE_PG_USUARIO, let in without a password through that socket only. As root (CI), the
# server runs as the postgres system user, since the server refuses to run as root.

inicia_servidor_teste() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "servidor de teste: PostgreSQL não instalado (scripts/instala_dependencias.sh o instala)" >&2
    return 1
  fi
  ORVE_PG_BIN=$bin
  ORVE_PG_PASTA=$(mktemp -d /tmp/orve-pg.XXXXXX)
  ORVE_PG_COMO=()
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres: "$ORVE_PG_PASTA"
    ORVE_PG_COMO=(runuser -u postgres --)
  fi
  trap para_servidor_teste EXIT
  "${ORVE_PG_COMO[@]}" "$bin/initdb" -D "$ORVE_PG_PASTA/dados" -U orve -A trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$ORVE_PG_PASTA/initdb.log" 2>&1 || {
    echo "servidor de teste: initdb falhou:" >&2
    cat "$ORVE_PG_PASTA/initdb.log" >&2
    return 1
  }
  # Only the socket: no TCP port, trust for local connections only.
  printf 'local all all trust\n' >"$ORVE_PG_PASTA/dados/pg_hba.conf"
  "${ORVE_PG_COMO[@]}" "$bin/pg_ctl" -D "$ORVE_PG_PASTA/dados" -l "$ORVE_PG_PASTA/servidor.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$ORVE_PG_PASTA' -c fsync=off" start >/dev/null || {
    echo "servidor de teste: o servidor não iniciou:" >&2
    cat "$ORVE_PG_PASTA/servidor.log" >&2
    return 1
  }
  export ORVE_PG_HOST=$ORVE_PG_PASTA ORVE_PG_USUARIO=orve
  echo "servidor de teste: PostgreSQL em $ORVE_PG_PASTA"
}

para_servidor_teste() {
  if [ -n "${ORVE_PG_PASTA:-}" ] && [ -d "$ORVE_PG_PASTA" ]; then
    if [ -f "$ORVE_PG_PASTA/dados/postmaster.pid" ]; then
      "${ORVE_PG_COMO[@]}" "$ORVE_PG_BIN/pg_ctl" -D "$ORVE_PG_PASTA/dados" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$ORVE_PG_PASTA"
  fi
  ORVE_PG_PASTA=
  unset ORVE_PG_HOST ORVE_PG_USUARIO
}
