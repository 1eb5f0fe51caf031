// The record ids of the BIFF record stream: the one table of the library, in the order of the ids.
// A record whose id changed between versions has its latest id under its bare name and each older
// id under the name with the version that brought it in (_2 for BIFF2, _3 for BIFF3, _4 for BIFF4,
// _5 for BIFF5; the BOF records name all of theirs). The names are the format's own. The records
// of a chart sub-stream are in chart_records.h.
#pragma once

#include <cstdint>

namespace biff {

// The BIFF2 cell and sheet records from 0x0000 to 0x0008 took later ids by adding 0x0200, except
// FORMULA and INTEGER_2: BLANK_2 0x0001 became BLANK 0x0201, ROW_2 0x0008 became ROW 0x0208. Code
// that matches only the bare names passes over the BIFF2 forms, so a reader of old files has to
// list both.
inline constexpr std::uint16_t BIFFRECID_DIMENSIONS_2 = 0x0000;
inline constexpr std::uint16_t BIFFRECID_BLANK_2 = 0x0001;
inline constexpr std::uint16_t BIFFRECID_INTEGER_2 = 0x0002;
inline constexpr std::uint16_t BIFFRECID_NUMBER_2 = 0x0003;
inline constexpr std::uint16_t BIFFRECID_LABEL_2 = 0x0004;
inline constexpr std::uint16_t BIFFRECID_BOOLERR_2 = 0x0005;
// The bare name has the lowest number here because the latest id went back to the first one, after
// 0x0206 and 0x0406. The highest id of a record is therefore not its newest; NAME, EXTERNNAME and
// FONT run the same way.
inline constexpr std::uint16_t BIFFRECID_FORMULA = 0x0006;
inline constexpr std::uint16_t BIFFRECID_STRING_2 = 0x0007;
inline constexpr std::uint16_t BIFFRECID_ROW_2 = 0x0008;
// The BOF ids differ in their high byte only: 0x0009, 0x0209, 0x0409, 0x0809. Test with
// IsBOFRecordId below when the version is not known yet, as a comparison with one of them misses
// the other three.
inline constexpr std::uint16_t BIFFRECID_BOF_2 = 0x0009;
inline constexpr std::uint16_t BIFFRECID_EOF = 0x000A;
inline constexpr std::uint16_t BIFFRECID_CALCCOUNT = 0x000C;
inline constexpr std::uint16_t BIFFRECID_CALCMODE = 0x000D;
inline constexpr std::uint16_t BIFFRECID_PRECISION = 0x000E;
inline constexpr std::uint16_t BIFFRECID_REFMODE = 0x000F;
inline constexpr std::uint16_t BIFFRECID_DELTA = 0x0010;
inline constexpr std::uint16_t BIFFRECID_ITERATION = 0x0011;
// Stands in the globals table and in the sheet table of record_storage.cpp, so the id does not
// tell whether the workbook or one sheet is meant; the sub-stream around it does.
inline constexpr std::uint16_t BIFFRECID_PROTECT = 0x0012;
inline constexpr std::uint16_t BIFFRECID_PASSWORD = 0x0013;
inline constexpr std::uint16_t BIFFRECID_HEADER = 0x0014;
inline constexpr std::uint16_t BIFFRECID_FOOTER = 0x0015;
inline constexpr std::uint16_t BIFFRECID_EXTERNSHEET = 0x0017;
inline constexpr std::uint16_t BIFFRECID_NAME = 0x0018;
inline constexpr std::uint16_t BIFFRECID_WINDOWPROTECT = 0x0019;
inline constexpr std::uint16_t BIFFRECID_VPAGEBREAKS = 0x001A;
inline constexpr std::uint16_t BIFFRECID_HPAGEBREAKS = 0x001B;
inline constexpr std::uint16_t BIFFRECID_NOTE = 0x001C;
inline constexpr std::uint16_t BIFFRECID_SELECTION = 0x001D;
// The later id is 0x041E, with no 0x02xx form between, so the usual step of 0x0200 does not lead
// from this id to FORMAT.
inline constexpr std::uint16_t BIFFRECID_FORMAT_2 = 0x001E;
inline constexpr std::uint16_t BIFFRECID_ARRAY_2 = 0x0021;
inline constexpr std::uint16_t BIFFRECID_1904 = 0x0022;
inline constexpr std::uint16_t BIFFRECID_EXTERNNAME = 0x0023;
inline constexpr std::uint16_t BIFFRECID_PRINTHEADERS = 0x002A;
inline constexpr std::uint16_t BIFFRECID_PRINTGRIDLINES = 0x002B;
inline constexpr std::uint16_t BIFFRECID_FILEPASS = 0x002F;
inline constexpr std::uint16_t BIFFRECID_FONT = 0x0031;
// Carries on the body of the record before it and means nothing alone: the two must stay next to
// each other when records are moved or copied. chrCONTINUE has the same value.
inline constexpr std::uint16_t BIFFRECID_CONTINUE = 0x003C;
inline constexpr std::uint16_t BIFFRECID_WINDOW1 = 0x003D;
inline constexpr std::uint16_t BIFFRECID_BACKUP = 0x0040;
inline constexpr std::uint16_t BIFFRECID_PANE = 0x0041;
inline constexpr std::uint16_t BIFFRECID_CODEPAGE = 0x0042;
// One record under four ids: 0x0043, 0x0243, 0x0443 and then 0x00E0, which breaks the pattern. The
// body differs between versions, so the id has to choose the layout before any field is read.
inline constexpr std::uint16_t BIFFRECID_XF_2 = 0x0043;
inline constexpr std::uint16_t BIFFRECID_IXFE = 0x0044;
inline constexpr std::uint16_t BIFFRECID_DEFCOLWIDTH = 0x0055;
inline constexpr std::uint16_t BIFFRECID_XCT = 0x0059;
inline constexpr std::uint16_t BIFFRECID_CRN = 0x005A;
inline constexpr std::uint16_t BIFFRECID_FILESHARING = 0x005B;
inline constexpr std::uint16_t BIFFRECID_WRITEACCESS = 0x005C;
inline constexpr std::uint16_t BIFFRECID_OBJ = 0x005D;
inline constexpr std::uint16_t BIFFRECID_SAVERECALC = 0x005F;
inline constexpr std::uint16_t BIFFRECID_OBJPROTECT = 0x0063;
inline constexpr std::uint16_t BIFFRECID_COLINFO = 0x007D;
inline constexpr std::uint16_t BIFFRECID_RK_2 = 0x007E;  // the id some BIFF2-era writers give RK
inline constexpr std::uint16_t BIFFRECID_IMDATA = 0x007F;
inline constexpr std::uint16_t BIFFRECID_GUTS = 0x0080;
inline constexpr std::uint16_t BIFFRECID_WSBOOL = 0x0081;
inline constexpr std::uint16_t BIFFRECID_GRIDSET = 0x0082;
inline constexpr std::uint16_t BIFFRECID_HCENTER = 0x0083;
inline constexpr std::uint16_t BIFFRECID_VCENTER = 0x0084;
inline constexpr std::uint16_t BIFFRECID_BOUNDSHEET = 0x0085;
inline constexpr std::uint16_t BIFFRECID_COUNTRY = 0x008C;
inline constexpr std::uint16_t BIFFRECID_HIDEOBJ = 0x008D;
inline constexpr std::uint16_t BIFFRECID_PALETTE = 0x0092;
inline constexpr std::uint16_t BIFFRECID_STANDARDWIDTH = 0x0099;
inline constexpr std::uint16_t BIFFRECID_FILTERMODE = 0x009B;
inline constexpr std::uint16_t BIFFRECID_FNGROUPCOUNT = 0x009C;
inline constexpr std::uint16_t BIFFRECID_AUTOFILTERINFO = 0x009D;
inline constexpr std::uint16_t BIFFRECID_AUTOFILTER = 0x009E;
inline constexpr std::uint16_t BIFFRECID_SETUP = 0x00A1;
inline constexpr std::uint16_t BIFFRECID_SXVIEW = 0x00B0;
// The bare id is numerically below SHRFMLA_5 at 0x04BC, so the two lie far apart in this table,
// though they name one record.
inline constexpr std::uint16_t BIFFRECID_SHRFMLA = 0x00BC;
inline constexpr std::uint16_t BIFFRECID_MULRK = 0x00BD;
inline constexpr std::uint16_t BIFFRECID_MULBLANK = 0x00BE;
inline constexpr std::uint16_t BIFFRECID_MMS = 0x00C1;
inline constexpr std::uint16_t BIFFRECID_OBPROJ = 0x00D3;
inline constexpr std::uint16_t BIFFRECID_RSTRING = 0x00D6;
inline constexpr std::uint16_t BIFFRECID_DBCELL = 0x00D7;
inline constexpr std::uint16_t BIFFRECID_BOOKBOOL = 0x00DA;
inline constexpr std::uint16_t BIFFRECID_SCENPROTECT = 0x00DD;
inline constexpr std::uint16_t BIFFRECID_XF = 0x00E0;
inline constexpr std::uint16_t BIFFRECID_INTERFACEHDR = 0x00E1;
inline constexpr std::uint16_t BIFFRECID_INTERFACEEND = 0x00E2;
inline constexpr std::uint16_t BIFFRECID_MERGECELLS = 0x00E5;
inline constexpr std::uint16_t BIFFRECID_MSODRAWINGGROUP = 0x00EB;
// chrMSODRAWING in chart_records.h has the same value; a change to one needs the same change to
// the other.
inline constexpr std::uint16_t BIFFRECID_MSODRAWING = 0x00EC;
inline constexpr std::uint16_t BIFFRECID_MSODRAWINGSELECTION = 0x00ED;
inline constexpr std::uint16_t BIFFRECID_SST = 0x00FC;
inline constexpr std::uint16_t BIFFRECID_LABELSST = 0x00FD;
inline constexpr std::uint16_t BIFFRECID_EXTSST = 0x00FF;
inline constexpr std::uint16_t BIFFRECID_RRDHEAD = 0x0138;
inline constexpr std::uint16_t BIFFRECID_TABID = 0x013D;
inline constexpr std::uint16_t BIFFRECID_DSF = 0x0161;
inline constexpr std::uint16_t BIFFRECID_USREXCL = 0x0194;
inline constexpr std::uint16_t BIFFRECID_FILELOCK = 0x0195;
inline constexpr std::uint16_t BIFFRECID_RRDINFO = 0x0196;
inline constexpr std::uint16_t BIFFRECID_USERBVIEW = 0x01A9;
inline constexpr std::uint16_t BIFFRECID_USERSVIEWBEGIN = 0x01AA;
inline constexpr std::uint16_t BIFFRECID_USERSVIEWEND = 0x01AB;
inline constexpr std::uint16_t BIFFRECID_SUPBOOK = 0x01AE;
inline constexpr std::uint16_t BIFFRECID_PROT4REV = 0x01AF;
inline constexpr std::uint16_t BIFFRECID_CONDFMT = 0x01B0;
inline constexpr std::uint16_t BIFFRECID_CF = 0x01B1;
inline constexpr std::uint16_t BIFFRECID_DVAL = 0x01B2;
inline constexpr std::uint16_t BIFFRECID_TXO = 0x01B6;
inline constexpr std::uint16_t BIFFRECID_REFRESHALL = 0x01B7;
inline constexpr std::uint16_t BIFFRECID_HLINK = 0x01B8;
inline constexpr std::uint16_t BIFFRECID_DV = 0x01BE;
// The body of this record starts with the id again: SetDefaults of the globals storage writes this
// constant into its first two bytes.
inline constexpr std::uint16_t BIFFRECID_RECALCID = 0x01C1;
// The sheet storage has a default under this id only; its SetRecord ignores a record that still
// has DIMENSIONS_2, 0x0000.
inline constexpr std::uint16_t BIFFRECID_DIMENSIONS = 0x0200;
inline constexpr std::uint16_t BIFFRECID_BLANK = 0x0201;
inline constexpr std::uint16_t BIFFRECID_NUMBER = 0x0203;
inline constexpr std::uint16_t BIFFRECID_LABEL = 0x0204;
inline constexpr std::uint16_t BIFFRECID_BOOLERR = 0x0205;
inline constexpr std::uint16_t BIFFRECID_FORMULA_3 = 0x0206;
inline constexpr std::uint16_t BIFFRECID_STRING = 0x0207;
inline constexpr std::uint16_t BIFFRECID_ROW = 0x0208;
inline constexpr std::uint16_t BIFFRECID_BOF_3 = 0x0209;
inline constexpr std::uint16_t BIFFRECID_INDEX = 0x020B;
inline constexpr std::uint16_t BIFFRECID_NAME_3 = 0x0218;
inline constexpr std::uint16_t BIFFRECID_ARRAY = 0x0221;
inline constexpr std::uint16_t BIFFRECID_EXTERNNAME_3 = 0x0223;
inline constexpr std::uint16_t BIFFRECID_DEFAULTROWHEIGHT = 0x0225;
inline constexpr std::uint16_t BIFFRECID_FONT_3 = 0x0231;
inline constexpr std::uint16_t BIFFRECID_TABLE = 0x0236;
inline constexpr std::uint16_t BIFFRECID_WINDOW2 = 0x023E;
inline constexpr std::uint16_t BIFFRECID_XF_3 = 0x0243;
inline constexpr std::uint16_t BIFFRECID_RK = 0x027E;
inline constexpr std::uint16_t BIFFRECID_STYLE = 0x0293;
inline constexpr std::uint16_t BIFFRECID_FORMULA_4 = 0x0406;
inline constexpr std::uint16_t BIFFRECID_BOF_4 = 0x0409;
inline constexpr std::uint16_t BIFFRECID_FORMAT = 0x041E;
inline constexpr std::uint16_t BIFFRECID_XF_4 = 0x0443;
inline constexpr std::uint16_t BIFFRECID_SHRFMLA_5 = 0x04BC;
inline constexpr std::uint16_t BIFFRECID_HLINKTOOLTIP = 0x0800;
// BIFF5 files use this id too, so it does not prove BIFF8: the version word at the start of the
// body does, 0x0600 for BIFF8. The sheet storage files every BOF under this id, whichever one it
// came with.
inline constexpr std::uint16_t BIFFRECID_BOF_8 = 0x0809;
inline constexpr std::uint16_t BIFFRECID_CONTINUE_FRT = 0x0866;  // drawing data continued in future-record form
inline constexpr std::uint16_t BIFFRECID_FEATHDR = 0x0867;
// The same number as chrGELFRAME in chart_records.h, so only the place in the stream tells whether
// such a record continues drawing data or is a record of its own.
inline constexpr std::uint16_t BIFFRECID_CONTINUE_CHART = 0x1066;  // drawing data continued in a chart

// Placeholders inside record storages: where the writer generates records from the model.
inline constexpr std::uint16_t INTERNAL_PLACEHOLDER_GLOBALS_FIRST = 0x8001;
// Both ends belong to the range, which gives five ids, 0x8001 to 0x8005. SetPlaceholder ignores an
// id outside it, so a sixth placeholder needs this bound raised as well as a place in the default
// table.
inline constexpr std::uint16_t INTERNAL_PLACEHOLDER_GLOBALS_LAST = 0x8005;
inline constexpr std::uint16_t INTERNAL_PLACEHOLDER_SHEET_FIRST = 0x8101;
// Six ids, 0x8101 to 0x8106, under the same rule. The sheet range must stay apart from the globals
// range, because each storage tests only its own.
inline constexpr std::uint16_t INTERNAL_PLACEHOLDER_SHEET_LAST = 0x8106;

// Largest record body: BIFF8, and BIFF5 and earlier.
inline constexpr int MAXRECSZ_97 = 8224;
// The limit counts the body without the four header bytes. A body of 3000 bytes fits one BIFF8
// record, but in BIFF5 it needs 2080 bytes in the record and 920 in a CONTINUE.
inline constexpr int MAXRECSZ_40 = 2080;

// True only for the ids of the BOF records of BIFF2 to BIFF8 (not every id whose low byte is 09).
constexpr bool IsBOFRecordId(std::uint16_t id) {
  // The four ids are compared whole because a test of the low byte would also accept
  // chrMARKERFORMAT, 0x1009, and take a chart record for the start of a sub-stream.
  return id == BIFFRECID_BOF_2 || id == BIFFRECID_BOF_3 || id == BIFFRECID_BOF_4 || id == BIFFRECID_BOF_8;
}

}  // namespace biff
