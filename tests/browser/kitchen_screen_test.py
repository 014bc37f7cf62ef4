"""The kitchen screen in a real headless Chromium, on the built program with
an install folder of its own, against the real server: orders written by the
tablet simulator, cards pushed to two open screens, bumps and recalls with
the PIN, a wrong PIN, tablet texts that look like markup, ages, tickets not
printed, and the program restarted under an open screen."""

import os
import signal
import time
import unittest

from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By

import gustel

# Records, in the page, when each card first appears and when it goes.
OBSERVER = """
window.__seen = {}; window.__gone = {};
const mark = () => {
  const now = Date.now(), ids = new Set();
  for (const e of document.querySelectorAll('#abertos [data-ticket]')) {
    const id = e.dataset.ticket;
    ids.add(id);
    if (!(id in window.__seen)) window.__seen[id] = now;
    if (id in window.__gone) { delete window.__gone[id]; window.__seen[id] = now; }
  }
  for (const id in window.__seen) if (!ids.has(id) && !(id in window.__gone)) window.__gone[id] = now;
};
mark();
new MutationObserver(mark).observe(document.getElementById('abertos'), {childList: true, subtree: true});
"""

SCREENSHOTS = os.environ.get("GUSTEL_SCREENSHOTS")  # a folder: the README's pictures are taken there


def wait(cond, seconds=20, step=0.05, what="condition"):
    end = time.time() + seconds
    while time.time() < end:
        v = cond()
        if v:
            return v
        time.sleep(step)
    raise AssertionError("timed out waiting for " + what)


def paper_items(path):
    """The item blocks of a kitchen ticket as printed: (quantity, product,
    complement lines)."""
    with open(path, "rb") as f:
        lines = f.read().decode("cp1252").split("\r\n")
    sep = "- - - - - - - - - - - - - - - - - - -"
    body = lines[10:]
    items, block = [], []
    for line in body:
        if line == sep:
            items.append((block[0][:5].strip(), block[1].strip(), block[2:]))
            block = []
        elif line.startswith("-----"):
            break
        else:
            block.append(line)
    return items


def card_items(card):
    out = []
    for li in card.find_elements(By.CSS_SELECTOR, "[data-item]"):
        compl = li.find_elements(By.CSS_SELECTOR, ".compl")
        out.append((li.find_element(By.CSS_SELECTOR, ".qtd").get_attribute("textContent"),
                    li.find_element(By.CSS_SELECTOR, ".produto").get_attribute("textContent"),
                    compl[0].get_attribute("textContent").split("\n") if compl else []))
    return out


def open_screen(program, query="?pin=" + gustel.PIN):
    d = gustel.chromium()
    d.get(program.base + "/cozinha" + query)
    wait(lambda: d.find_element(By.ID, "conexao").get_attribute("data-conexao") == "online", what="connection")
    d.execute_script(OBSERVER)
    return d


def screen_count(folder, ticket_id=None):
    sql = "select count(*) from GUSTEL_TELA" + ("" if ticket_id is None else " where TICKET_ID = %d" % ticket_id)
    return int(gustel.query(folder.tablet, sql)[0][0])


class KitchenScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = gustel.InstallFolder(yellow=1, red=2)
        cls.program = gustel.Program(cls.folder)
        cls.a = cls.b = None
        try:
            cls.a = open_screen(cls.program)
            cls.b = open_screen(cls.program)
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for d in (cls.a, cls.b):
            if d:
                d.quit()
        cls.program.stop()
        cls.folder.remove()

    @staticmethod
    def shown(driver):
        return set(driver.execute_script("return Object.keys(window.__seen)"))

    def new_card(self, driver, table, before, seconds=20):
        """The card of a ticket of the table not among those seen before."""

        def found():
            for c in driver.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]"):
                if c.get_attribute("data-mesa") == table and c.get_attribute("data-ticket") not in before:
                    return c
            return None
        return wait(found, seconds, what="a new card of table " + table)

    def test_1_order_is_pushed_to_every_screen_as_the_tablet_wrote_it(self):
        markup = "<img src=x onerror=alert(1)>"
        before_a, before_b = self.shown(self.a), self.shown(self.b)
        items = [(153, "Caipirinha de lim\u00e3o", 2, "sem gelo"),
                 (88, "Frango \u00e0 passarinho", 1.5, "bem quente, com manteiga e or\u00e9gano por cima, sem sal"),
                 (7, markup, 1, markup), (9, "Caf\u00e9", 1, "** Sem complemento **")]
        self.folder.order("000012", 1, 1, *items)
        card_a = self.new_card(self.a, "000012", before_a)
        ticket = card_a.get_attribute("data-ticket")
        self.__class__.ticket = ticket  # the next tests' ticket, whatever fails below
        self.new_card(self.b, "000012", before_b)
        # Pushed to each open page as it was recorded, not learnt by a page
        # that lost its link and opened it again (that takes over 6 s). How
        # fast is kitchen-screen-bench's to say (p95 250 ms): a busy machine
        # took 1.3 s here.
        recorded_ms = os.stat(self.folder.kitchen_file).st_mtime_ns / 1e6
        for d in (self.a, self.b):
            seen = d.execute_script("return window.__seen[arguments[0]]", ticket)
            self.assertLessEqual(seen - recorded_ms, 5000, "record to card")

        # The paper keeps its rule (a to z upper-cased, complements without
        # accents, cut at 34 characters); the screen shows the tablet's texts
        # whole, with their accents, the product in capitals.
        paper = paper_items(self.folder.kitchen_file)
        self.assertEqual(len(paper), 4)
        self.assertEqual(paper[0][1], "CAIPIRINHA DE LIM\u00e3O")
        tablet = [(q, name.upper(), [] if text.startswith("**") else [text])
                  for (q, _, _), (_, name, _, text) in zip(paper, items)]
        self.assertEqual(tablet[0][1], "CAIPIRINHA DE LIM\u00c3O")
        self.assertEqual(tablet[1][1], "FRANGO \u00c0 PASSARINHO")
        self.assertEqual(card_items(card_a), tablet)
        card_b = self.b.find_element(By.CSS_SELECTOR, '[data-ticket="%s"]' % ticket)
        self.assertEqual(card_items(card_b), tablet)
        self.assertEqual(card_a.get_attribute("data-idade"), "normal")
        self.assertIn("Ana", card_a.text)
        self.assertIsNone(card_a.get_attribute("data-falha"))

        # The markup is text: on the card as typed (upper-cased as the ticket
        # prints product names), no element made of it, no script run.
        self.assertIn(markup, [c for _, _, compl in card_items(card_a) for c in compl])
        self.assertIn(markup.upper(), [p for _, p, _ in card_items(card_a)])
        for d in (self.a, self.b):
            self.assertEqual(d.execute_script("return document.querySelectorAll('img, script:not([src])').length"), 0)
            with self.assertRaises(NoAlertPresentException):
                d.switch_to.alert.text
        # The slot's total by product.
        totals = {r.find_elements(By.TAG_NAME, "td")[1].text: r.find_elements(By.TAG_NAME, "td")[0].text
                  for r in self.a.find_elements(By.CSS_SELECTOR, "#tudo tr")}
        self.assertEqual(totals, {product: quantity for quantity, product, _ in tablet})
        self.assertIn("1,5", totals.values())

    def test_2_bump_leaves_the_other_screen_and_recall_brings_it_back(self):
        ticket = self.ticket
        card = self.a.find_element(By.CSS_SELECTOR, '[data-ticket="%s"]' % ticket)
        clicked = self.a.execute_script("return Date.now()")
        card.find_element(By.CSS_SELECTOR, "button.pronto").click()
        # Pushed to the other page, not learnt by it reopening its link (over
        # 6 s); how fast is kitchen-screen-bench's to say.
        gone = wait(lambda: self.b.execute_script("return window.__gone[arguments[0]]", ticket), 8, what="bump on B")
        self.assertLessEqual(gone - clicked, 5000, "bump to the other screen")
        wait(lambda: self.a.execute_script("return window.__gone[arguments[0]]", ticket), 5, what="bump on A")
        self.assertEqual(screen_count(self.folder, int(ticket)), 1)
        # How long the kitchen took: in the header and in /metrics, by slot.
        wait(lambda: self.a.find_element(By.ID, "tempos").text, 5, what="the times")
        self.assertRegex(self.a.find_element(By.ID, "tempos").text,
                         r"^Pronto em m\u00e9dia 0 min \u00b7 maior 0 min \(1 h\)$")
        metrics = self.program.get("/metrics")[1].decode()
        self.assertIn('gustel_ticket_to_ready_seconds_count{imp="1"} 1', metrics)
        self.assertIn('gustel_ticket_to_ready_seconds_bucket{imp="1",le="60"} 1', metrics)

        recall = wait(lambda: self.b.find_elements(By.CSS_SELECTOR, '#prontos [data-pronto="%s"] button' % ticket),
                      5, what="the bumped list")[0]
        self.assertEqual(recall.text, "Voltar")
        clicked = self.b.execute_script("return Date.now()")
        recall.click()
        back = wait(lambda: self.a.execute_script(
            "return window.__gone[arguments[0]] ? null : window.__seen[arguments[0]]", ticket), 8, what="recall on A")
        self.assertLessEqual(back - clicked, 5000, "recall to the other screen")
        self.assertEqual(screen_count(self.folder, int(ticket)), 0)

    def test_3_a_wrong_pin_changes_nothing(self):
        ticket = int(self.ticket)
        before = screen_count(self.folder)
        cases = [
            ("no PIN", {"id": ticket}, None, 403),
            ("wrong PIN", {"id": ticket}, "0000", 403),
            ("PIN one digit longer", {"id": ticket}, gustel.PIN + "1", 403),
            ("PIN in the body", {"id": ticket, "pin": gustel.PIN}, None, 403),
            ("body no JSON", b"id=1", gustel.PIN, 400),
            ("id as text", {"id": str(ticket)}, gustel.PIN, 400),
            ("id not whole", {"id": 1.5}, gustel.PIN, 400),
            ("unknown ticket", {"id": 999999}, gustel.PIN, 404),
        ]
        for path in ("/cozinha/pronto", "/cozinha/voltar"):
            for name, body, pin, status in cases:
                with self.subTest(path=path, case=name):
                    self.assertEqual(self.program.post(path, body, pin)[0], status)
                    self.assertEqual(screen_count(self.folder), before)
        # On the screen: a stored PIN that is wrong is asked again, the card stays.
        self.b.execute_script("localStorage.setItem('gustel-cozinha-pin', '0000')")
        self.b.find_element(By.CSS_SELECTOR, '[data-ticket="%d"] button.pronto' % ticket).click()
        wait(lambda: self.b.find_element(By.ID, "erro-pin").text == "PIN incorreto", 5, what="the PIN asked again")
        time.sleep(1.5)
        self.assertTrue(self.a.find_elements(By.CSS_SELECTOR, '[data-ticket="%d"]' % ticket))
        self.assertEqual(screen_count(self.folder), before)
        self.b.find_element(By.ID, "cancelar-pin").click()
        self.b.execute_script("localStorage.setItem('gustel-cozinha-pin', arguments[0])", gustel.PIN)

    def test_4_screen_only_slot_and_tickets_not_printed(self):
        self.folder.order("000007", 2, 2, (31, "Feijoada", 1, "sem couve"))
        screen_only = self.new_card(self.a, "000007", self.shown(self.a))
        self.assertIsNone(screen_only.get_attribute("data-falha"))
        self.assertEqual(card_items(screen_only), [("1", "FEIJOADA", ["sem couve"])])
        before = self.shown(self.a)
        self.folder.order("000012", 1, 3, (40, "Picanha", 1, "mal passada"))
        unprinted = self.new_card(self.a, "000012", before)
        self.assertIsNotNone(unprinted.get_attribute("data-falha"))
        self.assertIn("N\u00c3O IMPRESSO", unprinted.text)
        # A slot's own screen shows its tickets only.
        slot2 = gustel.chromium()
        try:
            slot2.get(self.program.base + "/cozinha?imp=2")
            wait(lambda: slot2.find_elements(By.CSS_SELECTOR, "[data-ticket]"), 10, what="slot 2's screen")
            cards = slot2.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")
            self.assertEqual([c.get_attribute("data-ticket") for c in cards],
                             [screen_only.get_attribute("data-ticket")])
        finally:
            slot2.quit()
        self.__class__.unprinted = unprinted.get_attribute("data-ticket")

    def test_5_ages_turn_amber_then_red(self):
        # Limits of 1 and 2 minutes; two tickets made older in their records.
        amber, red = int(self.ticket), int(self.unprinted)
        gustel.isql(self.folder.tablet,
                    "update GUSTEL_TICKETS set MOMENT = dateadd(-90 second to current_timestamp) where ID = %d;"
                    "update GUSTEL_TICKETS set MOMENT = dateadd(-150 second to current_timestamp) where ID = %d;"
                    % (amber, red))
        self.program.wait_cycles(1)

        def age(ticket):
            return self.a.find_element(By.CSS_SELECTOR, '[data-ticket="%d"]' % ticket).get_attribute("data-idade")
        wait(lambda: age(amber) == "amarelo" and age(red) == "vermelho", 10, what="the ages")
        fresh = [c for c in self.a.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")
                 if int(c.get_attribute("data-ticket")) not in (amber, red)]
        self.assertTrue(fresh)
        self.assertEqual({c.get_attribute("data-idade") for c in fresh}, {"normal"})
        if SCREENSHOTS:
            self.a.get(self.program.base + "/status.html")
            wait(lambda: "Repasse" in self.a.find_element(By.ID, "relay").text, 10, what="status page")
            self.a.set_window_size(420, 860)
            self.a.save_screenshot(os.path.join(SCREENSHOTS, "status-page.png"))


    def test_6_a_discarded_ticket_leaves_the_screen(self):
        # Discarded in the tickets window (its record's state 'D'). Screen B:
        # A shows the status page after the screenshots.
        unprinted = int(self.unprinted)
        self.assertTrue(self.b.find_elements(By.CSS_SELECTOR, '#abertos [data-ticket="%d"]' % unprinted))
        gustel.isql(self.folder.tablet, "update GUSTEL_TICKETS set STATE = 'D' where ID = %d;" % unprinted)
        self.program.wait_cycles(1)
        wait(lambda: not self.b.find_elements(By.CSS_SELECTOR, '#abertos [data-ticket="%d"]' % unprinted), 10,
             what="the discarded ticket gone")
        self.assertFalse(any("N\u00c3O IMPRESSO" in c.text for c in self.b.find_elements(By.CSS_SELECTOR, "#abertos .ticket")))


