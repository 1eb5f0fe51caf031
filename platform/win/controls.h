// Standard controls, scroll bars, menus and dialogs of the window system: their window classes, the
// message and notification codes (the platform's published numbers, because the skin engine and the
// component layer compare and send them as numbers) and the structures those messages carry.
//
// Text is UTF-8 everywhere, so the "A" and "W" forms of a message share one behaviour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/display.h"
#include "platform/win/win.h"

namespace platform::win {

using ULONG_PTR = std::uintptr_t;
using gdi::HGDIOBJ;
using gdi::HBITMAP;

// Registers every standard control class and installs the menu-bar and scroll-bar painting and
// tracking into the non-client area unless other frame hooks are in place (a skin's). Idempotent;
// message boxes, input boxes and TrackPopupMenu call it themselves.
void InitControls();

// ---- notifications and owner draw ----
struct NMHDR {
  // NMHDR is the first member of the larger notification structures below, so a receiver can take
  // an NMHDR pointer, read `code`, and only then cast to the matching type. Keep it first in any
  // new one.
  HWND hwndFrom = nullptr;
  ULONG_PTR idFrom = 0;
  UINT code = 0;
};
// These codes are small negative numbers wrapped into an unsigned type: -2 becomes 0xFFFFFFFE.
// Compare them with NMHDR::code as UINT; a test such as `code < 0` never succeeds.
inline constexpr UINT NM_CLICK = static_cast<UINT>(-2), NM_DBLCLK = static_cast<UINT>(-3),
                      NM_RETURN = static_cast<UINT>(-4), NM_RCLICK = static_cast<UINT>(-5),
                      NM_SETFOCUS = static_cast<UINT>(-7), NM_KILLFOCUS = static_cast<UINT>(-8),
                      NM_CUSTOMDRAW = static_cast<UINT>(-12), NM_RELEASEDCAPTURE = static_cast<UINT>(-16);

// The same structure serves the stages before and after painting, for the whole control and for
// single items. Read dwDrawStage first: dwItemSpec and uItemState describe an item only in the
// stages that carry CDDS_ITEM.
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage = 0;
  HDC hdc = nullptr;
  RECT rc{};
  ULONG_PTR dwItemSpec = 0;
  UINT uItemState = 0;
  LPARAM lItemlParam = 0;
};
// Item stages are the plain stages plus the CDDS_ITEM bit, so CDDS_ITEMPREPAINT is 0x10001.
// Compare the whole value: testing only the CDDS_PREPAINT bit would also match the item stage.
inline constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000,
                       CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT, CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
// Answers to a custom-draw notification, combined as bits. By the platform's protocol, item stages
// follow only if the answer to CDDS_PREPAINT contained CDRF_NOTIFYITEMDRAW, so an owner that
// colours items must ask for them first.
inline constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4, CDRF_NOTIFYPOSTPAINT = 0x10,
                         CDRF_NOTIFYITEMDRAW = 0x20;
// A tool bar's answer for an item: draw no edges (the owner drew the button's frame).
inline constexpr LRESULT TBCDRF_NOEDGES = 0x10000;
// These match the ODS_ bits up to 0x40 and then part ways: 0x80 is CDIS_MARKED here but
// ODS_INACTIVE there, and 0x100 is CDIS_INDETERMINATE against ODS_NOACCEL. Mask or translate
// before passing a state from one drawing path to the other.
inline constexpr UINT CDIS_SELECTED = 0x1, CDIS_GRAYED = 0x2, CDIS_DISABLED = 0x4, CDIS_CHECKED = 0x8,
                      CDIS_FOCUS = 0x10, CDIS_DEFAULT = 0x20, CDIS_HOT = 0x40, CDIS_MARKED = 0x80,
                      CDIS_INDETERMINATE = 0x100;

// Goes into CtlType of the two structures below. One owner can receive requests from several kinds
// of control, and this value tells how to read the other fields.
inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
// These are bits, so an action value may hold more than one; test with `&` rather than with
// equality.
inline constexpr UINT ODA_DRAWENTIRE = 1, ODA_SELECT = 2, ODA_FOCUS = 4;
// Bits for itemState. Several can hold at once: a selected item with the focus is 0x11.
inline constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
                      ODS_DEFAULT = 0x20, ODS_HOTLIGHT = 0x40, ODS_INACTIVE = 0x80, ODS_NOACCEL = 0x100,
                      ODS_NOFOCUSRECT = 0x200, ODS_COMBOBOXEDIT = 0x1000;
// By the platform's convention an itemID of -1, stored here as 0xFFFFFFFF, stands for an empty
// list or combo box where only the focus is to be drawn. Check for it before using itemID as an
// index.
struct DRAWITEMSTRUCT {
  UINT CtlType = 0, CtlID = 0, itemID = 0, itemAction = 0, itemState = 0;
  HWND hwndItem = nullptr;
  HDC hDC = nullptr;
  RECT rcItem{};
  ULONG_PTR itemData = 0;
};
// This request travels both ways: the sender fills in the identifying fields and the owner writes
// itemWidth and itemHeight back. It has no window or device context, so an owner that measures
// text must get its own.
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0, CtlID = 0, itemID = 0, itemWidth = 0, itemHeight = 0;
  ULONG_PTR itemData = 0;
};

// Dialog codes (WM_GETDLGCODE) and dialog-box commands.
inline constexpr LRESULT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_HASSETSEL = 0x8,
                         DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20, DLGC_RADIOBUTTON = 0x40,
                         DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100, DLGC_BUTTON = 0x2000;
// The ids begin at 1, which leaves 0 free for MessageBox to report failure.
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;
// DM_GETDEFID is 0x400, the start of the range in which each window class numbers its private
// messages, so it equals TBM_GETPOS. It has this meaning only when sent to a dialog.
inline constexpr UINT WM_CUT = 0x300, WM_COPY = 0x301, WM_PASTE = 0x302, WM_CLEAR = 0x303, WM_UNDO = 0x304,
                      WM_NEXTDLGCTL = 0x28, DM_GETDEFID = 0x400, DM_SETDEFID = 0x401;

// ---- Button ----
inline constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                       BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                       BS_USERBUTTON = 0x8, BS_AUTORADIOBUTTON = 0x9, BS_PUSHBOX = 0xA, BS_OWNERDRAW = 0xB,
                       BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_TEXT = 0, BS_ICON = 0x40, BS_BITMAP = 0x80,
                       BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300, BS_TOP = 0x400, BS_BOTTOM = 0x800,
                       BS_VCENTER = 0xC00, BS_PUSHLIKE = 0x1000, BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000,
                       BS_FLAT = 0x8000;
