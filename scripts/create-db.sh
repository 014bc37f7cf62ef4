#!/usr/bin/env bash
# Creates a database from db/main.sql or db/tablet.sql on the local server.
#   scripts/create-db.sh main|tablet PATH [--async]
# The folder of PATH must be writable by the server's own user (firebird).
# An existing file at PATH is left alone (nothing is created). --async
# switches the database to asynchronous writes (tests only).
set -euo pipefail
kind=${1:?main or tablet}
path=${2:?database path}
async=${3:-}
. "$(dirname "$0")/settings.sh"
here=$(cd "$(dirname "$0")/.." && pwd)
sql="$here/db/$kind.sql"
[ -f "$sql" ] || { echo "create-db: no schema $sql" >&2; exit 2; }
if [ -e "$path" ]; then
  echo "create-db: $path exists, left as it is"
  exit 0
fi
{
  echo "SET SQL DIALECT 3;"
  echo "CREATE DATABASE '$(gustel_db_text "$path")' USER '$GUSTEL_DB_USER' PASSWORD '$GUSTEL_DB_PASSWORD' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;"
  cat "$sql"
} | gustel_isql -bail
if [ "$async" = "--async" ]; then
  "$GUSTEL_GFIX" -write async -user "$GUSTEL_DB_USER" -password "$GUSTEL_DB_PASSWORD" "$(gustel_db_text "$path")"
fi
echo "create-db: created $path"
