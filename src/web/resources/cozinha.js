// The kitchen screen: the open tickets of one printer slot (?imp=N) or of
// every slot, pushed by the server through a WebSocket. Every text from the
// tablets goes into the page as text (textContent), never as markup.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const slot = /^[0-5]$/.test(params.get("imp") || "") ? params.get("imp") : null;
  const PIN_KEY = "gustel-cozinha-pin";
  // The bump bar's keys (KeyboardEvent.key), given once with the address
  // (?pronto=F12&voltar=F11) and kept in the browser: "pronto" marks the
  // selected card, "voltar" brings the last bumped one back. Enter always
  // marks, Backspace always brings back.
  const KEY_PRONTO = "gustel-cozinha-tecla-pronto", KEY_VOLTAR = "gustel-cozinha-tecla-voltar";
  let moved = false;
  for (const [param, key] of [["pronto", KEY_PRONTO], ["voltar", KEY_VOLTAR]])
    if (params.has(param)) {
      if (params.get(param)) localStorage.setItem(key, params.get(param));
      else localStorage.removeItem(key);
      params.delete(param);
      moved = true;
    }
  if (params.has("pin")) {
    // Kept in the browser, taken off the address (and so off its history).
    if (/^[0-9]{4,8}$/.test(params.get("pin"))) localStorage.setItem(PIN_KEY, params.get("pin"));
    params.delete("pin");
    moved = true;
  }
  if (moved) {
    const rest = params.toString();
    history.replaceState(null, "", location.pathname + (rest ? "?" + rest : ""));
  }

  const el = (id) => document.getElementById(id);
  const abertos = el("abertos"), prontos = el("prontos"), tudo = el("tudo").tBodies[0];
  const conexao = el("conexao"), aviso = el("aviso"), mais = el("mais"), fora = el("fora");
  el("titulo").textContent = slot === null ? "Cozinha \u2013 todas" : "Cozinha \u2013 impressora " + slot;

  let state = null;          // the last state received
  let offset = 0;            // server time minus this browser's time
  // Tickets recorded while the link was down, or in the catch-up right after
  // (a relay back from a restart records its first tickets then), stand out.
  const CATCH_UP_MS = 15000;
  let lostAt = null, backAt = null;  // server time
  let known = new Set();             // the tickets shown when it went down
  let missed = new Set();
  let socket = null, lastMessage = 0, retry = 0, everConnected = false;
  let selected = null;               // the selected ticket's id (keyboard, bump bar)

  function make(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  function ageClass(ms) {
    if (!state) return "normal";
    if (ms >= state.vermelho * 60000) return "vermelho";
    if (ms >= state.amarelo * 60000) return "amarelo";
    return "normal";
  }

  // A length of time as a cook reads it, unlike a clock time: "12 min",
  // "1 h 05 min".
  function minutesText(ms) {
    const m = Math.max(0, Math.floor(ms / 60000));
    if (m < 60) return m + " min";
    return Math.floor(m / 60) + " h " + String(m % 60).padStart(2, "0") + " min";
  }

  // A table number without its leading zeros ("000012" is table 12).
  function tableText(mesa) {
    return /^0+[0-9]/.test(mesa) ? mesa.replace(/^0+(?=[0-9])/, "") : mesa;
  }

  function card(t) {
    const c = make("article", "ticket");
    c.dataset.ticket = String(t.id);
    c.dataset.mesa = t.mesa;
    c.dataset.criado = String(t.criado);
    c.tabIndex = -1;
    if (missed.has(t.id)) c.classList.add("novo");
    const cabeca = make("div", "cabeca");
    const mesa = make("span", "mesa");
    mesa.append(make("span", "rotulo", "Mesa "), tableText(t.mesa));
    cabeca.append(mesa, make("span", "idade", ""));
    const sub = make("div", "sub");
    sub.append(make("span", "garcom", t.garcom), make("span", "imp", "Imp " + t.imp), make("span", "hora", "\u00e0s " + t.hora));
    c.append(cabeca, sub);
    if (t.falha) {
      c.dataset.falha = "";
      c.append(make("div", "falha", "N\u00c3O IMPRESSO"));
    }
    const ul = make("ul");
    for (const i of t.itens) {
      const li = make("li");
      li.dataset.item = "";
      li.append(make("span", "qtd", i.qtd), make("span", "produto", i.produto));
      if (i.compl.length) li.append(make("div", "compl", i.compl.join("\n")));
      ul.append(li);
    }
    c.append(ul);
    const b = make("button", "pronto", "Pronto");
    b.type = "button";
    if (state.pin) {
      b.addEventListener("click", () => act("pronto", t.id, b));
    } else {
      b.disabled = true;
      b.title = NO_PIN;
    }
    c.addEventListener("click", (e) => { if (!(e.target instanceof HTMLButtonElement)) select(t.id, false); });
    c.append(b);
    return c;
  }
  const NO_PIN = "Defina o PIN da cozinha em Op\u00e7\u00f5es para marcar Pronto";

  // Cards are made again only when their ticket changed: a card on the
  // screen keeps its element (and its button) across updates.
  let cardsById = new Map();

  function render() {
    if (!state) return;
    const next = new Map();
    const cards = state.tickets.map((t) => {
      const key = JSON.stringify(t) + "|" + state.pin + "|" + missed.has(t.id);
      const old = cardsById.get(t.id);
      const c = old && old.key === key ? old.element : card(t);
      next.set(t.id, { key, element: c });
      return c;
    });
    cardsById = next;
    lay(cards);
    if (selected !== null && !cardsById.has(selected)) selected = null;
    showSelection();
    tudo.replaceChildren(...state.tudo.map((t) => {
      const tr = make("tr");
      tr.append(make("td", "q", t.qtd), make("td", "p", t.produto));
      return tr;
    }));
    prontos.replaceChildren(...state.prontos.map((t) => {
      const li = make("li");
      li.dataset.pronto = String(t.id);
      li.dataset.mesa = t.mesa;
      li.append(make("span", "", "Mesa " + tableText(t.mesa) + " \u00b7 " + t.hora + " \u2192 " + (t.pronto_hora || "")));
      const b = make("button", "voltar", "Voltar");
      b.type = "button";
      if (state.pin) b.addEventListener("click", () => act("voltar", t.id, b));
      else {
        b.disabled = true;
        b.title = NO_PIN;
      }
      li.append(b);
      return li;
    }));
    el("botao-pin").hidden = !state.pin;
    el("sem-pin").hidden = !!state.pin;
    const casa = [state.casa, state.computador].filter((x) => x).join(" \u00b7 ");
    el("casa").textContent = casa;
    document.title = "Cozinha" + (casa ? " \u2013 " + casa : "");
    const tempos = state.tempos;
    el("tempos").textContent = tempos && tempos.n
      ? "Pronto em m\u00e9dia " + minutesText(tempos.media_s * 1000) + " \u00b7 maior " +
        minutesText(tempos.maior_s * 1000) + " (1 h)"
      : "";
    tick();
  }

  function tick() {
    const now = Date.now() + offset;
    for (const c of abertos.querySelectorAll(".ticket")) {
      const age = now - Number(c.dataset.criado);
      c.dataset.idade = ageClass(age);
      c.querySelector(".idade").textContent = minutesText(age);
    }
    el("relogio").textContent = clockText(now);
    countHidden();
  }

  // ---- Layout: columns filled by age ------------------------------------------
  // As many columns as cards of 8.5 item widths fit; the cards, oldest
  // first, each into the column that ends highest (so the oldest are the
  // ones on top), with no room lost to a tall neighbour.
  let laidOut = [];  // the cards in age order, as last laid out
  function lay(cards) {
    laidOut = cards;
    if (!cards.length) {
      abertos.replaceChildren(make("p", "vazio", "Nenhum pedido aberto"));
      return;
    }
    const em = parseFloat(getComputedStyle(abertos).fontSize) || 16;
    const n = Math.max(1, Math.floor((abertos.clientWidth - 8) / (8.5 * em)));
    const columns = Array.from({ length: n }, () => make("div", "coluna"));
    abertos.replaceChildren(...columns);
    cards.forEach((c, i) => {
      c.dataset.ordem = String(i);
      let best = columns[0];
      for (const col of columns) if (col.offsetHeight < best.offsetHeight) best = col;
      best.append(c);
    });
  }
  let columnsFor = 0;
  window.addEventListener("resize", () => {
    if (abertos.clientWidth !== columnsFor) {
      columnsFor = abertos.clientWidth;
      lay(laidOut);
    }
    countHidden();
  });

  // ---- Every ticket in reach -------------------------------------------------
  // The cards not wholly in view are counted ("+4 abaixo"); the count opens
  // a list of them, and a touch on one brings its card into view: any
  // ticket is two touches away.
  function outOfView() {
    const box = abertos.getBoundingClientRect();
    const below = [], other = [];
    for (const c of openCards()) {
      const r = c.getBoundingClientRect();
      if (r.top >= box.top - 1 && r.bottom <= box.bottom + 1) continue;
      (r.top >= box.top - 1 ? below : other).push(c);
    }
    return { below, other };
  }

  function countHidden() {
    const { below, other } = outOfView();
    const n = below.length + other.length;
    mais.hidden = n === 0;
    mais.dataset.fora = String(n);
    mais.textContent = "+" + n + (other.length ? " fora da tela" : " abaixo");
    if (n === 0) fora.hidden = true;
  }

  function listHidden() {
    const { below, other } = outOfView();
    const now = Date.now() + offset;
    fora.replaceChildren(...other.concat(below).map((c) => {
      const b = make("button", "", "Mesa " + tableText(c.dataset.mesa) + " \u00b7 " + minutesText(now - Number(c.dataset.criado)));
      b.type = "button";
      b.dataset.ticket = c.dataset.ticket;
      b.dataset.idade = c.dataset.idade || "normal";
      b.addEventListener("click", () => {
        fora.hidden = true;
        select(Number(c.dataset.ticket), true);
      });
      return b;
    }));
  }

  mais.addEventListener("click", () => {
    if (fora.hidden) {
      listHidden();
      fora.hidden = false;
    } else {
      fora.hidden = true;
    }
  });
  abertos.addEventListener("scroll", countHidden, { passive: true });

  function bringIntoView(id) {
    const entry = cardsById.get(id);
    if (entry) entry.element.scrollIntoView({ block: "nearest", inline: "nearest" });
  }

  // ---- Selection: keyboard and bump bar ---------------------------------------
  function openCards() {
    return laidOut.filter((c) => c.isConnected);
  }

  function showSelection() {
    for (const c of abertos.querySelectorAll(".ticket.selecionado"))
      if (Number(c.dataset.ticket) !== selected) c.classList.remove("selecionado");
    const entry = selected === null ? null : cardsById.get(selected);
    if (entry) entry.element.classList.add("selecionado");
  }

  function select(id, focus) {
    selected = id;
    showSelection();
    const entry = cardsById.get(id);
    if (!entry) return;
    if (focus) entry.element.focus({ preventScroll: true });
    bringIntoView(id);
  }

  // The card beside the selected one: up and down in its column, left and
  // right the nearest in the next column.
  function beside(card, key) {
    const col = card.parentElement;
    if (key === "ArrowUp") return card.previousElementSibling;
    if (key === "ArrowDown") return card.nextElementSibling;
    const other = key === "ArrowLeft" ? col.previousElementSibling : col.nextElementSibling;
    if (!other || !other.children.length) return null;
    const r = card.getBoundingClientRect(), mid = (r.top + r.bottom) / 2;
    let best = null, distance = Infinity;
    for (const c of other.children) {
      const q = c.getBoundingClientRect();
      const d = mid < q.top ? q.top - mid : mid > q.bottom ? mid - q.bottom : 0;
      if (d < distance) { best = c; distance = d; }
    }
    return best;
  }

  document.addEventListener("keydown", (e) => {
    if (dialog.open || e.ctrlKey || e.altKey || e.metaKey) return;
    if (e.target instanceof HTMLInputElement) return;
    const cards = openCards();
    const index = cards.findIndex((c) => Number(c.dataset.ticket) === selected);
    const bump = localStorage.getItem(KEY_PRONTO), recall = localStorage.getItem(KEY_VOLTAR);
    let to = null;
    if (/^[1-9]$/.test(e.key)) {
      // The Nth card on the screen: counted from the first in view.
      const box = abertos.getBoundingClientRect();
      const first = Math.max(0, cards.findIndex((c) => c.getBoundingClientRect().bottom > box.top + 1));
      to = first + Number(e.key) - 1;
    } else if (e.key.startsWith("Arrow")) {
      const next = index < 0 ? cards[0] : beside(cards[index], e.key);
      to = next ? cards.indexOf(next) : index;
    } else if (e.key === "Home") to = 0;
    else if (e.key === "End") to = cards.length - 1;
    else if (e.key === "Enter" || (bump && e.key === bump)) {
      if (index >= 0) {
        e.preventDefault();
        const b = cards[index].querySelector("button.pronto");
        if (b && !b.disabled) act("pronto", selected, b);
      }
      return;
    } else if (e.key === "Backspace" || (recall && e.key === recall)) {
      e.preventDefault();
      const last = state && state.prontos.length ? state.prontos[0] : null;
      if (last && state.pin) act("voltar", last.id, null);
      return;
    } else if (e.key === "Escape") {
      fora.hidden = true;
      return;
    } else return;
    e.preventDefault();
    if (!cards.length) return;
    to = Math.min(cards.length - 1, Math.max(0, to));
    select(Number(cards[to].dataset.ticket), true);
  });

  // ---- Notices -----------------------------------------------------------------
  function showNotice() {
    const texts = [];
    if (state && state.erro) texts.push("Banco do tablet indispon\u00edvel: " + state.erro);
    if (state && state.papel && state.papel !== "ativo")
      texts.push(state.papel_texto || "Este computador est\u00e1 em espera: outro repassa os pedidos");
    if (missed.size) texts.push(missed.size + (missed.size === 1 ? " pedido chegou" : " pedidos chegaram") +
                                " enquanto a tela estava desconectada (destacados)");
    aviso.textContent = texts.join(" \u00b7 ");
    aviso.hidden = texts.length === 0;
  }

  // The banner's highlighted cards: the first is brought into view when they
  // come, each touch on the banner brings the next.
  let missedShown = -1;
  function showMissed(first) {
    const ids = state ? state.tickets.map((t) => t.id).filter((id) => missed.has(id)) : [];
    if (!ids.length) return;
    missedShown = first ? 0 : (missedShown + 1) % ids.length;
    bringIntoView(ids[missedShown]);
    countHidden();
  }
  aviso.addEventListener("click", () => showMissed(false));

  function received(s) {
    offset = s.agora - Date.now();
    if (s.tipo !== "estado") return;
    const before = missed.size;
    if (lostAt !== null) {
      for (const t of s.tickets)
        if (!known.has(t.id) && t.criado >= lostAt - 1000 && (backAt === null || t.criado <= backAt + CATCH_UP_MS))
          missed.add(t.id);
      if (backAt !== null && s.agora > backAt + CATCH_UP_MS) lostAt = backAt = null;
    }
    const open = new Set(s.tickets.map((t) => t.id));
    for (const id of missed) if (!open.has(id)) missed.delete(id);
    state = s;
    render();
    showNotice();
    if (missed.size > before) showMissed(true);
  }

  // ---- The link -----------------------------------------------------------
  // The program sends a beat every 2 s. A link that brings nothing for
  // SILENCE_MS is lost, whatever the cause (the program frozen or ended, the
  // network gone, a socket left half-closed): the page says so, dims the
  // cards, drops the socket without waiting for its close and opens a new
  // one. An attempt that does not open within CONNECT_MS is dropped too (a
  // frozen program's computer still takes the connection).
  const SILENCE_MS = 6000, CONNECT_MS = 5000;
  const loadedAt = Date.now();
  let lastBeat = null;   // server time of the last message heard
  let linkUp = false;

  function showLink() {
    const up = socket !== null && socket.readyState === WebSocket.OPEN && Date.now() - lastMessage <= SILENCE_MS;
    if (up !== linkUp || conexao.dataset.conexao !== (up ? "online" : "offline")) {
      linkUp = up;
      conexao.className = up ? "online" : "offline";
      conexao.dataset.conexao = up ? "online" : "offline";
      conexao.textContent = up ? "Conectado" : everConnected ? "Sem conex\u00e3o" : "Conectando\u2026";
      document.body.classList.toggle("sem-conexao", !up);
      if (!up && everConnected && lostAt === null) {
        lostAt = lastBeat !== null ? lastBeat : Date.now() + offset;
        backAt = null;
        known = new Set(state ? state.tickets.map((t) => t.id) : []);
      }
    }
    const band = el("sem-conexao");
    const show = !up && (everConnected || Date.now() - loadedAt > SILENCE_MS);
    band.hidden = !show;
    if (show)
      band.textContent = "Sem conex\u00e3o com o programa" +
        (lastBeat !== null ? " desde " + clockText(lastBeat) : "") + " \u2013 tentando de novo\u2026";
  }

  function clockText(serverMs) {
    return new Date(serverMs).toLocaleTimeString("pt-BR", { hour: "2-digit", minute: "2-digit" });
  }

  // The socket given up: its events no longer count, a new one follows.
  function drop(s) {
    if (s !== socket) return;
    socket = null;
    s.onopen = s.onmessage = s.onclose = s.onerror = null;
    try { s.close(); } catch (err) { /* closing a socket that never opened */ }
    showLink();
    retry = Math.min(retry + 1, 3);
    setTimeout(connect, retry * 1000);
  }

  function connect() {
    if (socket) return;
    const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/cozinha/ws" +
                (slot === null ? "" : "?imp=" + slot);
    let s;
    try {
      s = new WebSocket(url);
    } catch (err) {
      setTimeout(connect, 3000);
      return;
    }
    socket = s;
    s.startedAt = Date.now();
    s.onopen = () => {
      retry = 0;
      everConnected = true;
      if (lostAt !== null) backAt = Date.now() + offset;
      lastMessage = Date.now();
      showLink();
    };
    s.onmessage = (e) => {
      lastMessage = Date.now();
      try {
        const m = JSON.parse(e.data);
        lastBeat = m.agora;
        received(m);
      } catch (err) { /* a broken message is dropped */ }
      showLink();
    };
    s.onclose = () => drop(s);
  }

  setInterval(() => {
    const s = socket;
    if (s && s.readyState === WebSocket.OPEN && Date.now() - lastMessage > SILENCE_MS) drop(s);
    else if (s && s.readyState === WebSocket.CONNECTING && Date.now() - s.startedAt > CONNECT_MS) drop(s);
    else if (s && s.readyState > WebSocket.OPEN) drop(s);
    showLink();
  }, 1000);
  setInterval(tick, 1000);

  // ---- PIN and actions ----------------------------------------------------
  const dialog = el("dialogo-pin"), field = el("campo-pin"), pinError = el("erro-pin");
  let pending = null;

  function askPin(message) {
    pinError.textContent = message || "";
    field.value = "";
    if (!dialog.open) dialog.showModal();
    field.focus();
  }
  el("form-pin").addEventListener("submit", (e) => {
    if (!/^[0-9]{4,8}$/.test(field.value)) {
      e.preventDefault();
      pinError.textContent = "O PIN tem de 4 a 8 d\u00edgitos";
      return;
    }
    localStorage.setItem(PIN_KEY, field.value);
    const p = pending;
    pending = null;
    if (p) act(p.kind, p.id, p.button);
  });
  el("cancelar-pin").addEventListener("click", () => { pending = null; dialog.close(); });
  el("botao-pin").addEventListener("click", () => askPin(""));

  async function act(kind, id, button) {
    const pin = localStorage.getItem(PIN_KEY);
    if (!pin) {
      pending = { kind, id, button };
      askPin("");
      return;
    }
    if (button) button.disabled = true;
    // The selection moves on to the next card when its card goes.
    if (kind === "pronto" && id === selected) {
      const cards = openCards();
      const i = cards.findIndex((c) => Number(c.dataset.ticket) === id);
      const next = cards[i + 1] || cards[i - 1];
      selected = next ? Number(next.dataset.ticket) : null;
    }
    try {
      const r = await fetch("/cozinha/" + kind, {
        method: "POST",
        headers: { "Content-Type": "application/json", "X-Pin": pin },
        body: JSON.stringify({ id }),
      });
      if (r.status === 403) {
        localStorage.removeItem(PIN_KEY);
        pending = { kind, id, button };
        askPin("PIN incorreto");
      } else if (!r.ok) {
        aviso.textContent = "N\u00e3o foi poss\u00edvel: " + ((await r.json()).erro || r.status);
        aviso.hidden = false;
      } else if (kind === "voltar") {
        selected = id;
      }
    } catch (err) {
      aviso.textContent = "Sem conex\u00e3o com o programa";
      aviso.hidden = false;
    } finally {
      if (button) button.disabled = false;
      showSelection();
    }
  }

  showLink();
  fetch("/cozinha/estado" + (slot === null ? "" : "?imp=" + slot))
    .then((r) => r.json())
    .then((s) => { if (!state) received(s); })
    .catch(() => {});
  connect();
})();