// BM_GETCHECK answers the check state alone, whereas BM_GETSTATE also carries the pushed and focus
// bits listed below.
inline constexpr UINT BM_GETCHECK = 0xF0, BM_SETCHECK = 0xF1, BM_GETSTATE = 0xF2, BM_SETSTATE = 0xF3,
                      BM_SETSTYLE = 0xF4, BM_CLICK = 0xF5, BM_GETIMAGE = 0xF6, BM_SETIMAGE = 0xF7;
// The check state fills the low two bits as a number from 0 to 2; pushed and focus are separate
// bits above it. A checked button with the focus gives 0x9, so mask with 0x3 before comparing with
// BST_CHECKED.
inline constexpr LRESULT BST_UNCHECKED = 0x0, BST_CHECKED = 0x1, BST_INDETERMINATE = 0x2, BST_PUSHED = 0x4,
                         BST_FOCUS = 0x8;
// Sent in the high word of WM_COMMAND's wParam, unlike the NM_ codes, which travel in an NMHDR.
// BN_CLICKED is 0, so a handler that looks only at the low word also reacts to the other codes.
inline constexpr UINT BN_CLICKED = 0, BN_PAINT = 1, BN_DBLCLK = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// ---- Static ----
inline constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                       SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC,
                       SS_OWNERDRAW = 0xD, SS_BITMAP = 0xE, SS_ETCHEDFRAME = 0x12, SS_TYPEMASK = 0x1F,
                       SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200, SS_SUNKEN = 0x1000,
                       SS_ENDELLIPSIS = 0x4000;
inline constexpr UINT STM_SETICON = 0x170, STM_GETICON = 0x171, STM_SETIMAGE = 0x172, STM_GETIMAGE = 0x173;
inline constexpr UINT STN_CLICKED = 0, STN_DBLCLK = 1;
// The wParam of the BM_ and STM_ image messages, telling whether the handle in lParam is a bitmap
// or an icon. The handle itself does not show its kind.
inline constexpr UINT IMAGE_BITMAP = 0, IMAGE_ICON = 1;

// ---- Edit ----
inline constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                       ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                       ES_NOHIDESEL = 0x100, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;
// EM_LIMITTEXT and EM_SETLIMITTEXT are two names for 0xC5, so a switch may use only one of them as
// a case label; both would not compile.
inline constexpr UINT EM_GETSEL = 0xB0, EM_SETSEL = 0xB1, EM_GETRECT = 0xB2, EM_SETRECT = 0xB3, EM_LINESCROLL = 0xB6,
                      EM_SCROLLCARET = 0xB7, EM_GETMODIFY = 0xB8, EM_SETMODIFY = 0xB9, EM_GETLINECOUNT = 0xBA,
                      EM_GETFIRSTVISIBLELINE = 0xCE, EM_LINEINDEX = 0xBB, EM_LINELENGTH = 0xC1, EM_REPLACESEL = 0xC2,
                      EM_GETLINE = 0xC4, EM_LIMITTEXT = 0xC5, EM_SETLIMITTEXT = 0xC5, EM_CANUNDO = 0xC6, EM_UNDO = 0xC7,
                      EM_SETPASSWORDCHAR = 0xCC, EM_EMPTYUNDOBUFFER = 0xCD, EM_SETREADONLY = 0xCF,
                      EM_GETPASSWORDCHAR = 0xD2, EM_SETMARGINS = 0xD3, EM_GETMARGINS = 0xD4, EM_GETLIMITTEXT = 0xD5;
// These go in the high word of WM_COMMAND's wParam. EN_CHANGE has the same number as WM_CUT,
// 0x300, but one is a notification code and the other a message, so they never meet in the same
// field.
inline constexpr UINT EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
                      EN_ERRSPACE = 0x500, EN_MAXTEXT = 0x501;

// ---- ListBox ----
inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                       LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                       LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100, LBS_EXTENDEDSEL = 0x800,
                       LBS_DISABLENOSCROLL = 0x1000, LBS_NOSEL = 0x4000, LBS_COMBOBOX = 0x8000, LBS_STANDARD = 0xA00003;
// The list box and the combo box number like operations differently: adding a string is 0x180 here
// and 0x143 for a combo box. Code that handles both must choose the message by window class.
inline constexpr UINT LB_ADDSTRING = 0x180, LB_INSERTSTRING = 0x181, LB_DELETESTRING = 0x182, LB_RESETCONTENT = 0x184,
                      LB_SETSEL = 0x185, LB_SETCURSEL = 0x186, LB_GETSEL = 0x187, LB_GETCURSEL = 0x188,
                      LB_GETTEXT = 0x189, LB_GETTEXTLEN = 0x18A, LB_GETCOUNT = 0x18B, LB_SELECTSTRING = 0x18C,
                      LB_GETTOPINDEX = 0x18E, LB_FINDSTRING = 0x18F, LB_GETSELCOUNT = 0x190, LB_GETSELITEMS = 0x191,
                      LB_SETTOPINDEX = 0x197, LB_GETITEMRECT = 0x198, LB_GETITEMDATA = 0x199, LB_SETITEMDATA = 0x19A,
                      LB_SETCARETINDEX = 0x19E, LB_GETCARETINDEX = 0x19F, LB_SETITEMHEIGHT = 0x1A0,
                      LB_GETITEMHEIGHT = 0x1A1, LB_FINDSTRINGEXACT = 0x1A2, LB_ITEMFROMPOINT = 0x1A9,
                      LB_GETLISTBOXINFO = 0x1B2;
// The combo box tells its drop-down list to start tracking the mouse (wParam: the selected item).
inline constexpr UINT LBCB_STARTTRACK = 0x1AE;
// Failures are negative because 0 is a valid index and a valid count. Test an answer against
// LB_ERR or for being below zero, not for being zero.
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;
// The numbers differ from the CBN_ codes: 4 is LBN_SETFOCUS here but CBN_KILLFOCUS for a combo
// box. Find out which control sent the code before decoding it.
inline constexpr UINT LBN_ERRSPACE = static_cast<UINT>(-2), LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3,
                      LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// ---- ComboBox ----
inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                       CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_SORT = 0x100, CBS_HASSTRINGS = 0x200,
                       CBS_NOINTEGRALHEIGHT = 0x400;
