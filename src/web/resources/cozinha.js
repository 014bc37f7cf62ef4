// The kitchen screen: the open tickets of one printer slot (?imp=N) or of
// every slot, pushed by the server through a WebSocket. Every text from the
// tablets goes into the page as text (textContent), never as markup.
"use strict";

(function () {
  const params = new URLSearchParams(location.search);
  const slot = /^[0-5]$/.test(params.get("imp") || "") ? params.get("imp") : null;
  const PIN_KEY = "gustel-cozinha-pin";
  if (params.has("pin")) {
    // Kept in the browser, taken off the address (and so off its history).
    if (/^[0-9]{4,8}$/.test(params.get("pin"))) localStorage.setItem(PIN_KEY, params.get("pin"));
    params.delete("pin");
    const rest = params.toString();
    history.replaceState(null, "", location.pathname + (rest ? "?" + rest : ""));
  }

  const el = (id) => document.getElementById(id);
  const abertos = el("abertos"), prontos = el("prontos"), tudo = el("tudo").tBodies[0];
  const conexao = el("conexao"), aviso = el("aviso");
  el("titulo").textContent = slot === null ? "Cozinha \u2013 todas as impressoras" : "Cozinha \u2013 impressora " + slot;

  let state = null;          // the last state received
  let offset = 0;            // server time minus this browser's time
  // Tickets recorded while the link was down, or in the catch-up right after
  // (a relay back from a restart records its first tickets then), stand out.
  const CATCH_UP_MS = 15000;
  let lostAt = null, backAt = null;  // server time
  let known = new Set();             // the tickets shown when it went down
  let missed = new Set();
  let socket = null, lastMessage = 0, retry = 0, everConnected = false;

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

  function ageText(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    const two = (n) => String(n).padStart(2, "0");
    return h > 0 ? h + ":" + two(m) + ":" + two(r) : two(m) + ":" + two(r);
  }

  function card(t) {
    const c = make("article", "ticket");
    c.dataset.ticket = String(t.id);
    c.dataset.mesa = t.mesa;
    c.dataset.criado = String(t.criado);
    if (missed.has(t.id)) c.classList.add("novo");
    const cabeca = make("div", "cabeca");
    cabeca.append(make("span", "mesa", "Mesa " + t.mesa), make("span", "idade", ""));
    const sub = make("div", "sub");
    sub.append(make("span", "garcom", t.garcom), make("span", "imp", "Imp " + t.imp), make("span", "hora", t.hora));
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
    if (state.pin) {
      const b = make("button", "pronto", "Pronto");
      b.type = "button";
      b.addEventListener("click", () => act("pronto", t.id, b));
      c.append(b);
    }
    return c;
  }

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
    if (!cards.length) cards.push(make("p", "vazio", "Nenhum pedido aberto"));
    abertos.replaceChildren(...cards);
    tudo.replaceChildren(...state.tudo.map((t) => {
      const tr = make("tr");
      tr.append(make("td", "q", t.qtd), make("td", "p", t.produto));
      return tr;
    }));
    prontos.replaceChildren(...state.prontos.map((t) => {
      const li = make("li");
      li.dataset.pronto = String(t.id);
      li.dataset.mesa = t.mesa;
      li.append(make("span", "", "Mesa " + t.mesa + " \u00b7 " + t.hora + " \u2192 " + (t.pronto_hora || "")));
      if (state.pin) {
        const b = make("button", "voltar", "Voltar");
        b.type = "button";
        b.addEventListener("click", () => act("voltar", t.id, b));
        li.append(b);
      }
      return li;
    }));
    el("botao-pin").hidden = !state.pin;
    tick();
  }

  function tick() {
    const now = Date.now() + offset;
    for (const c of abertos.querySelectorAll(".ticket")) {
      const age = now - Number(c.dataset.criado);
      c.dataset.idade = ageClass(age);
      c.querySelector(".idade").textContent = ageText(age);
    }
    el("relogio").textContent = new Date(now).toLocaleTimeString("pt-BR", { hour: "2-digit", minute: "2-digit" });
  }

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

  function received(s) {
    offset = s.agora - Date.now();
    if (s.tipo !== "estado") return;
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
  }

  function online(yes) {
    conexao.className = yes ? "online" : "offline";
    conexao.dataset.conexao = yes ? "online" : "offline";
    conexao.textContent = yes ? "Conectado" : "Sem conex\u00e3o \u2013 reconectando\u2026";
  }

  function connect() {
    const url = (location.protocol === "https:" ? "wss://" : "ws://") + location.host + "/cozinha/ws" +
                (slot === null ? "" : "?imp=" + slot);
    socket = new WebSocket(url);
    socket.onopen = () => {
      retry = 0;
      everConnected = true;
      if (lostAt !== null) backAt = Date.now() + offset;
      lastMessage = Date.now();
      online(true);
    };
    socket.onmessage = (e) => {
      lastMessage = Date.now();
      try { received(JSON.parse(e.data)); } catch (err) { /* a broken message is dropped */ }
    };
    socket.onclose = () => {
      socket = null;
      online(false);
      if (everConnected && lostAt === null) {
        lostAt = Date.now() + offset;
        backAt = null;
        known = new Set(state ? state.tickets.map((t) => t.id) : []);
      }
      retry = Math.min(retry + 1, 5);
      setTimeout(connect, retry * 1000);
    };
  }

  // A link that stays silent past two pulses is taken as lost.
  setInterval(() => {
    if (socket && socket.readyState === WebSocket.OPEN && Date.now() - lastMessage > 25000) socket.close();
  }, 5000);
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
      }
    } catch (err) {
      aviso.textContent = "Sem conex\u00e3o com o programa";
      aviso.hidden = false;
    } finally {
      if (button) button.disabled = false;
    }
  }

  online(false);
  fetch("/cozinha/estado" + (slot === null ? "" : "?imp=" + slot))
    .then((r) => r.json())
    .then((s) => { if (!state) received(s); })
    .catch(() => {});
  connect();
})();
