// /status.html: /status every few seconds, each value put in as text.
"use strict";
(function () {
  const el = (id) => document.getElementById(id);
  function row(name, value) {
    const dt = document.createElement("dt"), dd = document.createElement("dd");
    dt.textContent = name;
    dd.textContent = value;
    return [dt, dd];
  }
  async function load() {
    try {
      const s = await (await fetch("/status", { cache: "no-store" })).json();
      const relay = el("relay");
      relay.className = s.relay;
      relay.textContent = (s.relay === "rodando" ? "Repasse rodando" : "Repasse pausado") + (s.erro ? ": " + s.erro : "");
      const c = s.ultimo_ciclo;
      el("valores").replaceChildren(
        ...row("Papel", s.papel_texto || s.papel),
        ...row("Próximo ciclo em", s.proximo_ciclo_s + " s"),
        ...row("Último ciclo", c ? c.hora + " – " + c.itens + " itens, " + c.tickets + " tickets, " + c.contas + " contas (" + c.ms + " ms)" : "nenhum ainda"),
        ...row("Tickets aguardando", String(s.tickets_aguardando)),
        ...row("Tickets com falha", String(s.tickets_falhos)),
        ...row("Linhas separadas", String(s.linhas_separadas)),
        ...row("Banco principal", s.banco_principal),
        ...row("Banco do tablet", s.banco_tablet));
      el("destinos").replaceChildren(...s.destinos.map((d) => {
        const tr = document.createElement("tr");
        for (const [text, cls] of [[d.nome, ""], [d.estado, d.estado], [d.erro || "", ""]]) {
          const td = document.createElement("td");
          td.textContent = text;
          if (cls) td.className = cls;
          tr.append(td);
        }
        return tr;
      }));
      el("atualizado").textContent = "Atualizado às " + new Date().toLocaleTimeString("pt-BR");
    } catch (e) {
      el("atualizado").textContent = "Sem conexão com o programa";
    }
  }
  load();
  setInterval(load, 3000);
})();
