"""The web server under bad requests, and /status and /metrics of a running
program with a failing destination and a set-aside row.

Bad requests, from a table of cases sent over raw sockets: each is answered
with its 4xx or closed, nothing changes, the relay's cycles go on and a good
request is answered after each."""

import json
import os
import re
import shutil
import socket
import subprocess
import time
import unittest

import gustel


def exchange(port, data, read=True, timeout=10):
    """Sends the bytes and returns the status code of the answer, or None when
    the server closed the connection without one."""
    s = socket.create_connection(("127.0.0.1", port), timeout=timeout)
    try:
        try:
            s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        if not read:
            return None
        answer = b""
        try:
            while b"\r\n" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        except ConnectionResetError:
            pass
        m = re.match(rb"HTTP/1\.[01] (\d{3})", answer)
        return int(m.group(1)) if m else None
    finally:
        s.close()


def get(path, extra=b""):
    return b"GET " + path + b" HTTP/1.1\r\nHost: x\r\n" + extra + b"\r\n"


CASES = [
    # name, bytes, answers allowed (None: closed without an answer)
    ("malformed request line", b"HELLO\r\n\r\n", {400, None}),
    ("binary garbage", bytes(range(256)) * 4, {400, None}),
    ("TLS hello on the plain port", b"\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03" + b"\x00" * 200, {400, None}),
    ("request line without version", b"GET /status\r\n\r\n", {400, None}),
    ("header of 9 KB", get(b"/status", b"X-Big: " + b"a" * 9000 + b"\r\n"), {431}),
    ("header that never ends", b"GET /status HTTP/1.1\r\nX: " + b"a" * 20000, {431}),
    ("body of 70 KB", b"POST /cozinha/pronto HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      b"Content-Length: 70000\r\n\r\n" + b"{" * 70000, {413}),
    ("Content-Length of 10 GB, no body", b"POST /cozinha/pronto HTTP/1.1\r\nContent-Length: 10000000000\r\n\r\n", {413}),
    ("chunked body", b"POST /cozinha/pronto HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
     {411}),
    ("unknown path", get(b"/etc/passwd"), {404}),
    ("path climbing up", get(b"/cozinha/../../etc/passwd"), {404}),
    ("unknown resource", get(b"/cozinha/nada.js"), {404}),
    ("wrong method: DELETE /status", b"DELETE /status HTTP/1.1\r\nHost: x\r\n\r\n", {405}),
    ("wrong method: POST /metrics", b"POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", {405}),
    ("wrong method: GET /cozinha/pronto", get(b"/cozinha/pronto"), {405}),
    ("PUT with a bump", b"PUT /cozinha/pronto HTTP/1.1\r\nContent-Length: 8\r\n\r\n{\"id\":1}", {405}),
    ("WebSocket on another path", get(b"/status", b"Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                               b"Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"),
     {101, 400, 404, None}),
    ("SQL in the query", get(b"/cozinha/estado?imp=1';delete%20from%20GUSTEL_TICKETS;--"), {200}),
]


class BadRequests(unittest.TestCase):
    def test_each_bad_request_is_refused_and_the_server_and_relay_go_on(self):
        folder = gustel.InstallFolder()
        program = gustel.Program(folder)
        try:
            folder.order("000012", 1, 1, (1, "Caldo", 1, ""))
            program.wait_cycles(2)
            tickets = gustel.query(folder.tablet, "select ID, STATE from GUSTEL_TICKETS order by ID")
            self.assertEqual(len(tickets), 1)
            cycles = program.cycles()
            for name, data, allowed in CASES:
                with self.subTest(case=name):
                    self.assertIn(exchange(folder.port, data), allowed)
                    self.assertEqual(program.get("/status")[0], 200)
            # A thousand connections opened and dropped, some halfway through
            # a request, some right away.
            for i in range(1000):
                s = socket.create_connection(("127.0.0.1", folder.port), timeout=10)
                if i % 2:
                    s.sendall(b"GET /cozinha HTTP/1.1\r\nHo")
                s.close()
            self.assertEqual(program.get("/status")[0], 200)
            # More connections held open, saying nothing, than the server
            # takes at once: a new request is still answered.
            held = [socket.create_connection(("127.0.0.1", folder.port), timeout=10) for _ in range(300)]
            try:
                self.assertEqual(program.get("/status")[0], 200)
            finally:
                for s in held:
                    s.close()
            self.assertEqual(program.get("/cozinha")[0], 200)

            # Nothing changed; the relay went on and still relays.
            self.assertEqual(gustel.query(folder.tablet, "select ID, STATE from GUSTEL_TICKETS order by ID"), tickets)
            self.assertEqual(int(gustel.query(folder.tablet, "select count(*) from GUSTEL_TELA")[0][0]), 0)
            program.wait_cycles(1)
            self.assertGreater(program.cycles(), cycles)
            folder.order("000012", 1, 1, (2, "Torta", 1, ""))
            estado = lambda: json.loads(program.get("/cozinha/estado")[1])["tickets"]
            end = time.time() + 20
            while len(estado()) < 2 and time.time() < end:
                time.sleep(0.2)
            self.assertEqual(len(estado()), 2)
            self.assertIsNone(program.proc.poll())
        finally:
            program.stop()
            folder.remove()

    def test_without_a_pin_the_screen_only_shows(self):
        folder = gustel.InstallFolder(pin="")
        program = gustel.Program(folder)
        try:
            folder.order("000012", 1, 1, (1, "Caldo", 1, ""))
            end = time.time() + 20
            while not json.loads(program.get("/cozinha/estado")[1])["tickets"] and time.time() < end:
                time.sleep(0.2)
            state = json.loads(program.get("/cozinha/estado")[1])
            self.assertFalse(state["pin"])
            ticket = state["tickets"][0]["id"]
            for pin in (None, "", "0000", "1234"):
                self.assertEqual(program.post("/cozinha/pronto", {"id": ticket}, pin)[0], 403)
            self.assertEqual(int(gustel.query(folder.tablet, "select count(*) from GUSTEL_TELA")[0][0]), 0)

            # The page: the buttons there but disabled, and why; whose screen it is.
            from selenium.webdriver.common.by import By
            d = gustel.chromium()
            try:
                d.get(program.base + "/cozinha")
                end = time.time() + 20
                while not d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]") and time.time() < end:
                    time.sleep(0.2)
                button = d.find_element(By.CSS_SELECTOR, '[data-ticket="%d"] button.pronto' % ticket)
                self.assertFalse(button.is_enabled())
                words = d.find_element(By.ID, "sem-pin")
                self.assertTrue(words.is_displayed())
                self.assertEqual(words.text, "Defina o PIN da cozinha em Op\u00e7\u00f5es para marcar Pronto")
                casa = d.find_element(By.ID, "casa").text
                self.assertIn("Bar do Z\u00e9", casa)
                self.assertIn(socket.gethostname(), casa)
            finally:
                d.quit()
        finally:
            program.stop()
            folder.remove()


class PortTaken(unittest.TestCase):
    def test_a_taken_port_is_said_and_tried_again_until_it_is_free(self):
        folder = gustel.InstallFolder()
        blocker = socket.socket()
        blocker.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        blocker.bind(("127.0.0.1", folder.port))
        blocker.listen(1)
        program = gustel.Program(folder, wait=False)
        try:
            text = ("Porta %d em uso por outro programa: escolha outra em Op\u00e7\u00f5es" % folder.port).encode()

            def log():
                with open(folder.file("program-output.txt"), "rb") as f:
                    return f.read()
            end = time.time() + 30
            while text not in log() and time.time() < end:
                time.sleep(0.2)
            self.assertIn(text, log())
            self.assertNotIn("*:", program.output())
            self.assertIsNone(program.proc.poll())
            blocker.close()
            freed = time.time()
            program.wait_serving(45)
            self.assertLessEqual(time.time() - freed, 46)
            # The log names addresses a browser can open.
            self.assertRegex(program.output(), r"Tela da cozinha em http://127\.0\.0\.1:%d/cozinha" % folder.port)
            self.assertEqual(program.get("/cozinha")[0], 200)
        finally:
            blocker.close()
            program.stop()
            folder.remove()


class StatusAndMetrics(unittest.TestCase):
    def test_status_and_metrics_tell_a_failing_destination_and_a_set_aside_row(self):
        folder = gustel.InstallFolder()
        program = gustel.Program(folder)
        try:
            # Slot 3 writes to a folder that does not exist; a price the main
            # database cannot hold sets its row aside (before its ticket); slot 1
            # prints.
            folder.order("000012", 1, 3, (40, "Picanha", 1, ""))
            folder.order("000012", 1, 1, (41, "Caldo", 1, ""))
            gustel.isql(folder.tablet,
                        "INSERT INTO mesa (id, mesa, imp, COZINHA, vend, Codigo, Nomep, Texto, Valor, Quant) VALUES "
                        "(gen_id(GEN_TABLET_MESA, 1), '000007', '1', '9', '2', 'P20', 'Caro', '', 1e300, 1);")
            end = time.time() + 30
            while time.time() < end:
                s = program.status()
                if s["linhas_separadas"] == 1 and s["tickets_aguardando"] == 1:
                    break
                time.sleep(0.3)
            self.assertEqual(s["relay"], "rodando")
            self.assertIsNone(s["erro"])
            self.assertIsInstance(s["proximo_ciclo_s"], int)
            self.assertGreaterEqual(s["ultimo_ciclo"]["itens"], 0)
            self.assertEqual(set(s["ultimo_ciclo"]), {"hora", "itens", "tickets", "contas", "ms"})
            self.assertRegex(s["ultimo_ciclo"]["hora"], r"^\d\d:\d\d:\d\d$")
            self.assertEqual(s["tickets_aguardando"], 1)
            self.assertEqual(s["tickets_falhos"], 0)
            self.assertEqual(s["linhas_separadas"], 1)
            self.assertEqual(s["banco_principal"], "conectado")
            self.assertEqual(s["banco_tablet"], "conectado")
            destinations = {d["nome"]: d for d in s["destinos"]}
            bad = "Informar Porta: " + folder.file("nenhuma/pasta/cozinha3.txt")
            self.assertEqual(destinations[bad]["estado"], "falha")
            self.assertTrue(destinations[bad]["erro"])
            good = "Informar Porta: " + folder.kitchen_file
            self.assertEqual(destinations[good]["estado"], "ok")
            self.assertIsNone(destinations[good]["erro"])
            self.assertEqual(destinations["Tela Cozinha"]["estado"], "ok")

            status, body = program.get("/metrics")
            self.assertEqual(status, 200)
            text = body.decode()
            values = {}
            for line in text.splitlines():
                if line and not line.startswith("#"):
                    name, value = line.rsplit(" ", 1)
                    values[name] = float(value)
            self.assertGreaterEqual(values["gustel_cycles_total"], 1)
            self.assertEqual(values["gustel_cycle_errors_total"], 0)
            self.assertGreaterEqual(values["gustel_items_relayed_total"], 1)
            self.assertGreaterEqual(values["gustel_tickets_sent_total"], 1)
            self.assertEqual(values["gustel_tickets_waiting"], 1)
            self.assertEqual(values["gustel_tickets_failed"], 0)
            self.assertEqual(values["gustel_rows_set_aside"], 1)
            self.assertEqual(values['gustel_destination_up{destino="%s"}' % bad], 0)
            self.assertEqual(values['gustel_destination_up{destino="%s"}' % good], 1)
            self.assertGreaterEqual(values["gustel_order_to_ticket_seconds_count"], 1)
            self.assertIn('gustel_order_to_ticket_seconds_bucket{le="+Inf"}', values)
            promtool = shutil.which("promtool")
            if promtool:
                check = subprocess.run([promtool, "check", "metrics"], input=body, capture_output=True)
                self.assertEqual(check.returncode, 0, check.stdout + check.stderr)
            self.assertEqual(program.get("/status.html")[0], 200)
        finally:
            program.stop()
            folder.remove()


class Standby(unittest.TestCase):
    def test_the_screen_and_status_of_a_relay_on_standby_say_who_is_active(self):
        # Two install folders on one pair of databases, as on two computers:
        # the second names the first one's database files through links and
        # serves its screen on a port of its own.
        first = gustel.InstallFolder()
        second = gustel.InstallFolder.__new__(gustel.InstallFolder)
        second.path = first.path + "-2"
        os.mkdir(second.path)
        os.chmod(second.path, 0o777)
        for name in ("VELMGUSTEL16.FDB", "VELMPALMS.FDB", "VelmClientServ.ini", "ImpPalm.INI"):
            os.symlink(first.file(name), second.file(name))
        second.main, second.tablet, second.kitchen_file = first.main, first.tablet, first.kitchen_file
        second.port, second.pin = gustel.free_port(), first.pin
        second.write_screen_settings()
        active = gustel.Program(first)
        standby = None
        try:
            end = time.time() + 30
            while active.status().get("papel") != "ativo" and time.time() < end:
                time.sleep(0.2)
            standby = gustel.Program(second)
            end = time.time() + 30
            while standby.status().get("papel") != "em espera" and time.time() < end:
                time.sleep(0.2)
            s = standby.status()
            self.assertEqual(s["papel"], "em espera")
            self.assertTrue(s["papel_texto"].startswith("Em espera (ativo: "), s["papel_texto"])
            # The kitchen screen's state says so too (the page shows it in its
            # notice line); the active one's says it is active.
            state = json.loads(standby.get("/cozinha/estado")[1])
            self.assertEqual(state["papel"], "em espera")
            self.assertEqual(state["papel_texto"], s["papel_texto"])
            self.assertEqual(json.loads(active.get("/cozinha/estado")[1])["papel"], "ativo")
        finally:
            if standby:
                standby.stop()
            active.stop()
            shutil.rmtree(second.path, ignore_errors=True)
            first.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
