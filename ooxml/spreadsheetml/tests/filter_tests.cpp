// Autofilter, filter columns with their six filter kinds, and sort state.
#include <gtest/gtest.h>

#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// Each case gives a title, the input, the text expected back and, where reading should complain,
// the expected reports. The expected text follows the writer, not the input: attributes and
// children come out in the writer's own order, and a start tag with attributes has a space before
// its closing bracket. A case therefore pins the order as well as the values, and a change to
// either in the writer shows up here.
TEST(SmlAutoFilter, ColumnsFiltersAndSortState) {
  // Several cases turn on telling zero from unset. Column 3 has a top10 with top 1 and val 0, both
  // defaults, so the whole top10 goes and the column closes itself; column 4 adds percent, and its
  // val 0 is then written too. A colorFilter with dxfId 0 keeps it, while one without a dxfId gets
  // none, so the reader must not store a missing index as 0. The iconFilter does write 3Arrows
  // when it was read, and leaves it out when it was not. The unknown foo is reported yet still
  // written, after the known attributes.
  ExpectRoundTrips<TCT_AutoFilter>(
      u"autoFilter",
      {{"a filter on the first column keeps its required colId",
        "<autoFilter ref=\"A1:C7\"><filterColumn colId=\"0\"/></autoFilter>",
        "<autoFilter ref=\"A1:C7\" ><filterColumn colId=\"0\" /></autoFilter>"},
       {"value filters with date groups",
        "<autoFilter ref=\"A1:C7\"><filterColumn colId=\"1\"><filters blank=\"1\"><filter val=\"21\"/>"
        "<filter val=\"22\"/><dateGroupItem year=\"2026\" month=\"12\" dateTimeGrouping=\"month\"/>"
        "</filters></filterColumn></autoFilter>",
        "<autoFilter ref=\"A1:C7\" ><filterColumn colId=\"1\" ><filters blank=\"1\" ><filter val=\"21\" />"
        "<filter val=\"22\" /><dateGroupItem year=\"2026\" month=\"12\" dateTimeGrouping=\"month\" />"
        "</filters></filterColumn></autoFilter>"},
       {"a date group item with nothing set still carries its year",
        "<autoFilter><filterColumn colId=\"2\"><filters><dateGroupItem year=\"0\"/><dateGroupItem year=\"2001\"/>"
        "</filters></filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"2\" ><filters><dateGroupItem year=\"0\" /><dateGroupItem year=\"2001\" />"
        "</filters></filterColumn></autoFilter>"},
       {"two filter kinds in one column are both written, filters first",
        "<autoFilter><filterColumn colId=\"1\"><top10 val=\"5\"/><filters><filter val=\"x\"/></filters>"
        "</filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"1\" ><filters><filter val=\"x\" /></filters><top10 val=\"5\" />"
        "</filterColumn></autoFilter>"},
       {"a top 10 at its defaults is not written; with percent it writes val 0",
        "<autoFilter><filterColumn colId=\"3\"><top10 top=\"1\" val=\"0\"/></filterColumn>"
        "<filterColumn colId=\"4\"><top10 percent=\"1\" val=\"0\"/></filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"3\" /><filterColumn colId=\"4\" ><top10 percent=\"1\" val=\"0\" />"
        "</filterColumn></autoFilter>"},
       {"custom filters, and the operator equal not written",
        "<autoFilter><filterColumn colId=\"1\"><customFilters and=\"1\"><customFilter operator=\"greaterThan\" "
        "val=\"22\"/><customFilter operator=\"equal\" val=\"*a\"/></customFilters></filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"1\" ><customFilters and=\"1\" ><customFilter operator=\"greaterThan\" "
        "val=\"22\" /><customFilter val=\"*a\" /></customFilters></filterColumn></autoFilter>"},
       {"colour filter on dxf 0 keeps it; without dxfId none is written",
        "<autoFilter><filterColumn colId=\"0\"><colorFilter dxfId=\"0\"/></filterColumn>"
        "<filterColumn colId=\"1\"><colorFilter cellColor=\"0\"/></filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"0\" ><colorFilter dxfId=\"0\" /></filterColumn>"
        "<filterColumn colId=\"1\" ><colorFilter cellColor=\"0\" /></filterColumn></autoFilter>"},
       {"icon filter without a set stays unset; icon 0 is the first icon",
        "<autoFilter><filterColumn colId=\"0\"><iconFilter iconId=\"0\"/></filterColumn>"
        "<filterColumn colId=\"1\"><iconFilter iconSet=\"3Arrows\" iconId=\"2\"/></filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"0\" ><iconFilter iconId=\"0\" /></filterColumn>"
        "<filterColumn colId=\"1\" ><iconFilter iconSet=\"3Arrows\" iconId=\"2\" /></filterColumn></autoFilter>"},
       {"dynamic filter",
        "<autoFilter><filterColumn colId=\"0\"><dynamicFilter type=\"aboveAverage\" val=\"21.5\"/>"
        "</filterColumn></autoFilter>",
        "<autoFilter><filterColumn colId=\"0\" ><dynamicFilter type=\"aboveAverage\" val=\"21.5\" /></filterColumn>"
        "</autoFilter>"},
       {"the sort state of the filter, its required ref written even when empty",
        "<autoFilter ref=\"A1:C7\"><sortState><sortCondition descending=\"1\" ref=\"C2:C7\"/></sortState></autoFilter>",
        "<autoFilter ref=\"A1:C7\" ><sortState ref=\"\" ><sortCondition descending=\"1\" ref=\"C2:C7\" />"
        "</sortState></autoFilter>"},
       {"a ref after another attribute is read; the other is reported and kept",
        "<autoFilter foo=\"x\" ref=\"A1:B2\"/>", "<autoFilter ref=\"A1:B2\" foo=\"x\" />",
        "Row 0: Unknown Attribute \"foo\""}});
  // The written text alone would not show what the object holds, so this reads the smallest column
  // and looks at the members directly.
  ReadInto<TCT_AutoFilter> first("<autoFilter><filterColumn colId=\"0\"/></autoFilter>");
  // An assertion that stops the test, because the next line indexes item 0 and must not run on an
  // empty list.
  ASSERT_EQ(first.obj.filterColumn.Count(), 1);
  // Column 0 is a real value, the first column of the range, and must not cost the item its place
  // in the list.
  EXPECT_EQ(first.obj.filterColumn[0]->colId, 0);
}