// The indices these messages take and answer count from 0, so an empty selection has to be told by
// CB_ERR.
inline constexpr UINT CB_GETEDITSEL = 0x140, CB_LIMITTEXT = 0x141, CB_SETEDITSEL = 0x142, CB_ADDSTRING = 0x143,
                      CB_DELETESTRING = 0x144, CB_GETCOUNT = 0x146, CB_GETCURSEL = 0x147, CB_GETLBTEXT = 0x148,
                      CB_GETLBTEXTLEN = 0x149, CB_INSERTSTRING = 0x14A, CB_RESETCONTENT = 0x14B, CB_FINDSTRING = 0x14C,
                      CB_SELECTSTRING = 0x14D, CB_SETCURSEL = 0x14E, CB_SHOWDROPDOWN = 0x14F, CB_GETITEMDATA = 0x150,
                      CB_SETITEMDATA = 0x151, CB_GETDROPPEDCONTROLRECT = 0x152, CB_SETITEMHEIGHT = 0x153,
                      CB_GETITEMHEIGHT = 0x154, CB_GETDROPPEDSTATE = 0x157, CB_FINDSTRINGEXACT = 0x158,
                      CB_GETTOPINDEX = 0x15B, CB_SETTOPINDEX = 0x15C, CB_GETDROPPEDWIDTH = 0x15F,
                      CB_SETDROPPEDWIDTH = 0x160, CB_GETCOMBOBOXINFO = 0x164;
// These have the same values as the LB_ answers, so one check for a negative result works for both
// controls.
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;
// CBN_SELENDOK and CBN_SELENDCANCEL tell whether the user accepted or dropped the choice in the
// list; CBN_CLOSEUP alone says only that the list closed.
inline constexpr UINT CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4, CBN_EDITCHANGE = 5,
                      CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;
struct COMBOBOXINFO {
  // The initializer fills in the size. Clearing the structure with memset afterwards would turn it
  // into 0; use `COMBOBOXINFO info;` or `info = {}` instead.
  DWORD cbSize = sizeof(COMBOBOXINFO);
  RECT rcItem{};
  RECT rcButton{};
  DWORD stateButton = 0;  // STATE_SYSTEM_PRESSED while dropped down
  // By the platform's convention hwndItem is the edit part and hwndList the drop-down list, which
  // is a window of its own.
  HWND hwndCombo = nullptr, hwndItem = nullptr, hwndList = nullptr;
};
// FALSE for a window that is not of the "ComboBox" class.
BOOL GetComboBoxInfo(HWND combo, COMBOBOXINFO* info);

// ---- accessibility states (scroll bars, combo boxes) ----
inline constexpr LONG OBJID_WINDOW = 0, OBJID_SYSMENU = -1, OBJID_VSCROLL = -5, OBJID_HSCROLL = -6, OBJID_CLIENT = -4,
                      OBJID_MENU = -3;
// Bits, used in COMBOBOXINFO::stateButton and SCROLLBARINFO::rgstate. A part with no bit set is in
// its normal state.
inline constexpr DWORD STATE_SYSTEM_UNAVAILABLE = 0x1, STATE_SYSTEM_PRESSED = 0x8, STATE_SYSTEM_INVISIBLE = 0x8000,
                       STATE_SYSTEM_OFFSCREEN = 0x10000;

// ---- status bar (msctls_statusbar32) ----
inline constexpr DWORD SBARS_SIZEGRIP = 0x100, CCS_TOP = 0x1, CCS_NOMOVEY = 0x2, CCS_BOTTOM = 0x3, CCS_NORESIZE = 0x4,
                       CCS_NOPARENTALIGN = 0x8, CCS_NODIVIDER = 0x40;
// The unsuffixed names stand for the W numbers, yet a sender may still use the A numbers, so a
// handler needs both. These numbers mean something only for this class: 0x401 is also
// PBM_SETRANGE, TB_ENABLEBUTTON and DM_SETDEFID.
inline constexpr UINT SB_SETTEXTA = 0x401, SB_GETTEXTA = 0x402, SB_GETTEXTLENGTHA = 0x403, SB_SETPARTS = 0x404,
                      SB_GETPARTS = 0x406, SB_GETBORDERS = 0x407, SB_SETMINHEIGHT = 0x408, SB_SIMPLE = 0x409,
                      SB_GETRECT = 0x40A, SB_SETTEXTW = 0x40B, SB_GETTEXTLENGTHW = 0x40C, SB_GETTEXTW = 0x40D,
                      SB_ISSIMPLE = 0x40E, SB_SETTEXT = SB_SETTEXTW, SB_GETTEXT = SB_GETTEXTW,
                      SB_GETTEXTLENGTH = SB_GETTEXTLENGTHW;
// Combined with the part index in the wParam of SB_SETTEXT. The index takes the low byte and these
// bits begin at 0x100, so owner-drawn part 2 is 0x1002; mask with 0xFF to get the index back.
inline constexpr UINT SBT_OWNERDRAW = 0x1000, SBT_NOBORDERS = 0x100, SBT_POPOUT = 0x200;
// The part number that means the single text shown in simple mode. It is the largest value the low
// byte can hold, so 255 cannot be used as an ordinary part index.
inline constexpr UINT SB_SIMPLEID = 0xFF;

// ---- tab control (SysTabControl32) ----
inline constexpr DWORD TCS_BOTTOM = 0x2, TCS_RIGHT = 0x2, TCS_FLATBUTTONS = 0x8, TCS_VERTICAL = 0x80,
                       TCS_BUTTONS = 0x100, TCS_MULTILINE = 0x200, TCS_FIXEDWIDTH = 0x400, TCS_OWNERDRAWFIXED = 0x2000,
                       TCS_FOCUSNEVER = 0x8000;
// TCM_GETITEM and TCM_GETITEMW are the same number, so a switch may list only one of them, next to
// TCM_GETITEMA.
inline constexpr UINT TCM_GETIMAGELIST = 0x1302, TCM_SETIMAGELIST = 0x1303, TCM_GETITEMCOUNT = 0x1304,
                      TCM_GETITEMA = 0x1305, TCM_SETITEMA = 0x1306, TCM_INSERTITEMA = 0x1307, TCM_DELETEITEM = 0x1308,
                      TCM_DELETEALLITEMS = 0x1309, TCM_GETITEMRECT = 0x130A, TCM_GETCURSEL = 0x130B,
                      TCM_SETCURSEL = 0x130C, TCM_HITTEST = 0x130D, TCM_ADJUSTRECT = 0x1328, TCM_SETITEMSIZE = 0x1329,
                      TCM_GETROWCOUNT = 0x132C, TCM_GETCURFOCUS = 0x132F, TCM_SETCURFOCUS = 0x1330,
                      TCM_GETITEMW = 0x133C, TCM_SETITEMW = 0x133D, TCM_INSERTITEMW = 0x133E,
                      TCM_GETITEM = TCM_GETITEMW, TCM_SETITEM = TCM_SETITEMW, TCM_INSERTITEM = TCM_INSERTITEMW;
