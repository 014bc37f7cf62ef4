"""The built program with an install folder of its own, for the browser tests
and the kitchen screen's benchmark: fresh databases on the local server, the
settings files, the program started and ended, the tablet simulator, and a
headless Chromium through WebDriver."""

import json
import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

SOURCE = os.environ.get("GUSTEL_SOURCE_DIR") or os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
BUILD = os.environ.get("GUSTEL_BINARY_DIR") or os.path.join(SOURCE, "build")
USER, PASSWORD = "SYSDBA", "bronzeowl"
PIN = "4321"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def isql(database, sql):
    with tempfile.NamedTemporaryFile("wb", suffix=".sql", delete=False) as f:
        f.write((sql + "\nCOMMIT;\n").encode("cp1252"))
    try:
        subprocess.run(["isql-fb", "-q", "-bail", "-user", USER, "-password", PASSWORD, "-i", f.name, database],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        os.unlink(f.name)


def query(database, sql):
    """Rows of a select as lists of stripped texts (isql's list mode)."""
    out = subprocess.run(["isql-fb", "-q", "-user", USER, "-password", PASSWORD, database],
                         input=("SET LIST ON;\n" + sql + ";\n").encode("cp1252"), check=True,
                         stdout=subprocess.PIPE).stdout.decode("cp1252")
    rows, row = [], []
    for line in out.splitlines():
        if not line.strip():
            if row:
                rows.append(row)
                row = []
            continue
        row.append(line.split(None, 1)[1].strip() if len(line.split(None, 1)) > 1 else "")
    if row:
        rows.append(row)
    return rows


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp1252"))


class InstallFolder:
    """Main database with tables 000012 and 000007, waiters 1 (Ana) and 2
    (Bruno); slot 1 to the file cozinha1.txt of the folder, slot 2 to the
    kitchen screen alone ("Tela Cozinha"), slot 3 to an address that cannot
    be written (its tickets wait, not printed); the kitchen screen on a free
    port with the PIN."""

    def __init__(self, yellow=5, red=10, pin=PIN, port=None):
        self.path = tempfile.mkdtemp(prefix="gustel-browser-")
        os.chmod(self.path, 0o777)
        self.main = self._create("main", "VELMGUSTEL16.FDB")
        self.tablet = self._create("tablet", "VELMPALMS.FDB")
        isql(self.main,
             "INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana');"
             "INSERT INTO vendedor (codigo, Nome) VALUES (2, 'Bruno');"
             "INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000012', 1, '19:30:00', 0, 0, 0);"
             "INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000007', 2, '20:05:00', 0, 0, 0);")
        write_lines(self.file("VelmClientServ.ini"), ["nil", "Bar do Z\u00e9"])
        self.kitchen_file = self.file("cozinha1.txt")
        write_lines(self.file("ImpPalm.INI"),
                    ["Nao Imprimir", "Informar Porta", "7", "7", "Tela Cozinha", "Informar Porta", "Nao Imprimir",
                     "N", "", "", "", "", "", "9", "", self.kitchen_file, "", self.file("nenhuma/pasta/cozinha3.txt"),
                     ""])
        self.port = port or free_port()
        self.pin = pin
        self.write_screen_settings(yellow, red)

    def _create(self, kind, name):
        path = self.file(name)
        subprocess.run(["bash", os.path.join(SOURCE, "scripts", "create-db.sh"), kind, path, "--async"], check=True,
                       stdout=subprocess.DEVNULL)
        return "127.0.0.1:" + path

    def write_screen_settings(self, yellow=5, red=10):
        with open(self.file("gustel-tablet.ini"), "w") as f:
            f.write("[tela]\nporta=%d\nendereco=127.0.0.1\npin=%s\namarelo=%d\nvermelho=%d\n"
                    % (self.port, self.pin, yellow, red))

    def file(self, name):
        return os.path.join(self.path, name)

    def env(self):
        e = dict(os.environ)
        e.update({"VELMORA_BARES": self.path, "QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": self.path,
                  "LANG": "pt_BR.UTF-8", "LC_ALL": "pt_BR.UTF-8"})
        return e

    def order(self, table, waiter, slot, *items):
        """items: (code, name, quant, text) tuples, written as one order."""
        args = [os.path.join(BUILD, "tablet-sim"), "order", "--table", table, "--waiter", str(waiter), "--slot",
                str(slot)]
        for code, name, quant, text in items:
            args += ["--code", str(code), "--name", name, "--price", "10", "--quant", str(quant), "--text", text]
        subprocess.run(args, check=True, env=self.env(), stdout=subprocess.DEVNULL)

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class Program:
    """gustel-tablet on the folder; ended (SIGTERM, then SIGKILL) by stop()."""

    def __init__(self, folder, wait=True):
        self.folder = folder
        self.log = open(folder.file("program-output.txt"), "ab")
        self.proc = subprocess.Popen([os.path.join(BUILD, "gustel-tablet")], env=folder.env(), stdout=self.log,
                                     stderr=subprocess.STDOUT)
        self.base = "http://127.0.0.1:%d" % folder.port
        if wait:
            self.wait_serving()

    def wait_serving(self, seconds=30):
        end = time.time() + seconds
        while time.time() < end:
            if self.proc.poll() is not None:
                raise RuntimeError("the program ended: " + self.output())
            try:
                urllib.request.urlopen(self.base + "/status", timeout=2).read()
                return
            except (urllib.error.URLError, ConnectionError, OSError):
                time.sleep(0.2)
        raise RuntimeError("the program's web server did not answer: " + self.output())

    def output(self):
        with open(self.folder.file("program-output.txt"), "rb") as f:
            return f.read().decode("cp1252", "replace")

    def status(self):
        return json.loads(urllib.request.urlopen(self.base + "/status", timeout=5).read())

    def wait_cycles(self, n=1, seconds=30):
        """Waits until n more cycles have ended (gustel_cycles_total)."""
        start = self.cycles()
        end = time.time() + seconds
        while time.time() < end:
            if self.cycles() >= start + n:
                return
            time.sleep(0.2)
        raise AssertionError("no relay cycle within %d s" % seconds)

    def cycles(self):
        for line in self.get("/metrics")[1].decode().splitlines():
            if line.startswith("gustel_cycles_total "):
                return float(line.split()[1])
        return 0

    def get(self, path, headers=None):
        req = urllib.request.Request(self.base + path, headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def post(self, path, body, pin=None):
        headers = {"Content-Type": "application/json"}
        if pin is not None:
            headers["X-Pin"] = pin
        req = urllib.request.Request(self.base + path, data=body if isinstance(body, bytes) else json.dumps(body).encode(),
                                     headers=headers, method="POST")
        try:
            with urllib.request.urlopen(req, timeout=10) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def stop(self, sig=signal.SIGTERM):
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.log.close()


def chromium(width=1280, height=800):
    """A headless Chromium through Debian's chromedriver."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--window-size=%d,%d" % (width, height), "--lang=pt-BR"):
        options.add_argument(a)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class SilentLink:
    """A TCP relay between a browser and the program on 127.0.0.1: every
    connection through it is forwarded both ways until silence() makes the
    connections open at that moment go silent (what each side sends is read
    and dropped, nothing is closed: a pulled cable, a socket left
    half-closed). Connections opened later are forwarded again."""

    def __init__(self, target_port):
        import threading
        self.target = target_port
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(64)
        self.port = self.server.getsockname()[1]
        self.base = "http://127.0.0.1:%d" % self.port
        self.lock = threading.Lock()
        self.links = []  # [first bytes from the browser, silent]
        self.closing = False
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        import threading
        while not self.closing:
            try:
                client, _ = self.server.accept()
            except OSError:
                return
            try:
                upstream = socket.create_connection(("127.0.0.1", self.target), timeout=5)
                upstream.settimeout(None)
            except OSError:
                client.close()
                continue
            link = {"first": b"", "silent": False}
            with self.lock:
                self.links.append(link)
            threading.Thread(target=self._pump, args=(client, upstream, link, True), daemon=True).start()
            threading.Thread(target=self._pump, args=(upstream, client, link, False), daemon=True).start()

    def _pump(self, src, dst, link, from_browser):
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                if from_browser and len(link["first"]) < 64:
                    link["first"] += data[:64]
                if not link["silent"]:
                    dst.sendall(data)
        except OSError:
            pass
        for s in (src, dst):
            try:
                s.close()
            except OSError:
                pass

    def silence(self):
        with self.lock:
            for link in self.links:
                link["silent"] = True

    def sockets_opened(self):
        """How many WebSockets the browser has opened through it."""
        with self.lock:
            return sum(1 for l in self.links if l["first"].startswith(b"GET /cozinha/ws"))

    def close(self):
        self.closing = True
        self.server.close()
