// The whole workbook model as lines of text, one setting a line ("Sheet1!B3: number 2.5", "Sheet1 view
// 0 pane: xSplit=2"), so that a workbook saved and read back compares whole with the one saved and a
// difference names the setting and its place. Formats are written out where they are used (a cell's
// font, fill, border, number format, alignment and protection in full), never as indexes, which a
// save may renumber.
#pragma once

#include <string>
#include <vector>

#include "workbook/manager.h"

namespace workbook {

class IXLSFormulaHandler;

// Every line of the model: the workbook's settings, names and links; each sheet's settings, views
// with their panes and selections, page set-up, columns, rows, cells (value, formula, format),
// merged cells, hyperlinks, notes, validations, conditional formats and objects. A formula reads as
// its text when Formulas decodes it, else as its tokens.
std::vector<std::string> ModelText(TXc12Manager& M, IXLSFormulaHandler* Formulas = nullptr);

// Sets the first sheet of M to a workbook of every kind: cells of each kind but formulas (whose
// tokens differ by format) at the corners of a grid of LastCol and LastRow and where the column
// letters turn over, a cell format with every field off its default (in B1, C1, E1, F1 and the
// grid's last column), a column run and a row of their own,
// a frozen pane with a selection, a view with every flag and number off its default (page-break
// preview), merged cells, page set-up, margins, print options, header and footer, page breaks, the
// tab colour and the outline settings.
void FillEverySetting(TXc12Manager& M, int LastCol, int LastRow);

// The lines of Before that After lacks ("- line") and those of After that Before lacks ("+ line"),
// each once per copy missing. What any of Excluded (regular expressions) matches is taken out of
// every line of both first: a field (" scheme=[0-9]+"), or the whole line (one that matches
// it whole is left out). Empty when the two agree.
std::string ModelDifferences(const std::vector<std::string>& Before, const std::vector<std::string>& After,
                             const std::vector<std::string>& Excluded = {});

}  // namespace workbook
