#!/usr/bin/env bash
# Starts the local CUPS scheduler (when it is not running) and makes sure a
# raw test queue exists for the printing tests: no driver, device
# socket://127.0.0.1:PORT, so whatever Qt sends (a PDF) reaches a listener on
# that port unchanged. The queue and the port belong to one test run:
#   GUSTEL_TEST_QUEUE=GustelTest-... GUSTEL_TEST_PORT=PORT scripts/setup-cups.sh
#   GUSTEL_TEST_QUEUE=GustelTest-... scripts/setup-cups.sh --remove
# The second form removes the queue and its jobs. Only queues whose name
# starts with the test prefix (scripts/settings.sh) are made or removed.
# Idempotent and quick; needs root. When the print system cannot be set up
# here it says why on standard error and still exits 0: the printing tests
# then skip with that reason instead of stopping the whole test run.
set -u
. "$(dirname "$0")/settings.sh"

QUEUE="${GUSTEL_TEST_QUEUE:?the test queue name (GUSTEL_TEST_QUEUE)}"
case "$QUEUE" in
  "$GUSTEL_TEST_QUEUE_PREFIX"*) ;;
  *) echo "setup-cups: $QUEUE is not a test queue (its name must start with $GUSTEL_TEST_QUEUE_PREFIX)" >&2; exit 2 ;;
esac

if [ "${1:-}" = "--remove" ]; then
  if lpstat -v "$QUEUE" >/dev/null 2>&1; then
    cancel -a "$QUEUE" >/dev/null 2>&1 || true
    lpadmin -x "$QUEUE" >/dev/null 2>&1 || echo "setup-cups: could not remove the queue $QUEUE" >&2
  fi
  exit 0
fi

DEVICE="socket://127.0.0.1:${GUSTEL_TEST_PORT:?the port of the test listener (GUSTEL_TEST_PORT)}"

scheduler_up() { lpstat -r 2>/dev/null | grep -q "is running"; }

if ! command -v cupsd >/dev/null 2>&1 || ! command -v lpadmin >/dev/null 2>&1; then
    echo "setup-cups: CUPS is not installed" >&2
    exit 0
fi

if ! scheduler_up; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "setup-cups: the scheduler is not running and starting it needs root" >&2
        exit 0
    fi
    if [ -x /etc/init.d/cups ]; then
        /etc/init.d/cups start >/dev/null 2>&1 || true
    fi
    if ! scheduler_up; then
        mkdir -p /run/cups
        cupsd >/dev/null 2>&1 || true
    fi
    for _ in $(seq 1 50); do
        scheduler_up && break
        sleep 0.1
    done
    if ! scheduler_up; then
        echo "setup-cups: the CUPS scheduler did not start" >&2
        exit 0
    fi
fi

current_device() { lpstat -v "$QUEUE" 2>/dev/null | sed -n 's/^device for [^:]*: //p'; }

if [ "$(current_device)" != "$DEVICE" ]; then
    # A raw queue: no driver, no filter. Newer CUPS refuses "-m raw"; a queue
    # without a model is raw as well.
    lpadmin -p "$QUEUE" -E -v "$DEVICE" -m raw >/dev/null 2>&1 ||
        lpadmin -p "$QUEUE" -E -v "$DEVICE" >/dev/null 2>&1 || {
        echo "setup-cups: lpadmin could not create the queue $QUEUE" >&2
        exit 0
    }
fi
# Accepting jobs and enabled, also after an earlier failed job stopped it.
cupsaccept "$QUEUE" >/dev/null 2>&1 || true
cupsenable "$QUEUE" >/dev/null 2>&1 || true
# Jobs left over from an earlier run (no listener then) are dropped.
cancel -a "$QUEUE" >/dev/null 2>&1 || true
# A failed job must not stop the queue for the next test run.
lpadmin -p "$QUEUE" -o printer-error-policy=abort-job >/dev/null 2>&1 || true

if [ "$(current_device)" != "$DEVICE" ]; then
    echo "setup-cups: the queue $QUEUE is not ready" >&2
    exit 0
fi
echo "setup-cups: queue $QUEUE ready on $DEVICE"