// TCN_SELCHANGING comes before the change, and by the platform's convention a nonzero answer
// prevents it; TCN_SELCHANGE comes after. Read the new selection only on the latter.
inline constexpr UINT TCN_KEYDOWN = static_cast<UINT>(-550), TCN_SELCHANGE = static_cast<UINT>(-551),
                      TCN_SELCHANGING = static_cast<UINT>(-552);
// The mask bits differ between controls: the user value is 0x8 here and for a header, but 0x4
// (LVIF_PARAM) for a list view. Do not reuse one set for another structure.
inline constexpr UINT TCIF_TEXT = 0x1, TCIF_IMAGE = 0x2, TCIF_PARAM = 0x8, TCIF_STATE = 0x10;
// `mask` says which fields take part, in both directions; a field whose bit is absent is to be
// ignored. pszText is not const because on a get it is the caller's buffer, with cchTextMax its
// size.
struct TCITEM {
  UINT mask = 0;
  DWORD dwState = 0, dwStateMask = 0;
  char* pszText = nullptr;
  int cchTextMax = 0;
  // -1 means no image, because 0 is the first image of a list.
  int iImage = -1;
  LPARAM lParam = 0;
};

// ---- progress bar (msctls_progress32) ----
inline constexpr DWORD PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;
// PBM_SETRANGE packs both ends into lParam as 16-bit halves, so 0 to 100 is 0x00640000.
// PBM_SETRANGE32 passes them in wParam and lParam and is needed for ends that do not fit in 16
// bits.
inline constexpr UINT PBM_SETRANGE = 0x401, PBM_SETPOS = 0x402, PBM_DELTAPOS = 0x403, PBM_SETSTEP = 0x404,
                      PBM_STEPIT = 0x405, PBM_SETRANGE32 = 0x406, PBM_GETRANGE = 0x407, PBM_GETPOS = 0x408,
                      PBM_SETBARCOLOR = 0x409, PBM_SETBKCOLOR = 0x2001;
// Holds both ends as full ints, so a range set through PBM_SETRANGE32 can be read back without
// being cut to 16 bits.
struct PBRANGE {
  int iLow = 0, iHigh = 0;
};

// ---- track bar (msctls_trackbar32) ----
inline constexpr DWORD TBS_HORZ = 0x0, TBS_VERT = 0x2, TBS_NOTICKS = 0x10, TBS_BOTH = 0x8, TBS_NOTHUMB = 0x80;
// The first of these is 0x400 itself, so a track bar's window procedure has to treat 0x400 as a
// query for the position and not as a free private number.
inline constexpr UINT TBM_GETPOS = 0x400, TBM_GETRANGEMIN = 0x401, TBM_GETRANGEMAX = 0x402, TBM_SETPOS = 0x405,
                      TBM_SETRANGE = 0x406, TBM_SETRANGEMIN = 0x407, TBM_SETRANGEMAX = 0x408, TBM_SETPAGESIZE = 0x415,
                      TBM_GETPAGESIZE = 0x416, TBM_SETLINESIZE = 0x417, TBM_GETLINESIZE = 0x418,
                      TBM_GETTHUMBRECT = 0x419, TBM_GETCHANNELRECT = 0x41A;
// Custom-draw item identifiers (dwItemSpec) of a track bar's parts.
inline constexpr ULONG_PTR TBCD_TICS = 1, TBCD_THUMB = 2, TBCD_CHANNEL = 3;
// The values 0 to 8 agree one for one with the scroll bar's SB_ codes, from SB_LINEUP to
// SB_ENDSCROLL. A track bar reports through WM_HSCROLL or WM_VSCROLL too, so one handler can read
// both kinds of sender.
inline constexpr int TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4,
                     TB_THUMBTRACK = 5, TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

// ---- up-down (msctls_updown32) ----
inline constexpr DWORD UDS_WRAP = 0x1, UDS_SETBUDDYINT = 0x2, UDS_ALIGNRIGHT = 0x4, UDS_ALIGNLEFT = 0x8,
                       UDS_AUTOBUDDY = 0x10, UDS_ARROWKEYS = 0x20, UDS_HORZ = 0x40, UDS_NOTHOUSANDS = 0x80;
// The plain range and position messages carry 16-bit values; the forms ending in 32 carry full
// ints. Use the latter for values beyond 32767.
inline constexpr UINT UDM_SETRANGE = 0x465, UDM_GETRANGE = 0x466, UDM_SETPOS = 0x467, UDM_GETPOS = 0x468,
                      UDM_SETBUDDY = 0x469, UDM_GETBUDDY = 0x46A, UDM_SETRANGE32 = 0x46F, UDM_GETRANGE32 = 0x470,
                      UDM_SETPOS32 = 0x471, UDM_GETPOS32 = 0x472;
inline constexpr UINT UDN_DELTAPOS = static_cast<UINT>(-722);
// Sent before the position changes. With iPos 10 and iDelta 1 the control is about to go to 11; by
// the platform's convention the owner may alter iDelta or answer nonzero to refuse the step.
struct NMUPDOWN {
  NMHDR hdr;
  int iPos = 0, iDelta = 0;
};

// ---- header (SysHeader32) ----
inline constexpr UINT HDM_GETITEMCOUNT = 0x1200, HDM_INSERTITEMA = 0x1201, HDM_DELETEITEM = 0x1202,
                      HDM_GETITEMA = 0x1203, HDM_SETITEMA = 0x1204, HDM_HITTEST = 0x1206, HDM_GETITEMRECT = 0x1207,
                      HDM_SETIMAGELIST = 0x1208, HDM_GETIMAGELIST = 0x1209, HDM_INSERTITEMW = 0x120A,
                      HDM_GETITEMW = 0x120B, HDM_SETITEMW = 0x120C, HDM_INSERTITEM = HDM_INSERTITEMW,
                      HDM_GETITEM = HDM_GETITEMW, HDM_SETITEM = HDM_SETITEMW;
// Bits for HDITEM::mask. HDI_FORMAT covers `fmt`, which holds the HDF_ values below.
inline constexpr UINT HDI_WIDTH = 0x1, HDI_TEXT = 0x2, HDI_FORMAT = 0x4, HDI_LPARAM = 0x8, HDI_IMAGE = 0x20;
// The alignment is a number in the low two bits and HDF_LEFT is 0, so it cannot be tested as a
// bit. Use `(fmt & 3) == HDF_LEFT`; the bits from 0x800 up combine freely with it.
inline constexpr int HDF_LEFT = 0, HDF_RIGHT = 1, HDF_CENTER = 2, HDF_IMAGE = 0x800, HDF_STRING = 0x4000,
                     HDF_OWNERDRAW = 0x8000;
