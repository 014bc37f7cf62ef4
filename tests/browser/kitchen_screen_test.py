"""The kitchen screen in a real headless Chromium, on the built program with
an install folder of its own, against the real server: orders written by the
tablet simulator, cards pushed to two open screens, bumps and recalls with
the PIN, a wrong PIN, tablet texts that look like markup, ages, tickets not
printed, and the program restarted under an open screen."""

import os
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

    def test_1_order_appears_on_every_screen_within_a_second_as_on_paper(self):
        markup = "<img src=x onerror=alert(1)>"
        before_a, before_b = self.shown(self.a), self.shown(self.b)
        self.folder.order("000012", 1, 1, (153, "Suco de Laranja", 2, "sem gelo"),
                          (88, "P\u00e3o de queijo", 1.5, "bem quente, com manteiga e or\u00e9gano por cima, sem sal"),
                          (7, markup, 1, markup), (9, "Caf\u00e9", 1, "** Sem complemento **"))
        card_a = self.new_card(self.a, "000012", before_a)
        ticket = card_a.get_attribute("data-ticket")
        self.new_card(self.b, "000012", before_b)
        recorded_ms = os.stat(self.folder.kitchen_file).st_mtime_ns / 1e6
        for d in (self.a, self.b):
            seen = d.execute_script("return window.__seen[arguments[0]]", ticket)
            self.assertLessEqual(seen - recorded_ms, 1000, "record to card")

        paper = paper_items(self.folder.kitchen_file)
        self.assertEqual(len(paper), 4)
        self.assertEqual(card_items(card_a), paper)
        card_b = self.b.find_element(By.CSS_SELECTOR, '[data-ticket="%s"]' % ticket)
        self.assertEqual(card_items(card_b), paper)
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
        self.assertEqual(totals, {product: quantity for quantity, product, _ in paper})
        self.assertIn("1,5", totals.values())
        self.__class__.ticket = ticket

    def test_2_bump_leaves_the_other_screen_within_a_second_and_recall_brings_it_back(self):
        ticket = self.ticket
        card = self.a.find_element(By.CSS_SELECTOR, '[data-ticket="%s"]' % ticket)
        clicked = self.a.execute_script("return Date.now()")
        card.find_element(By.CSS_SELECTOR, "button.pronto").click()
        gone = wait(lambda: self.b.execute_script("return window.__gone[arguments[0]]", ticket), 5, what="bump on B")
        self.assertLessEqual(gone - clicked, 1000, "bump to the other screen")
        wait(lambda: self.a.execute_script("return window.__gone[arguments[0]]", ticket), 5, what="bump on A")
        self.assertEqual(screen_count(self.folder, int(ticket)), 1)

        recall = wait(lambda: self.b.find_elements(By.CSS_SELECTOR, '#prontos [data-pronto="%s"] button' % ticket),
                      5, what="the bumped list")[0]
        self.assertEqual(recall.text, "Voltar")
        clicked = self.b.execute_script("return Date.now()")
        recall.click()
        back = wait(lambda: self.a.execute_script(
            "return window.__gone[arguments[0]] ? null : window.__seen[arguments[0]]", ticket), 5, what="recall on A")
        self.assertLessEqual(back - clicked, 1000, "recall to the other screen")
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
            self.a.set_window_size(1280, 800)
            self.a.save_screenshot(os.path.join(SCREENSHOTS, "kitchen-screen.png"))
            self.a.get(self.program.base + "/status.html")
            wait(lambda: "Repasse" in self.a.find_element(By.ID, "relay").text, 10, what="status page")
            self.a.set_window_size(420, 860)
            self.a.save_screenshot(os.path.join(SCREENSHOTS, "status-page.png"))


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


if __name__ == "__main__":
    unittest.main(verbosity=2)
