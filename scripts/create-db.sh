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
here=$(cd "$(dirname "$0")/.." && pwd)
sql="$here/db/$kind.sql"
[ -f "$sql" ] || { echo "create-db: no schema $sql" >&2; exit 2; }
if [ -e "$path" ]; then
  echo "create-db: $path exists, left as it is"
  exit 0
fi
{
  echo "SET SQL DIALECT 3;"
  echo "CREATE DATABASE '127.0.0.1:$path' USER 'SYSDBA' PASSWORD 'bronzeowl' PAGE_SIZE 8192 DEFAULT CHARACTER SET NONE;"
  cat "$sql"
} | isql-fb -q -bail -user SYSDBA -password bronzeowl
if [ "$async" = "--async" ]; then
  gfix -write async -user SYSDBA -password bronzeowl "127.0.0.1:$path"
fi
echo "create-db: created $path"