inline constexpr UINT HDN_ITEMCLICK = static_cast<UINT>(-322);
// cxy is the item's width in a horizontal header. Set HDI_WIDTH in the mask to pass it, or the
// value does not count.
struct HDITEM {
  UINT mask = 0;
  int cxy = 0;
  char* pszText = nullptr;
  HBITMAP hbm = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iImage = -1;
  int iOrder = 0;
};
struct NMHEADER {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
  // Null by default, so check it before reading the item.
  HDITEM* pitem = nullptr;
};

// ---- list view (SysListView32, report view) ----
inline constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_TYPEMASK = 0x3,
                       LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_NOCOLUMNHEADER = 0x4000;
// A list view shares its 0x1000 range with the date picker and the month calendar: 0x1001 is
// LVM_SETBKCOLOR here, DTM_GETSYSTEMTIME and MCM_GETCURSEL there. More list-view messages stand in
// the last block of this header.
inline constexpr UINT LVM_GETBKCOLOR = 0x1000, LVM_SETBKCOLOR = 0x1001, LVM_GETITEMCOUNT = 0x1004,
                      LVM_GETITEMA = 0x1005, LVM_INSERTITEMA = 0x1007, LVM_DELETEITEM = 0x1008,
                      LVM_DELETEALLITEMS = 0x1009, LVM_GETNEXTITEM = 0x100C, LVM_GETITEMRECT = 0x100E,
                      LVM_HITTEST = 0x1012, LVM_INSERTCOLUMNA = 0x101B, LVM_DELETECOLUMN = 0x101C,
                      LVM_GETCOLUMNWIDTH = 0x101D, LVM_SETCOLUMNWIDTH = 0x101E, LVM_GETHEADER = 0x101F,
                      LVM_GETTOPINDEX = 0x1027, LVM_GETCOUNTPERPAGE = 0x1028, LVM_SETITEMSTATE = 0x102B,
                      LVM_GETITEMSTATE = 0x102C, LVM_GETITEMTEXTA = 0x102D, LVM_SETITEMTEXTA = 0x102E,
                      LVM_GETSELECTEDCOUNT = 0x1032, LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036,
                      LVM_GETEXTENDEDLISTVIEWSTYLE = 0x1037, LVM_INSERTITEMW = 0x104D, LVM_INSERTCOLUMNW = 0x1061,
                      LVM_GETITEMTEXTW = 0x1073, LVM_SETITEMTEXTW = 0x1074, LVM_INSERTITEM = LVM_INSERTITEMW,
                      LVM_INSERTCOLUMN = LVM_INSERTCOLUMNW, LVM_GETITEMTEXT = LVM_GETITEMTEXTW,
                      LVM_SETITEMTEXT = LVM_SETITEMTEXTW;
inline constexpr UINT LVIF_TEXT = 0x1, LVIF_IMAGE = 0x2, LVIF_PARAM = 0x4, LVIF_STATE = 0x8;
// Item states, not to be confused with the LVIF_ mask bits above, which have the same small
// values.
inline constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
// Search conditions for LVM_GETNEXTITEM. The search begins after the index given, so start with -1
// and pass each answer back in; starting with 0 would skip the first item.
inline constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
inline constexpr UINT LVCF_FMT = 0x1, LVCF_WIDTH = 0x2, LVCF_TEXT = 0x4, LVCF_SUBITEM = 0x8;
inline constexpr UINT LVN_ITEMCHANGED = static_cast<UINT>(-101), LVN_COLUMNCLICK = static_cast<UINT>(-108);
// On a state change only the bits in stateMask are touched: the result is `(old & ~stateMask) |
// (state & stateMask)`. With state 0x2 and stateMask 0x3 an item that was focused, 0x1, becomes
// selected and loses the focus. An iSubItem of 0 is the item itself.
struct LVITEM {
  UINT mask = 0;
  int iItem = 0, iSubItem = 0;
  UINT state = 0, stateMask = 0;
  char* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};
// iSubItem ties the column to the texts of the rows and counts only if LVCF_SUBITEM is in the
// mask.
struct LVCOLUMN {
  UINT mask = 0;
  int fmt = 0, cx = 0;
  char* pszText = nullptr;
  int cchTextMax = 0, iSubItem = 0;
};
// Compare both states to see what happened: `uNewState & ~uOldState` gives the bits gained. Going
// from 0x1 to 0x3 leaves 0x2, so the item was just selected. uChanged holds LVIF_ bits; a state
// change sets LVIF_STATE.
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem = -1, iSubItem = 0;
  UINT uNewState = 0, uOldState = 0, uChanged = 0;
  POINT ptAction{};
  LPARAM lParam = 0;
};

// ---- tool bar (ToolbarWindow32) ----
inline constexpr DWORD TBSTYLE_FLAT = 0x800, TBSTYLE_LIST = 0x1000, TBSTYLE_TOOLTIPS = 0x100;
// Enabled is a bit that must be set, not the default: a TBBUTTON left with fsState 0 is a disabled
// button.
inline constexpr BYTE TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8,
                      TBSTATE_INDETERMINATE = 0x10;
// Style bits. BTNS_BUTTON is 0 and so cannot be tested for. BTNS_CHECK with BTNS_GROUP, 0x6, makes
// buttons of which one stays pressed within a group.
inline constexpr BYTE BTNS_BUTTON = 0x0, BTNS_SEP = 0x1, BTNS_CHECK = 0x2, BTNS_GROUP = 0x4, BTNS_DROPDOWN = 0x8,
                      BTNS_AUTOSIZE = 0x10, BTNS_SHOWTEXT = 0x40, BTNS_WHOLEDROPDOWN = 0x80;
// Some of these take a command id and others a zero-based index: TB_ENABLEBUTTON and TB_SETSTATE
// take the id, TB_GETBUTTON and TB_DELETEBUTTON the index. TB_COMMANDTOINDEX converts, which
// matters because separators also take up indices.
inline constexpr UINT TB_ENABLEBUTTON = 0x401, TB_CHECKBUTTON = 0x402, TB_PRESSBUTTON = 0x403, TB_HIDEBUTTON = 0x404,
                      TB_ISBUTTONENABLED = 0x409, TB_ISBUTTONCHECKED = 0x40A, TB_ISBUTTONPRESSED = 0x40B,
                      TB_SETSTATE = 0x411, TB_GETSTATE = 0x412, TB_ADDBUTTONSA = 0x414, TB_INSERTBUTTONA = 0x415,
                      TB_DELETEBUTTON = 0x416, TB_GETBUTTON = 0x417, TB_BUTTONCOUNT = 0x418, TB_COMMANDTOINDEX = 0x419,
                      TB_GETITEMRECT = 0x41D, TB_BUTTONSTRUCTSIZE = 0x41E, TB_SETBUTTONSIZE = 0x41F,
                      TB_AUTOSIZE = 0x421, TB_SETIMAGELIST = 0x430, TB_GETIMAGELIST = 0x431, TB_GETRECT = 0x433,
                      TB_GETBUTTONSIZE = 0x43A, TB_INSERTBUTTONW = 0x443, TB_ADDBUTTONSW = 0x444, TB_GETHOTITEM = 0x447,
                      TB_ADDBUTTONS = TB_ADDBUTTONSW, TB_INSERTBUTTON = TB_INSERTBUTTONW;