// Sort state read and written by itself, outside an autoFilter. Its sortCondition treats the icon
// set differently from iconFilter above: here 3Arrows counts as the default and is dropped.
TEST(SmlSortState, ConditionsAndDefaults) {
  // In the first case sortMethod none, sortBy value and iconSet 3Arrows all equal their defaults,
  // so the first condition shrinks to its ref, while dxfId 0 and iconId 0 on the others survive
  // because they were set. In the last case the attribute is known but its literal is not: the
  // report quotes name and value together, the condition falls back to value, and since that is
  // the default no sortBy is written. The bad literal is thus lost on save, unlike the unknown foo
  // attribute of the autoFilter, which is kept.
  ExpectRoundTrips<TCT_SortState>(
      u"sortState",
      {{"iconSet 3Arrows and sortBy value are not written; dxfId 0 is",
        "<sortState ref=\"A2:C9\" sortMethod=\"none\"><sortCondition sortBy=\"value\" iconSet=\"3Arrows\" ref=\"A2:A9\"/>"
        "<sortCondition sortBy=\"cellColor\" dxfId=\"0\" ref=\"B2:B9\"/>"
        "<sortCondition sortBy=\"icon\" iconSet=\"3Flags\" iconId=\"0\" ref=\"C2:C9\"/></sortState>",
        "<sortState ref=\"A2:C9\" ><sortCondition ref=\"A2:A9\" /><sortCondition sortBy=\"cellColor\" ref=\"B2:B9\" "
        "dxfId=\"0\" /><sortCondition sortBy=\"icon\" ref=\"C2:C9\" iconSet=\"3Flags\" iconId=\"0\" /></sortState>"},
       {"a sort method other than none is written",
        "<sortState ref=\"A1:A4\" sortMethod=\"pinYin\" caseSensitive=\"1\"/>",
        "<sortState caseSensitive=\"1\" sortMethod=\"pinYin\" ref=\"A1:A4\" />"},
       {"an unknown sortBy literal is reported and leaves value",
        "<sortState ref=\"A1:A4\"><sortCondition sortBy=\"weight\" ref=\"A1:A4\"/></sortState>",
        "<sortState ref=\"A1:A4\" ><sortCondition ref=\"A1:A4\" /></sortState>",
        "Row 0: Unknown Attribute \"sortBy=\"weight\"\""}});
}

}  // namespace
}  // namespace ooxml::sml
