// Sheet protection and protected ranges, scenarios, data consolidation, custom properties, watched
// cells and ignored errors.
#include <gtest/gtest.h>

#include "ooxml/spreadsheetml/tests/sml_testing.h"

namespace ooxml::sml {
namespace {

// The password is held as a number rather than as text, so the written form depends on its value
// and not on how the input spelled it.
TEST(SmlSheetProtection, HashesAndFlags) {
  // The text a1 reads as hexadecimal 161 and is written as 00A1; cc1a already fills four digits
  // and only changes case. Text such as xyz gives no value, so the attribute disappears while
  // sheet stays. In the third case formatCells and sort are at their default of 1 and objects at
  // its default of 0, which leaves an element without attributes. The defaults thus differ from
  // flag to flag, and mixing them up would drop or invent a permission. The later hash attributes
  // come out in the writer's order.
  ExpectRoundTrips<TCT_SheetProtection>(
      u"sheetProtection",
      {{"a hash padded to four digits, upper case", "<sheetProtection password=\"a1\" sheet=\"1\"/>",
        "<sheetProtection password=\"00A1\" sheet=\"1\" />"},
       {"four significant digits stay four", "<sheetProtection password=\"cc1a\"/>",
        "<sheetProtection password=\"CC1A\" />"},
       {"flags at their defaults and no password: not written",
        "<sheetProtection formatCells=\"1\" sort=\"true\" objects=\"0\"/>", "<sheetProtection/>"},
       {"sheet alone", "<sheetProtection sheet=\"1\"/>", "<sheetProtection sheet=\"1\" />"},
       {"a password that is not hexadecimal reads as none", "<sheetProtection password=\"xyz\" sheet=\"1\"/>",
        "<sheetProtection sheet=\"1\" />"},
       {"the hash of later editions is kept",
        "<sheetProtection sheet=\"1\" spinCount=\"100000\" saltValue=\"c2FsdA==\" hashValue=\"aGFzaA==\" "
        "algorithmName=\"SHA-512\"/>",
        "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" "
        "spinCount=\"100000\" sheet=\"1\" />"}});
  // Leading zeros do not count: 00cc1a has the value CC1A and returns as four digits, and 1 is
  // padded to 0001. The password alone makes the range worth writing, and then sqref and name
  // follow even though they are empty.
  ExpectRoundTrips<TCT_ProtectedRanges>(
      u"protectedRanges",
      {{"a range hash is 16 bits: four digits, upper case (six-digit text reads as its value)",
        "<protectedRanges><protectedRange password=\"00cc1a\" sqref=\"A1:B2\" name=\"r\"/></protectedRanges>",
        "<protectedRanges><protectedRange password=\"CC1A\" sqref=\"A1:B2\" name=\"r\" /></protectedRanges>"},
       {"a range with only a password carries its required range and name",
        "<protectedRanges><protectedRange password=\"1\"/></protectedRanges>",
        "<protectedRanges><protectedRange password=\"0001\" sqref=\"\" name=\"\" /></protectedRanges>"}});
}

// Both cases check that the writer neither corrects what it read nor leaves out a text the format
// requires.
TEST(SmlScenarios, StoredCountsAndInputCells) {
  // The scenario says count 3 but has one inputCells, and 3 is written back: the count is stored,
  // not taken from the list. In the second case locked and deleted are the only things set; they
  // keep their items alive, and name, r and val then appear as empty texts.
  ExpectRoundTrips<TCT_Scenarios>(
      u"scenarios",
      {{"count is kept as read",
        "<scenarios current=\"1\" sqref=\"B2 B3\"><scenario name=\"Hot\" count=\"3\" user=\"Wang 汪\">"
        "<inputCells r=\"B2\" val=\"35\"/></scenario></scenarios>",
        "<scenarios current=\"1\" sqref=\"B2 B3\" ><scenario name=\"Hot\" count=\"3\" user=\"Wang 汪\" >"
        "<inputCells r=\"B2\" val=\"35\" /></scenario></scenarios>"},
       {"required texts of items written even when empty",
        "<scenarios><scenario locked=\"1\"><inputCells deleted=\"1\"/></scenario></scenarios>",
        "<scenarios><scenario name=\"\" locked=\"1\" ><inputCells r=\"\" deleted=\"1\" val=\"\" /></scenario></scenarios>"}});
}

TEST(SmlDataConsolidate, FunctionAndReferences) {
  // Only sum counts as the default function, so it vanishes while topLabels keeps the element. The
  // two references carry different attributes, which shows that a dataRef writes just those it was
  // given.
  ExpectRoundTrips<TCT_DataConsolidate>(
      u"dataConsolidate",
      {{"sum is not written", "<dataConsolidate function=\"sum\" topLabels=\"1\"/>",
        "<dataConsolidate topLabels=\"1\" />"},
       {"average is written, with the references",
        "<dataConsolidate function=\"average\"><dataRefs count=\"2\"><dataRef ref=\"A1:B4\" sheet=\"Log\"/>"
        "<dataRef name=\"Range\" r:id=\"rId2\"/></dataRefs></dataConsolidate>",
        "<dataConsolidate function=\"average\" ><dataRefs count=\"2\" ><dataRef ref=\"A1:B4\" sheet=\"Log\" />"
        "<dataRef name=\"Range\" r:id=\"rId2\" /></dataRefs></dataConsolidate>"}});
}

TEST(SmlSheetExtras, PropertiesWatchesAndIgnoredErrors) {
  // Unlike a dataRef, a customPr writes its relationship id even when empty.
  ExpectRoundTrips<TCT_CustomProperties>(
      u"customProperties", {{"a name without a relationship id writes both",
                             "<customProperties><customPr name=\"Owner\"/></customProperties>",
                             "<customProperties><customPr name=\"Owner\" r:id=\"\" /></customProperties>"}});
  // The list keeps the order of the input; nothing sorts or merges the cells.
  ExpectRoundTrips<TCT_CellWatches>(
      u"cellWatches", {{"cells in order", "<cellWatches><cellWatch r=\"B2\"/><cellWatch r=\"C3\"/></cellWatches>",
                        "<cellWatches><cellWatch r=\"B2\" /><cellWatch r=\"C3\" /></cellWatches>"}});
  // Flags are read as booleans and written in one form, so the input true returns as 1. Flags not
  // given are left out, and the sqref alone is enough for the item to be written.
  ExpectRoundTrips<TCT_IgnoredErrors>(
      u"ignoredErrors",
      {{"only a range: no flags", "<ignoredErrors><ignoredError sqref=\"A1:A9\"/></ignoredErrors>",
        "<ignoredErrors><ignoredError sqref=\"A1:A9\" /></ignoredErrors>"},
       {"a flag read as true is written as 1",
        "<ignoredErrors><ignoredError sqref=\"B1\" evalError=\"true\" numberStoredAsText=\"1\"/></ignoredErrors>",
        "<ignoredErrors><ignoredError sqref=\"B1\" evalError=\"1\" numberStoredAsText=\"1\" /></ignoredErrors>"}});
}

}  // namespace
}  // namespace ooxml::sml