inline constexpr UINT TBN_DROPDOWN = static_cast<UINT>(-710);
// The answer to TBN_DROPDOWN that says the owner handled it. It is 0, which is also what a handler
// returns by default.
inline constexpr LRESULT TBDDRET_DEFAULT = 0;
struct TBBUTTON {
  int iBitmap = 0;
  int idCommand = 0;
  BYTE fsState = 0;
  BYTE fsStyle = 0;
  // Fills the gap before dwData: 4 + 4 + 1 + 1 + 6 makes 16, so on a 64-bit build dwData begins on
  // its 8-byte boundary without hidden padding.
  BYTE bReserved[6]{};
  ULONG_PTR dwData = 0;
  std::intptr_t iString = 0;  // a pointer to UTF-8 text
};
struct NMTOOLBAR {
  NMHDR hdr;
  // By the platform's convention this is the button's command id, not its index.
  int iItem = 0;
  TBBUTTON tbButton;
  int cchText = 0;
  char* pszText = nullptr;
  RECT rcButton{};
};

// ---- date-time picker (SysDateTimePick32) and month calendar (SysMonthCal32) ----
struct SYSTEMTIME {
  // The day of the week comes before the day of the month, so in a positional initializer the
  // third value is the weekday (0 for Sunday) and the fourth the day. Months count from 1, which
  // means the zero default is not a date.
  WORD wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};
inline constexpr DWORD DTS_SHORTDATEFORMAT = 0x0, DTS_UPDOWN = 0x1, DTS_SHOWNONE = 0x2, DTS_LONGDATEFORMAT = 0x4,
                       DTS_TIMEFORMAT = 0x9, DTS_RIGHTALIGN = 0x20;
// DTM_SETSYSTEMTIME takes GDT_VALID or GDT_NONE in wParam. GDT_NONE clears the date, which makes
// sense only for a picker with DTS_SHOWNONE.
inline constexpr UINT DTM_GETSYSTEMTIME = 0x1001, DTM_SETSYSTEMTIME = 0x1002, DTM_GETRANGE = 0x1003,
                      DTM_SETRANGE = 0x1004, DTM_SETFORMATA = 0x1005, DTM_SETMCCOLOR = 0x1006, DTM_GETMCCOLOR = 0x1007,
                      DTM_GETMONTHCAL = 0x1008, DTM_SETMCFONT = 0x1009, DTM_GETMCFONT = 0x100A;
// GDT_VALID is 0 and the two other answers are nonzero, so compare by name; treating the answer as
// true or false would turn success into failure.
inline constexpr LRESULT GDT_ERROR = -1, GDT_VALID = 0, GDT_NONE = 1;
// Tell which ends of a two-element SYSTEMTIME array are set: element 0 is the earliest and element
// 1 the latest. Both ends together are 0x3, and an end whose bit is missing is not limited.
inline constexpr DWORD GDTR_MIN = 0x1, GDTR_MAX = 0x2;
inline constexpr UINT DTN_CLOSEUP = static_cast<UINT>(-753), DTN_DROPDOWN = static_cast<UINT>(-754),
                      DTN_DATETIMECHANGE = static_cast<UINT>(-759);
// Look at dwFlags before `st`: with GDT_NONE the picker holds no date and the fields of `st` mean
// nothing.
struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags = 0;  // GDT_VALID or GDT_NONE
  SYSTEMTIME st;
};
inline constexpr UINT MCM_GETCURSEL = 0x1001, MCM_SETCURSEL = 0x1002, MCM_GETMINREQRECT = 0x1009, MCM_GETRANGE = 0x1011,
                      MCM_SETRANGE = 0x1012;
// MCN_SELECT marks a choice the user made, while MCN_SELCHANGE also follows when the selection
// moves for other reasons. A drop-down should close on the former.
inline constexpr UINT MCN_SELCHANGE = static_cast<UINT>(-749), MCN_SELECT = static_cast<UINT>(-746);
struct NMSELCHANGE {
  NMHDR nmhdr;
  SYSTEMTIME stSelStart, stSelEnd;
};

// ---- message box and input box ("#32770" dialogs) ----
inline constexpr UINT MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
                      MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF, MB_ICONHAND = 0x10, MB_ICONERROR = 0x10,
                      MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
                      MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0, MB_DEFBUTTON1 = 0x0, MB_DEFBUTTON2 = 0x100,
                      MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00, MB_APPLMODAL = 0x0, MB_SYSTEMMODAL = 0x1000,
                      MB_TASKMODAL = 0x2000, MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000;
// A C string, so compare a window's class name with it by content, for example through
// std::string_view; `==` on two char pointers compares addresses.
inline constexpr const char* kDialogClass = "#32770";
// Id of the message text and of the input box's edit in their dialogs.
inline constexpr int kMessageTextId = 0xFFFF, kInputEditId = 100, kInputPromptId = 101;
// Runs a modal "#32770" dialog with the text, an icon mark and the buttons of `type`; the owner is
// disabled meanwhile. Answers the id of the pressed button (IDCANCEL for Esc or the close box where
// the box has a Cancel button, the only button's id otherwise), 0 on failure.
int MessageBox(HWND owner, std::string_view text, std::string_view caption, UINT type);
// Runs a modal input box: a prompt, an edit holding `value`, OK and Cancel. On OK `value` takes the
// edit's text and the answer is true.
bool InputBox(HWND owner, std::string_view caption, std::string_view prompt, std::string& value);
// Ends a modal dialog of this layer with `result`.
BOOL EndDialog(HWND dialog, std::intptr_t result);

}  // namespace platform::win

namespace platform::win {
// The display's clipboard text (the edits' copy, cut and paste use it), or its primary selection
// (an edit's text selected by the user goes there, and a middle click in an edit pastes it).
void SetClipboardText(std::string_view text, Selection which = Selection::kClipboard);
// The text comes back as the caller's own string, so there is no handle to lock or free.
std::string GetClipboardText(Selection which = Selection::kClipboard);
}  // namespace platform::win

