#!/usr/bin/python3
"""kitchen-screen-bench: the kitchen screen under load. The built program runs
with an install folder of its own (databases with forced writes, as in an
install folder; slot 1 to a file, slot 2 to the screen alone) while the
tablet simulator writes orders at random moments, twice: with no screen open,
then with 20 screens (WebSocket clients, as the page's own script connects)
and a kitchen that bumps each ticket some 5 s after it came.

For each ticket of the second run, the time from its record (the record's
MOMENT, the tablet database's CURRENT_TIMESTAMP at its insert) to the first
state that carries it on each screen; and for both runs the relay cycles'
times as the log writes them ("Ciclo: ... em N ms"). Ends with
"record-to-card p95: X ms; cycle median: A ms without screens, B ms with 20,
ratio R" and fails when the p95 is above 250 ms or the ratio above 1.1.

    bench/kitchen_screen_bench.py [orders]     default 200 orders a run
"""

import datetime
import json
import os
import random
import re
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
import gustel  # noqa: E402
import websocket  # noqa: E402  (python3-websocket)

SCREENS = 20
P95_LIMIT_MS = 250
RATIO_LIMIT = 1.1
MEAN_GAP_S = 0.25
TICKET_ID = re.compile(r'"hora":"[^"]*","id":(\d+)')


class Screen(threading.Thread):
    """One kitchen screen: first arrival (local time, s) of each ticket id."""

    def __init__(self, url):
        super().__init__(daemon=True)
        self.url = url
        self.seen = {}
        self.ready = threading.Event()
        self.stop = False

    def run(self):
        ws = websocket.create_connection(self.url, timeout=30)
        ws.settimeout(1)
        self.ready.set()
        while not self.stop:
            try:
                msg = ws.recv()
            except websocket.WebSocketTimeoutException:
                continue
            except (websocket.WebSocketConnectionClosedException, OSError):
                break
            now = time.time()
            # The ids of the open tickets, without parsing the whole state
            # (the keys come in order: ..., "prontos", "tickets", "tipo").
            start, end = msg.find('"tickets":['), msg.find('],"tipo":"estado"')
            if start < 0 or end < 0:
                continue
            for ident in TICKET_ID.findall(msg, start, end):
                self.seen.setdefault(int(ident), now)
        try:
            ws.close()
        except OSError:
            pass


def write_orders(folder, n, slot_of, seed=7):
    rnd = random.Random(seed)
    for i in range(n):
        slot = slot_of(i)
        table, waiter = ("000012", 1) if i % 2 else ("000007", 2)
        items = [(100 + k, "Produto %d" % k, 1 + k, "obs %d" % i) for k in range(rnd.randint(1, 4))]
        folder.order(table, waiter, slot, *items)
        time.sleep(min(rnd.expovariate(1 / MEAN_GAP_S), 2.0))


def cycle_times(folder, since_line):
    with open(folder.file("gustel-tablet.log"), "rb") as f:
        lines = f.read().decode("cp1252").split("\r\n")[since_line:]
    return [int(m.group(1)) for l in lines if (m := re.search(r"Ciclo: .* em (\d+) ms", l))], len(lines) + since_line


def wait_relayed(folder, seconds=60):
    end = time.time() + seconds
    while time.time() < end:
        if gustel.query(folder.tablet, "select count(*) from mesa where COZINHA = '9'")[0][0] == "0":
            return
        time.sleep(0.5)
    raise SystemExit("orders not relayed within %d s" % seconds)


def record_moments(folder):
    rows = gustel.query(folder.tablet, "select ID, MOMENT from GUSTEL_TICKETS where KIND = 'K'")
    out = {}
    for ident, moment in rows:
        out[int(ident)] = datetime.datetime.strptime(moment[:23], "%Y-%m-%d %H:%M:%S.%f").timestamp()
    return out


