/* Demo rows of the main database (scripts/make-demo-folder.sh), written here
   in UTF-8 and loaded as Windows-1252 bytes.

   Table numbers are kept in the six-digit form the tablets write: the relay
   matches a tablet's order for 000007 to an open table 7 as well, but a bill
   request names the table exactly as CabMesa holds it, so the items of an
   open table kept as 7 would never show on its bill.

   Open tables: 000012 with two items, 000007 without items, and 000015
   with three items and an advance of 10,00 (Antecipacao/Outros), which the
   bill deducts from the share per person. */
INSERT INTO vendedor (codigo, Nome) VALUES (1, 'Ana Lúcia');
INSERT INTO vendedor (codigo, Nome) VALUES (2, 'Bruno');
INSERT INTO vendedor (codigo, Nome) VALUES (3, 'Carla');
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000012', 1, '19:30:00', 0, 0, 0);
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000007', 2, '20:05:00', 0, 0, 0);
INSERT INTO CabMesa (mesa, vendedor, Hora, Delivery, Valor, STATUS) VALUES ('000015', 3, '20:40:00', 0, 10, 0);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '201', 9.9, 2, '000012', '', 'Caipirinha', 1);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '310', 42.5, 1, '000012', '', 'Picanha acebolada', 1);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '412', 11, 4, '000015', '', 'Cerveja long neck', 3);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '520', 28, 1, '000015', 'bem sequinha', 'Porção de fritas', 3);
INSERT INTO mesa (id, idmesa, codigo, valor, quant, mesa, texto, nomep, vend) VALUES (GEN_ID(MESA,1), 0, '153', 7.5, 2, '000015', '', 'Suco de Laranja', 3);
UPDATE mesa SET idmesa = id;
COMMIT;