// ---- scroll bars ----
namespace platform::win {
// A bar selector, not a set of bits. SB_HORZ and SB_VERT are the bars in the window's frame, while
// SB_CTL means that the window is itself a scroll-bar control. SB_BOTH suits only calls that act
// on two bars at once, such as ShowScrollBar.
inline constexpr int SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3;
// The horizontal and vertical names share their numbers, so the code alone does not tell the
// direction; that comes from the message, WM_HSCROLL or WM_VSCROLL.
inline constexpr int SB_LINEUP = 0, SB_LINELEFT = 0, SB_LINEDOWN = 1, SB_LINERIGHT = 1, SB_PAGEUP = 2, SB_PAGELEFT = 2,
                     SB_PAGEDOWN = 3, SB_PAGERIGHT = 3, SB_THUMBPOSITION = 4, SB_THUMBTRACK = 5, SB_TOP = 6,
                     SB_LEFT = 6, SB_BOTTOM = 7, SB_RIGHT = 7, SB_ENDSCROLL = 8;
// SIF_ALL is 0x17 and leaves out SIF_DISABLENOSCROLL, 0x8, which is a wish and not a field: it
// asks for a bar that is not needed to be greyed instead of hidden. Add it separately.
inline constexpr UINT SIF_RANGE = 0x1, SIF_PAGE = 0x2, SIF_POS = 0x4, SIF_DISABLENOSCROLL = 0x8, SIF_TRACKPOS = 0x10,
                      SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;
inline constexpr DWORD SBS_HORZ = 0x0, SBS_VERT = 0x1, SBS_SIZEBOX = 0x8, SBS_SIZEGRIP = 0x10;
// The messages for a scroll-bar control, with the same purposes as the functions below, which also
// reach the bars in a window's frame.
inline constexpr UINT SBM_SETPOS = 0xE0, SBM_GETPOS = 0xE1, SBM_SETRANGE = 0xE2, SBM_GETRANGE = 0xE3,
                      SBM_ENABLE_ARROWS = 0xE4, SBM_SETRANGEREDRAW = 0xE6, SBM_SETSCROLLINFO = 0xE9,
                      SBM_GETSCROLLINFO = 0xEA, SBM_GETSCROLLBARINFO = 0xEB;
// The bits say what to disable, so 0 enables both arrows. ESB_DISABLE_LTUP is the left or up arrow
// and ESB_DISABLE_RTDN the right or down one.
inline constexpr UINT ESB_ENABLE_BOTH = 0x0, ESB_DISABLE_LTUP = 0x1, ESB_DISABLE_RTDN = 0x2, ESB_DISABLE_BOTH = 0x3;
struct SCROLLINFO {
  UINT cbSize = sizeof(SCROLLINFO);
  UINT fMask = 0;
  int nMin = 0, nMax = 0;
  UINT nPage = 0;
  // nTrackPos is the thumb's place during a drag. It is a full int, whereas the position in a
  // scroll message has only 16 bits, so long documents should read it from here.
  int nPos = 0, nTrackPos = 0;
};
// rgstate: [0] the bar, [1] top arrow, [2] page-up area, [3] thumb, [4] page-down area, [5] bottom arrow.
struct SCROLLBARINFO {
  DWORD cbSize = sizeof(SCROLLBARINFO);
  RECT rcScrollBar{};  // screen coordinates
  int dxyLineButton = 0, xyThumbTop = 0, xyThumbBottom = 0, reserved = 0;
  // Each element holds STATE_SYSTEM_ bits; 0 means a normal part.
  DWORD rgstate[6]{};
};
int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw);  // answers the position
// fMask is input here: set it to the fields wanted before the call, since its default of 0 asks
// for none.
BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);  // answers the previous position
int GetScrollPos(HWND hwnd, int bar);
// `max` is included in the range, as in SCROLLINFO.
BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// `arrows` is one of the ESB_ values, which name the arrows to disable.
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);
// `object`: OBJID_VSCROLL, OBJID_HSCROLL or OBJID_CLIENT (a "ScrollBar" control).
BOOL GetScrollBarInfo(HWND hwnd, LONG object, SCROLLBARINFO* info);
}  // namespace platform::win

namespace platform::win {
// The caller sets `pt`; `flags` comes back together with the tab's index as the message's answer.
struct TCHITTESTINFO {
  POINT pt{};
  UINT flags = 0;  // TCHT_*
};
// TCHT_ONITEM is 0x6, two bits of which a hit may set only one. Test `flags & TCHT_ONITEM`;
// comparing for equality would miss a hit on the icon alone.
inline constexpr UINT TCHT_NOWHERE = 0x1, TCHT_ONITEMICON = 0x2, TCHT_ONITEMLABEL = 0x4,
                      TCHT_ONITEM = TCHT_ONITEMICON | TCHT_ONITEMLABEL;
}  // namespace platform::win