def main():
    orders = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    folder = gustel.InstallFolder()
    subprocess.run(["gfix", "-write", "sync", "-user", gustel.USER, "-password", gustel.PASSWORD, folder.tablet],
                   check=True)
    subprocess.run(["gfix", "-write", "sync", "-user", gustel.USER, "-password", gustel.PASSWORD, folder.main],
                   check=True)
    program = gustel.Program(folder)
    # The screens and the kitchen play here, on the relay's computer: below
    # the program (and the database server) in the processor's queue, as if
    # they were the tablets they stand for.
    os.nice(19)
    try:
        program.wait_cycles(1)
        slot_of = lambda i: 1 if i % 3 else 2  # noqa: E731
        # Blocks of orders, alternately without and with the screens, so that
        # whatever else the computer does weighs on both alike.
        blocks = 4
        per_block = max(1, orders // blocks)
        without, with_screens = [], []
        _, mark = cycle_times(folder, 0)
        screens = []
        for block in range(2 * blocks):
            showing = block % 2 == 1
            if showing:
                before = set(record_moments(folder))
                block_screens = []
                for i in range(SCREENS):
                    query = "" if i % 2 == 0 else "?imp=%d" % (1 + (i // 2) % 2)
                    sc = Screen("ws://127.0.0.1:%d/cozinha/ws%s" % (folder.port, query))
                    sc.start()
                    block_screens.append(sc)
                for sc in block_screens:
                    sc.ready.wait(30)
                bumping = threading.Event()

                def bump(watch=block_screens[0], stop=bumping):
                    # The kitchen bumps each ticket some 5 s after it came.
                    done = set()
                    while not stop.is_set() and os.environ.get("GUSTEL_BENCH_BUMP", "1") != "0":
                        now = time.time()
                        for ident, seen in list(watch.seen.items()):
                            if ident not in done and now - seen > 5:
                                program.post("/cozinha/pronto", {"id": ident}, gustel.PIN)
                                done.add(ident)
                        time.sleep(0.5)
                bumper = threading.Thread(target=bump, daemon=True)
                bumper.start()
            write_orders(folder, per_block, slot_of, seed=block)
            wait_relayed(folder)
            time.sleep(1)
            times, mark = cycle_times(folder, mark)
            (with_screens if showing else without).extend(times)
            if showing:
                bumping.set()
                bumper.join()
                for sc in block_screens:
                    sc.stop = True
                for sc in block_screens:
                    sc.join(5)
                screens.append((before, set(record_moments(folder)), block_screens))
            else:
                # The screens' blocks start from an empty screen.
                for ident in record_moments(folder):
                    program.post("/cozinha/pronto", {"id": ident}, gustel.PIN)

        moments = record_moments(folder)
        slots = {int(i): int(v) for i, v in gustel.query(folder.tablet, "select ID, SLOT from GUSTEL_TICKETS where KIND = 'K'")}
        latencies, missing, shown_tickets = [], 0, set()
        for before, after, block_screens in screens:
            for ident in after - before:
                moment = moments[ident]
                for n, sc in enumerate(block_screens):
                    wanted = n % 2 == 0 or slots[ident] == 1 + (n // 2) % 2
                    if not wanted:
                        continue
                    if ident not in sc.seen:
                        missing += 1
                        continue
                    shown_tickets.add(ident)
                    latencies.append((sc.seen[ident] - moment) * 1000)
        latencies.sort()
        p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]  # noqa: E731
        print("tickets shown %d, screens %d, card arrivals %d, missing %d" % (len(shown_tickets), SCREENS,
                                                                            len(latencies), missing))
        print("record-to-card ms: min %.0f, median %.0f, p95 %.0f, max %.0f" % (latencies[0], p(0.5), p(0.95),
                                                                                latencies[-1]))
        a, b = statistics.median(without), statistics.median(with_screens)
        print("cycles with items: %d without screens, %d with %d screens" % (len(without), len(with_screens), SCREENS))
        print("record-to-card p95: %.0f ms; cycle median: %.0f ms without screens, %.0f ms with %d, ratio %.2f"
              % (p(0.95), a, b, SCREENS, b / a))
        ok = missing == 0 and p(0.95) <= P95_LIMIT_MS and b / a <= RATIO_LIMIT
        return 0 if ok else 1
    finally:
        if program.proc.poll() is not None:
            print("the program ended (%s):\n%s" % (program.proc.returncode, program.output()[-3000:]))
        program.stop()
        folder.remove()


if __name__ == "__main__":
    sys.exit(main())
