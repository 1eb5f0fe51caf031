// Times HyperFormula on one benchmark workbook, read from the file named by argv[2]:
// {"sheets": [{"name": "Sheet1", "cells": [[row, col, content], ...]}, ...], "ask": [sheet, row, col],
//  "change": [sheet, row, col, value], "array_arithmetic": bool} (content a number, a text, a formula
// "=..." or an array formula "{=...}"). Prints as JSON
// the processor time of the build (buildFromSheets: the cells put in, parsed and calculated) and of
// the change (setCellContents of the one input, which recalculates what depends on it), and the
// asked cell's value after each.
'use strict';
const fs = require('fs');
const path = require('path');
const { HyperFormula } = require(path.join(__dirname, 'node_modules', 'hyperformula'));

const input = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const sheets = {};
for (const s of input.sheets) {
  const rows = [];
  for (const [r, c, v] of s.cells) {
    while (rows.length <= r) rows.push([]);
    const row = rows[r];
    while (row.length <= c) row.push(null);
    // "{=...}": an array formula over its one cell.
    row[c] = typeof v === 'string' && v.startsWith('{=') ? '=ARRAYFORMULA(' + v.slice(2, -1) + ')' : v;
  }
  sheets[s.name] = rows;
}
// Processor time in milliseconds (the machine may be busy with other work).
function time(fn) {
  const t = process.cpuUsage();
  fn();
  const d = process.cpuUsage(t);
  return (d.user + d.system) / 1e3;
}
function asked(hf) {
  const [s, r, c] = input.ask;
  const v = hf.getCellValue({ sheet: hf.getSheetId(input.sheets[s].name), col: c, row: r });
  return typeof v === 'object' && v !== null ? String(v.value) : String(v);
}
const out = {};
let hf;
out.build_ms = time(() => {
  // Test use only: HyperFormula is used under its GPL licence as a comparison oracle.
  hf = HyperFormula.buildFromSheets(sheets, {
    licenseKey: 'gpl-v3',
    maxRows: 1048576,
    useArrayArithmetic: Boolean(input.array_arithmetic),
  });
});
out.built = asked(hf);
const [s, r, c, value] = input.change;
out.change_ms = time(() => hf.setCellContents({ sheet: hf.getSheetId(input.sheets[s].name), col: c, row: r }, value));
out.changed = asked(hf);
process.stdout.write(JSON.stringify(out));