// ---- menus ----
namespace platform::win {
// Several values are used twice, and the call decides which is meant: 0x80 is MF_CHANGE and
// MF_HILITE, 0x100 is MF_APPEND and MF_OWNERDRAW, 0x1000 is MF_REMOVE and MF_DEFAULT. MF_BYCOMMAND
// is 0, so an item is looked up by id unless MF_BYPOSITION is given.
inline constexpr UINT MF_INSERT = 0x0, MF_CHANGE = 0x80, MF_APPEND = 0x100, MF_DELETE = 0x200, MF_REMOVE = 0x1000,
                      MF_BYCOMMAND = 0x0, MF_BYPOSITION = 0x400, MF_SEPARATOR = 0x800, MF_ENABLED = 0x0,
                      MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_UNCHECKED = 0x0, MF_CHECKED = 0x8, MF_STRING = 0x0,
                      MF_BITMAP = 0x4, MF_OWNERDRAW = 0x100, MF_POPUP = 0x10, MF_MENUBARBREAK = 0x20,
                      MF_MENUBREAK = 0x40, MF_UNHILITE = 0x0, MF_HILITE = 0x80, MF_DEFAULT = 0x1000,
                      MF_SYSMENU = 0x2000, MF_MOUSESELECT = 0x8000;
inline constexpr UINT MFT_STRING = MF_STRING, MFT_BITMAP = MF_BITMAP, MFT_MENUBARBREAK = MF_MENUBARBREAK,
                      MFT_MENUBREAK = MF_MENUBREAK, MFT_OWNERDRAW = MF_OWNERDRAW, MFT_RADIOCHECK = 0x200,
                      MFT_SEPARATOR = MF_SEPARATOR, MFT_RIGHTORDER = 0x2000, MFT_RIGHTJUSTIFY = 0x4000;
// MFS_GRAYED is 0x3, the sum of MF_GRAYED and MF_DISABLED. An item set with MF_GRAYED alone has
// only 0x1, so test with `&` rather than for equality with MFS_GRAYED.
inline constexpr UINT MFS_GRAYED = 0x3, MFS_DISABLED = MFS_GRAYED, MFS_CHECKED = MF_CHECKED, MFS_HILITE = MF_HILITE,
                      MFS_ENABLED = MF_ENABLED, MFS_UNCHECKED = MF_UNCHECKED, MFS_UNHILITE = MF_UNHILITE,
                      MFS_DEFAULT = MF_DEFAULT;
// Bits for MENUITEMINFO::fMask. MIIM_TYPE is the older form that covers type and content together;
// MIIM_FTYPE, MIIM_STRING and MIIM_BITMAP split it up and are not meant to be mixed with it.
inline constexpr UINT MIIM_STATE = 0x1, MIIM_ID = 0x2, MIIM_SUBMENU = 0x4, MIIM_CHECKMARKS = 0x8, MIIM_TYPE = 0x10,
                      MIIM_DATA = 0x20, MIIM_STRING = 0x40, MIIM_BITMAP = 0x80, MIIM_FTYPE = 0x100;
// The alignment says which point of the menu lies at the given position. The left and top values
// are 0 and therefore apply by default; TPM_RIGHTALIGN with TPM_BOTTOMALIGN, 0x28, puts the menu's
// lower right corner there.
inline constexpr UINT TPM_LEFTBUTTON = 0x0, TPM_RIGHTBUTTON = 0x2, TPM_LEFTALIGN = 0x0, TPM_CENTERALIGN = 0x4,
                      TPM_RIGHTALIGN = 0x8, TPM_TOPALIGN = 0x0, TPM_VCENTERALIGN = 0x10, TPM_BOTTOMALIGN = 0x20,
                      TPM_NONOTIFY = 0x80, TPM_RETURNCMD = 0x100;
inline constexpr const char* kMenuClass = "#32768";
// Only the fields named in fMask count. When reading text, dwTypeData is the caller's buffer and
// cch its size; by the platform's convention a null buffer asks for the length alone, which does
// not include the final zero.
struct MENUITEMINFO {
  UINT cbSize = sizeof(MENUITEMINFO);
  UINT fMask = 0, fType = 0, fState = 0, wID = 0;
  HMENU hSubMenu = nullptr;
  HBITMAP hbmpChecked = nullptr, hbmpUnchecked = nullptr;
  ULONG_PTR dwItemData = 0;
  char* dwTypeData = nullptr;  // UTF-8 text
  UINT cch = 0;
  HBITMAP hbmpItem = nullptr;
};
// An empty menu bar / an empty popup menu, the caller's to free with DestroyMenu (which frees its
// submenus; a window does not free its menu bar when it is destroyed).
HMENU CreateMenu();
HMENU CreatePopupMenu();
// Do not free a submenu separately while it is attached, since its parent frees it too.
BOOL DestroyMenu(HMENU menu);  // with its submenus
BOOL IsMenu(HMENU menu);
// With MF_POPUP in `flags`, id_or_popup is a submenu's HMENU cast to an integer; otherwise it is
// the command id. An attached submenu is freed together with this menu.
BOOL AppendMenu(HMENU menu, UINT flags, std::uintptr_t id_or_popup, const char* text);
// The new item goes before the one `position` names, which is an id or, with MF_BYPOSITION, a
// zero-based index.
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t id_or_popup, const char* text);
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, std::uintptr_t id_or_popup, const char* text);
// After this call nothing frees the submenu for the caller. Fetch its handle with GetSubMenu
// beforehand, or it cannot be destroyed later.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps a submenu alive
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a submenu
int GetMenuItemCount(HMENU menu);
// The answer is unsigned, so -1 reads as 0xFFFFFFFF; compare with `static_cast<UINT>(-1)`.
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a submenu or a bad position
HMENU GetSubMenu(HMENU menu, int position);
UINT GetMenuState(HMENU menu, UINT id, UINT flags);
int GetMenuString(HMENU menu, UINT id, char* buffer, int size, UINT flags);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, MENUITEMINFO* info);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL by_position, const MENUITEMINFO* info);
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);   // answers the previous state, -1 if none
// Not a success flag, in spite of its type: 0 means the item was enabled before, and the -1 for a
// missing item counts as true.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);  // answers the previous state, -1 if none
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT by_position);
HMENU GetMenu(HWND hwnd);
// As a window does not free its menu bar, a menu replaced here remains the caller's to destroy.
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu; `revert` restores the default one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT position, RECT* out);
// Runs the popup menu as a modal loop; with TPM_RETURNCMD answers the chosen id (0 for none),
// otherwise posts WM_COMMAND to `owner` and answers whether an item was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* unused);
// TrackPopupMenu does not return while its menu is open, so this has to be called from a handler
// that runs inside its loop.
BOOL EndMenu();
}  // namespace platform::win

namespace platform::win {
// A COLORREF keeps its colour in the low three bytes, so the 0xFF in the top byte sets this value
// apart from real colours, black included.
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;
// The caller fills in `pt`, and the control writes `flags` and iItem. An iItem of -1 means that no
// item was hit.
struct HDHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  int iItem = -1;
};
// iSubItem is the column hit, as LVM_SUBITEMHITTEST reports it; 0 is the item's own column.
struct LVHITTESTINFO {
  POINT pt{};
  UINT flags = 0;
  int iItem = -1;
  int iSubItem = 0;
};
// LVHT_ONITEM is 0xE and covers three bits, LVHT_ONITEMLABEL among them. Test it with `&`, and do
// not mix the two sets: 0x2 is HHT_ONHEADER for a header but part of LVHT_ONITEM for a list view.
inline constexpr UINT HHT_NOWHERE = 0x1, HHT_ONHEADER = 0x2, LVHT_NOWHERE = 0x1, LVHT_ONITEMLABEL = 0x4,
                      LVHT_ONITEM = 0xE;
// Chooses which part of an item to measure. By the platform's convention it is passed in the
// `left` field of the RECT that later receives the answer, so set that field before
// LVM_GETITEMRECT.
inline constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2;
// LVM_GETSUBITEMRECT reads two inputs from its RECT before overwriting it: the column in `top` and
// an LVIR_ value in `left`. Set both again before every call that reuses the same RECT.
inline constexpr UINT LVM_GETITEMW = 0x104B, LVM_SETITEMW = 0x104C, LVM_SETITEMA = 0x1006, LVM_GETCOLUMNA = 0x1019,
                      LVM_SETCOLUMNA = 0x101A, LVM_SUBITEMHITTEST = 0x1039, LVM_GETSUBITEMRECT = 0x1038,
                      LVM_ENSUREVISIBLE = 0x1013;
}  // namespace platform::win