class Restart(unittest.TestCase):
    def test_the_screen_reconnects_to_the_restarted_program_and_shows_what_it_missed(self):
        folder = gustel.InstallFolder()
        program = gustel.Program(folder)
        d = None
        try:
            d = open_screen(program)
            folder.order("000012", 1, 1, (1, "Caldo", 1, ""))
            folder.order("000007", 2, 2, (2, "Bolinho", 4, ""))
            wait(lambda: len(d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")) == 2, what="two cards")
            ids = sorted(c.get_attribute("data-ticket") for c in d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]"))
            self.assertEqual(program.post("/cozinha/pronto", {"id": int(ids[0])}, gustel.PIN)[0], 200)
            wait(lambda: len(d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")) == 1, 5, what="the bump")

            program.stop()
            wait(lambda: d.find_element(By.ID, "conexao").get_attribute("data-conexao") == "offline", 10,
                 what="offline shown")
            # An order comes while the program is down.
            folder.order("000012", 1, 2, (3, "Torta", 1, "sem a\u00e7\u00facar"))
            program = gustel.Program(folder)
            wait(lambda: d.find_element(By.ID, "conexao").get_attribute("data-conexao") == "online", 15,
                 what="reconnected")
            wait(lambda: len(d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")) == 2, 30, what="the missed order")
            missed = d.find_elements(By.CSS_SELECTOR, "#abertos .ticket.novo")
            self.assertEqual(len(missed), 1)
            self.assertIn("TORTA", missed[0].text)
            self.assertIn("desconectada", d.find_element(By.ID, "aviso").text)
            self.assertEqual([e.get_attribute("data-pronto") for e in d.find_elements(By.CSS_SELECTOR, "#prontos [data-pronto]")],
                             [ids[0]])

            def shown():
                return (sorted(c.get_attribute("data-ticket") for c in d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")),
                        [e.get_attribute("data-pronto") for e in d.find_elements(By.CSS_SELECTOR, "#prontos [data-pronto]")])
            before = shown()
            d.refresh()
            wait(lambda: d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]"), 10, what="reloaded")
            self.assertEqual(shown(), before)
        finally:
            if d:
                d.quit()
            program.stop()
            folder.remove()


# The WCAG contrast of every text on every card, and the focus ring: each
# element with text of its own against the first background behind it that
# is not transparent.
CONTRAST = """
const lum = (c) => {
  const v = c.match(/[\\d.]+/g).slice(0, 3).map(Number).map((x) => {
    x /= 255; return x <= 0.03928 ? x / 12.92 : Math.pow((x + 0.055) / 1.055, 2.4); });
  return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2];
};
const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
const opaque = (c) => { const m = c.match(/[\\d.]+/g); return m && (m.length < 4 || Number(m[3]) > 0); };
const behind = (e) => {
  for (; e; e = e.parentElement) { const b = getComputedStyle(e).backgroundColor; if (opaque(b)) return b; }
  return "rgb(255, 255, 255)";
};
const out = [];
for (const card of arguments[0]) {
  for (const e of [card, ...card.querySelectorAll("*")]) {
    const own = Array.from(e.childNodes).some((n) => n.nodeType === 3 && n.textContent.trim());
    if (!own) continue;
    const st = getComputedStyle(e);
    out.push({ state: card.dataset.idade + (card.dataset.falha !== undefined ? "+falha" : "") +
                      (card.classList.contains("novo") ? "+novo" : "") +
                      (card.classList.contains("selecionado") ? "+selecionado" : ""),
               text: e.textContent.slice(0, 20), ratio: ratio(st.color, behind(e)), size: parseFloat(st.fontSize),
               cls: e.className });
  }
}
return out;
"""

RING = """
const c = arguments[0], st = getComputedStyle(c);
return { width: parseFloat(st.outlineWidth), style: st.outlineStyle, color: st.outlineColor,
         offset: parseFloat(st.outlineOffset), shadow: st.boxShadow,
         page: getComputedStyle(document.body).backgroundColor };
"""


def in_view(d, ticket):
    return d.execute_script(
        "const c = document.querySelector('#abertos [data-ticket=\"' + arguments[0] + '\"]');"
        "const r = c.getBoundingClientRect(), b = document.getElementById('abertos').getBoundingClientRect();"
        "return r.top >= b.top - 1 && r.bottom <= b.bottom + 1", ticket)


def ratio(a, b):
    def lum(c):
        v = []
        for x in c:
            x /= 255
            v.append(x / 12.92 if x <= 0.03928 else ((x + 0.055) / 1.055) ** 2.4)
        return 0.2126 * v[0] + 0.7152 * v[1] + 0.0722 * v[2]
    x, y = lum(a), lum(b)
    return (max(x, y) + 0.05) / (min(x, y) + 0.05)


def rgb(text):
    import re
    return [float(x) for x in re.findall(r"[\d.]+", text)[:3]]


class TwelveTickets(unittest.TestCase):
    """Twelve open tickets of one to three items: each within two touches at
    1024 x 600 and the count of those out of view right; readable sizes and
    contrast on every card state; keys alone drive "Pronto" and "Voltar"."""

    @classmethod
    def setUpClass(cls):
        cls.folder = gustel.InstallFolder(yellow=1, red=2)
        cls.program = gustel.Program(cls.folder)
        cls.d = None
        try:
            cls.d = open_screen(cls.program)
            names = ["Caipirinha de lim\u00e3o", "Frango \u00e0 passarinho", "Feijoada", "Picanha", "Moqueca",
                     "Escondidinho de carne seca"]
            for n in range(12):
                items = [(10 + k, names[(n + k) % len(names)], 1 + k, "sem cebola" if k else "")
                         for k in range(1 + n % 3)]
                count = len(cls.d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]"))
                # Slot 3's tickets wait, not printed.
                cls.folder.order("000012" if n % 2 else "000007", 1 + n % 2, 3 if n == 5 else 1 + n % 2, *items)
                wait(lambda: len(cls.d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")) == count + 1,
                     what="ticket %d" % (n + 1))
        except Exception:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if cls.d:
            cls.d.quit()
        cls.program.stop()
        cls.folder.remove()

    def tickets(self):
        """The open tickets, oldest first (the cards' order by age)."""
        return self.d.execute_script(
            "return [...document.querySelectorAll('#abertos [data-ticket]')]"
            ".sort((a, b) => a.dataset.ordem - b.dataset.ordem).map((c) => c.dataset.ticket)")

    def test_1_each_ticket_within_two_touches_at_1024x600(self):
        fits = {}
        for width, height in ((1280, 800), (1024, 600)):
            self.d.set_window_size(width, height)
            self.d.execute_script("document.documentElement.style.width = ''")
            inner = self.d.execute_script("return [innerWidth, innerHeight]")
            # The window's outside takes some room: the page gets the size asked.
            self.d.set_window_size(width + width - inner[0], height + height - inner[1])
            self.d.execute_script("document.getElementById('abertos').scrollTop = 0")
            time.sleep(1.2)
            tickets = self.tickets()
            self.assertEqual(len(tickets), 12)
            shown = [t for t in tickets if in_view(self.d, t)]
            fits[(width, height)] = len(shown)
            more = self.d.find_element(By.ID, "mais")
            if len(shown) < 12:
                self.assertTrue(more.is_displayed())
                self.assertEqual(more.text, "+%d abaixo" % (12 - len(shown)))
            else:
                self.assertFalse(more.is_displayed())
        print("\ncards in full view: 1280x800 %d, 1024x600 %d" % (fits[(1280, 800)], fits[(1024, 600)]))
        self.assertLess(fits[(1024, 600)], 12, "the case needs tickets out of view")
        for t in self.tickets():
            if in_view(self.d, t):
                continue
            # Touch one: the count; touch two: the ticket in the list.
            self.d.find_element(By.ID, "mais").click()
            entry = wait(lambda: [b for b in self.d.find_elements(By.CSS_SELECTOR, "#fora button")
                                  if b.get_attribute("data-ticket") == t], 5, what="the list")[0]
            entry.click()
            wait(lambda: in_view(self.d, t), 5, what="ticket %s in view" % t)
        self.d.set_window_size(1280, 800)

    def test_2_readable_sizes_and_contrast_on_every_card_state(self):
        ids = [int(t) for t in self.tickets()]
        gustel.isql(self.folder.tablet,
                    "update GUSTEL_TICKETS set MOMENT = dateadd(-90 second to current_timestamp) where ID = %d;"
                    "update GUSTEL_TICKETS set MOMENT = dateadd(-150 second to current_timestamp) where ID in (%d, %d);"
                    % (ids[1], ids[2], ids[5]))
        self.program.wait_cycles(1)
        self.d.set_window_size(1280, 800)
        inner = self.d.execute_script("return [innerWidth, innerHeight]")
        self.d.set_window_size(1280 + 1280 - inner[0], 800 + 800 - inner[1])

        def card(i):
            return self.d.find_element(By.CSS_SELECTOR, '#abertos [data-ticket="%d"]' % ids[i])
        wait(lambda: card(1).get_attribute("data-idade") == "amarelo" and card(2).get_attribute("data-idade") == "vermelho",
             10, what="the ages")
        self.d.execute_script("arguments[0].classList.add('novo')", card(3))
        self.d.execute_script("document.getElementById('abertos').scrollTop = 0")
        self.d.find_element(By.TAG_NAME, "body").send_keys("1")
        cards = [card(i) for i in range(6)]
        results = self.d.execute_script(CONTRAST, cards)
        states = {r["state"] for r in results}
        for needed in ("normal", "amarelo", "vermelho", "vermelho+falha", "normal+novo", "normal+selecionado"):
            self.assertIn(needed, states)
        for r in results:
            with self.subTest(state=r["state"], text=r["text"]):
                self.assertGreaterEqual(r["ratio"], 4.5)
        # Items at least 28 px; the age the biggest text of its card, "N min".
        for c in cards:
            sizes = {r["cls"]: r["size"] for r in self.d.execute_script(CONTRAST, [c])}
            self.assertGreaterEqual(sizes["produto"], 28)
            self.assertEqual(max(sizes.values()), sizes["idade"])
            self.assertRegex(c.find_element(By.CSS_SELECTOR, ".idade").text, r"^\d+ min$")
        self.assertEqual(card(2).find_element(By.CSS_SELECTOR, ".idade").text, "2 min")
        # The focus ring: 3 px at least, standing out from the page around the card.
        ring = self.d.execute_script(RING, card(0))
        self.assertGreaterEqual(ring["width"], 3)
        self.assertEqual(ring["style"], "solid")
        self.assertGreaterEqual(ratio(rgb(ring["color"]), rgb(ring["page"])), 3)
        # Set off the card by a black band, whatever the card's colour.
        self.assertGreaterEqual(ring["offset"], 2)
        self.assertIn("rgb(0, 0, 0)", ring["shadow"])
        self.assertGreaterEqual(ratio(rgb(ring["color"]), [0, 0, 0]), 3)
        # Amber and red told apart by their colours, not a stripe.
        amber = rgb(self.d.execute_script("return getComputedStyle(arguments[0]).backgroundColor", card(1)))
        red = rgb(self.d.execute_script("return getComputedStyle(arguments[0]).backgroundColor", card(2)))
        self.assertGreaterEqual(ratio(amber, red), 3)
        if SCREENSHOTS:
            self.d.save_screenshot(os.path.join(SCREENSHOTS, "kitchen-screen.png"))
            self.d.set_window_size(1024, 600)
            inner = self.d.execute_script("return [innerWidth, innerHeight]")
            self.d.set_window_size(1024 + 1024 - inner[0], 600 + 600 - inner[1])
            time.sleep(1.2)
            self.d.save_screenshot(os.path.join(SCREENSHOTS, "kitchen-screen-1024x600.png"))
            self.d.set_window_size(1280, 800)

    def test_3_keys_alone_drive_ready_and_back(self):
        body = self.d.find_element(By.TAG_NAME, "body")
        ids = self.tickets()

        def selected():
            return [c.get_attribute("data-ticket") for c in self.d.find_elements(By.CSS_SELECTOR, "#abertos .selecionado")]
        self.d.execute_script("document.getElementById('abertos').scrollTop = 0")
        body.send_keys("3")
        wait(lambda: selected() == [ids[2]], 5, what="key 3")
        body.send_keys("1")
        wait(lambda: selected() == [ids[0]], 5, what="key 1")
        from selenium.webdriver.common.keys import Keys
        active = lambda: self.d.switch_to.active_element
        active().send_keys(Keys.ARROW_RIGHT)
        wait(lambda: selected() == [ids[1]], 5, what="arrow right")
        active().send_keys(Keys.ARROW_LEFT)
        wait(lambda: selected() == [ids[0]], 5, what="arrow left")
        active().send_keys(Keys.ARROW_DOWN)
        below = self.d.execute_script("return document.querySelector('#abertos [data-ticket=\"' + arguments[0] + '\"]')"
                                      ".nextElementSibling.dataset.ticket", ids[0])
        wait(lambda: selected() == [below], 5, what="arrow down")
        active().send_keys(Keys.ARROW_UP)
        wait(lambda: selected() == [ids[0]], 5, what="arrow up")
        # Enter: "Pronto" for the selected card.
        active().send_keys(Keys.ENTER)
        wait(lambda: ids[0] not in self.tickets(), 5, what="the bump by Enter")
        self.assertEqual(screen_count(self.folder, int(ids[0])), 1)
        # The selection goes on to the next card.
        wait(lambda: selected() == [ids[1]], 5, what="the next card selected")
        # The recall key brings the last one back.
        self.d.switch_to.active_element.send_keys(Keys.BACKSPACE)
        wait(lambda: ids[0] in self.tickets(), 5, what="the recall by Backspace")
        self.assertEqual(screen_count(self.folder, int(ids[0])), 0)
        # A bump bar's own key, given once with the address.
        self.d.get(self.program.base + "/cozinha?pronto=F9&voltar=F8")
        wait(lambda: self.d.find_element(By.ID, "conexao").get_attribute("data-conexao") == "online", what="connection")
        wait(lambda: len(self.tickets()) == 12, 10, what="the cards")
        self.assertNotIn("pronto", self.d.current_url)
        body = self.d.find_element(By.TAG_NAME, "body")
        body.send_keys("2")
        wait(lambda: selected() == [ids[1]], 5, what="key 2")
        self.d.switch_to.active_element.send_keys(Keys.F9)
        wait(lambda: ids[1] not in self.tickets(), 5, what="the bump by the bar's key")
        self.d.switch_to.active_element.send_keys(Keys.F8)
        wait(lambda: ids[1] in self.tickets(), 5, what="the recall by the bar's key")


class TruthfulLink(unittest.TestCase):
    """The page says "offline" within 10 s of the program's last beat, dims
    the cards and says since when, whatever took the link: the program
    frozen, killed, or a socket that goes silent; it is "online" again with
    the orders written meanwhile within 10 s of the program answering."""

    def setUp(self):
        self.folder = gustel.InstallFolder()
        self.program = gustel.Program(self.folder)
        self.link = None
        self.d = None

    def tearDown(self):
        if self.d:
            self.d.quit()
        if self.link:
            self.link.close()
        if self.program.proc.poll() is None:
            self.program.proc.send_signal(signal.SIGCONT)
        self.program.stop()
        self.folder.remove()

    def state(self):
        return self.d.find_element(By.ID, "conexao").get_attribute("data-conexao")

    def cards(self):
        return [c.get_attribute("data-ticket") for c in self.d.find_elements(By.CSS_SELECTOR, "#abertos [data-ticket]")]

    def open(self, base):
        self.d = gustel.chromium()
        self.d.get(base + "/cozinha?pin=" + gustel.PIN)
        wait(lambda: self.state() == "online", what="connection")
        self.folder.order("000012", 1, 1, (1, "Caldo", 1, ""))
        wait(lambda: len(self.cards()) == 1, what="the first card")

    def went_offline(self, since):
        wait(lambda: self.state() == "offline", 10, step=0.2, what="offline within 10 s")
        self.assertLessEqual(time.time() - since, 10.5)
        band = self.d.find_element(By.ID, "sem-conexao")
        self.assertTrue(band.is_displayed())
        self.assertRegex(band.text, r"^Sem conex\u00e3o com o programa desde \d\d:\d\d")
        opacity = float(self.d.execute_script(
            "return getComputedStyle(document.getElementById('abertos')).opacity"))
        self.assertLess(opacity, 1, "the cards dimmed")
        # An order while the link is down.
        before = set(self.cards())
        self.folder.order("000007", 2, 2, (2, "Torta de lim\u00e3o", 1, "sem a\u00e7\u00facar"))
        return before

    def came_back(self, since, before):
        wait(lambda: self.state() == "online", 10, step=0.2, what="online within 10 s")
        self.assertLessEqual(time.time() - since, 10.5)
        wait(lambda: len(set(self.cards()) - before) == 1, 10, step=0.2, what="the order written meanwhile")
        self.assertFalse(self.d.find_element(By.ID, "sem-conexao").is_displayed())
        opacity = float(self.d.execute_script(
            "return getComputedStyle(document.getElementById('abertos')).opacity"))
        self.assertEqual(opacity, 1)

    def test_program_frozen(self):
        self.open(self.program.base)
        self.program.proc.send_signal(signal.SIGSTOP)
        stopped = time.time()
        before = self.went_offline(stopped)
        time.sleep(max(0, stopped + 20 - time.time()))
        self.assertEqual(self.state(), "offline")
        self.program.proc.send_signal(signal.SIGCONT)
        self.came_back(time.time(), before)

    def test_program_killed_and_started_again(self):
        self.open(self.program.base)
        killed = time.time()
        self.program.stop(signal.SIGKILL)
        before = self.went_offline(killed)
        self.program = gustel.Program(self.folder)
        self.came_back(time.time(), before)

    def test_socket_gone_silent(self):
        self.link = gustel.SilentLink(self.folder.port)
        self.open(self.link.base)
        opened = self.link.sockets_opened()
        self.assertGreaterEqual(opened, 1)
        self.link.silence()
        silenced = time.time()
        before = self.went_offline(silenced)
        self.came_back(time.time(), before)
        self.assertGreater(self.link.sockets_opened(), opened, "a new socket opened")


if __name__ == "__main__":
    unittest.main(verbosity=2)
