#!/usr/bin/python3
"""kitchen-screen-bench: the kitchen screen under load. The built program runs
with an install folder of its own (databases with forced writes, as in an
install folder; slot 1 to a file, slot 2 to the screen alone) while the
tablet simulator writes orders at random moments, twice: with no screen open,
then with 20 screens (WebSocket clients, as the page's own script connects).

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
            now = time.time()
            state = json.loads(msg)
            if state.get("tipo") != "estado":
                continue
            for t in state["tickets"]:
                self.seen.setdefault(t["id"], now)
        ws.close()


def write_orders(folder, n, slot_of):
    rnd = random.Random(7)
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
    try:
        program.wait_cycles(1)
        slot_of = lambda i: 1 if i % 3 else 2  # noqa: E731
        # Run 1: no screen.
        _, mark = cycle_times(folder, 0)
        write_orders(folder, orders, slot_of)
        wait_relayed(folder)
        without, mark = cycle_times(folder, mark)
        # Bump the first run's tickets so that both runs start from an empty screen.
        for ident in record_moments(folder):
            program.post("/cozinha/pronto", {"id": ident}, gustel.PIN)
        first = set(record_moments(folder))

        # Run 2: 20 screens, half of them on every slot, half on slot 1 or 2.
        screens = []
        for i in range(SCREENS):
            query = "" if i % 2 == 0 else "?imp=%d" % (1 + (i // 2) % 2)
            s = Screen("ws://127.0.0.1:%d/cozinha/ws%s" % (folder.port, query))
            s.start()
            screens.append(s)
        for s in screens:
            s.ready.wait(30)
        write_orders(folder, orders, slot_of)
        wait_relayed(folder)
        time.sleep(2)
        with_screens, _ = cycle_times(folder, mark)
        for s in screens:
            s.stop = True

        moments = record_moments(folder)
        slots = {int(i): int(s) for i, s in gustel.query(folder.tablet, "select ID, SLOT from GUSTEL_TICKETS where KIND = 'K'")}
        latencies, missing = [], 0
        for ident, moment in moments.items():
            if ident in first:
                continue
            for n, s in enumerate(screens):
                wanted = n % 2 == 0 or slots[ident] == 1 + (n // 2) % 2
                if not wanted:
                    continue
                if ident not in s.seen:
                    missing += 1
                    continue
                latencies.append((s.seen[ident] - moment) * 1000)
        latencies.sort()
        p = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]  # noqa: E731
        print("tickets %d, screens %d, card arrivals %d, missing %d" % (len(moments) - len(first), SCREENS,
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
        program.stop()
        folder.remove()


if __name__ == "__main__":
    sys.exit(main())
