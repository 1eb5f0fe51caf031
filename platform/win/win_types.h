// Value types, handles and numeric codes of the window system. The numbers are the platform's
// published ones, because the skin engine, the component layer and the console compare and send
// them as numbers.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi.h"

namespace platform::win {

using gdi::BOOL;
using gdi::BYTE;
using gdi::COLORREF;
using gdi::DWORD;
using gdi::FALSE;
using gdi::LONG;
using gdi::POINT;
using gdi::RECT;
using gdi::SIZE;
using gdi::TRUE;
using gdi::UINT;
using gdi::WORD;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ATOM = WORD;

// The handle structs are declared and never defined here, so a handle can be copied and compared
// but not dereferenced through this header. Because each handle points to its own struct type,
// passing an HMENU where an HWND is expected fails to compile; HCURSOR is a plain void pointer and
// gets no such check.
struct HWND__;
struct HMENU__;
struct HHOOK__;
struct HINSTANCE__;
using HWND = HWND__*;
using HMENU = HMENU__*;
using HHOOK = HHOOK__*;
using HINSTANCE = HINSTANCE__*;
using HCURSOR = void*;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, std::uintptr_t, DWORD);

// Takes an unsigned pointer-sized value, so a WPARAM goes in directly and a negative LPARAM
// converts modulo its width with its low bits kept: LOWORD(-1) is 0xFFFF.
constexpr WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
// The mask after the shift drops bits above 31 when the argument is 64 bits wide;
// HIWORD(0x12345678) is 0x1234.
constexpr WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The high word is widened to DWORD before the shift, because a WORD would otherwise be promoted
// to a signed int and a value such as 0x8000 would be shifted into its sign bit. MAKELONG(0x5678,
// 0x1234) gives 0x12345678.
constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
// Narrowing each int to a WORD keeps its low 16 bits, so small negative coordinates survive the
// trip: (-5, 10) packs to 0x000AFFFB, and GET_X_LPARAM reads -5 back. The range is -32768 to
// 32767; 40000 comes back as -25536.
constexpr LPARAM MAKELPARAM(int lo, int hi) {
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)));
}
// Packs like MAKELPARAM but answers the unsigned type. For a wheel message, MAKEWPARAM(MK_LBUTTON,
// -120) puts 0xFF88 in the high word and the key flag in the low word.
constexpr WPARAM MAKEWPARAM(int lo, int hi) { return MAKELONG(static_cast<WORD>(lo), static_cast<WORD>(hi)); }
// Signed coordinates of a mouse message's lParam.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<std::int16_t>(l & 0xFFFF); }
// The cast to a 16-bit signed type restores the sign that HIWORD would lose. For 0xFFF60003 this
// answers -10, where HIWORD would answer 65526; points left of or above the origin depend on it.
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<std::int16_t>((l >> 16) & 0xFFFF); }
// HIWORD answers an unsigned word, so the cast to short is what makes backward rotation negative:
// a high word of 0xFF88 reads as -120 instead of 65416.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }

// The same value as "no window", so a null insert-after argument to SetWindowPos asks for the top
// of the z-order. Code that treats a null handle as an error must allow for this meaning first.
inline HWND const HWND_TOP = nullptr;
// These markers are inline const variables and not constexpr, because a reinterpret_cast from an
// integer is not allowed in a constant expression. They therefore cannot serve as case labels or
// template arguments.
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
// A marker value and not the address of a window: compare against it before treating an
// insert-after argument as a real handle.
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(-1);
// On the platform this places a window above all non-topmost windows, which takes a topmost window
// out of the topmost group; HWND_BOTTOM also ends topmost status but goes to the other end.
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
// Used in the parent argument, not as an insert-after value: on the platform it asks for a
// message-only window, which is neither shown nor enumerated.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(-3);
// Used as the destination of a message, where the platform takes it to mean the top-level windows.
// It is the positive number 0xFFFF, unlike the negative markers above.
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

// ---- structures ----
struct MSG {
  // Null for a message posted to a thread and not to a window, so a loop that must act on thread
  // messages has to look at them before DispatchMessage.
  HWND hwnd = nullptr;
  UINT message = 0;
  // The meaning of both parameters depends on the message; use the word helpers above to unpack
  // them.
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // A 32-bit millisecond count that wraps after about 49.7 days. Compare two times by unsigned
  // subtraction, which stays right across the wrap, and not with less-than.
  DWORD time = 0;
  // The pointer position in screen coordinates, whereas the lParam of a client-area mouse message
  // holds client coordinates.
  POINT pt{};
  DWORD lPrivate = 0;  // key messages: the character the key produced (for TranslateMessage)
};

// What the lParam of WM_NCCREATE and WM_CREATE points to. The members repeat the arguments of
// CreateWindowEx in the reverse order.
struct CREATESTRUCT {
  // The last argument of CreateWindowEx, handed through untouched so that a window procedure can
  // pick up its object while the window is being created.
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = nullptr;
  HMENU hMenu = nullptr;  // a child's control id
  HWND hwndParent = nullptr;
  // Height comes before width and y before x, so a positional initialiser must follow that order
  // or the axes are swapped.
  int cy = 0, cx = 0, y = 0, x = 0;
  // Signed, unlike the DWORD style constants: a style with WS_POPUP (0x80000000) is negative here,
  // so test it with a bit mask and not by comparing size.
  LONG style = 0;
  // This and the class name are borrowed pointers; the structure does not free them, so copy the
  // text if it is needed after the message.
  const char* lpszName = nullptr;  // UTF-8
  const char* lpszClass = nullptr;
  DWORD dwExStyle = 0;
};

// What WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED point to. A handler of the first may edit the
// members to change the move before it happens; in the second the move is already done.
struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  // Position counts only without SWP_NOMOVE, and size only without SWP_NOSIZE, so check flags
  // before using these. For a child the position is relative to the parent's client area.
  int x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};

// The lParam of WM_NCCALCSIZE points to this when wParam is TRUE; when it is FALSE it points to a
// single RECT.
struct NCCALCSIZE_PARAMS {
  // On entry the first rectangle is the proposed window rectangle, the second the old window
  // rectangle and the third the old client rectangle. The handler writes the new client rectangle
  // over the first, so it must read the window rectangle before changing it.
  RECT rgrc[3]{};
  WINDOWPOS* lppos = nullptr;
};

struct WINDOWPLACEMENT {
  // Preset to the structure's size, which callers of the platform's function must otherwise fill
  // in themselves.
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  // One of the SW_ commands, held unsigned although those constants are int.
  UINT showCmd = 0;
  POINT ptMinPosition{};
  POINT ptMaxPosition{};
  // The rectangle of the restored state, kept while the window is minimised or maximised;
  // GetWindowRect answers the current one instead.
  RECT rcNormalPosition{};
};

// What WM_GETMINMAXINFO points to. The sender fills in defaults and the handler overwrites only
// the limits it cares about. Sizes are stored as points, with x as width and y as height.
struct MINMAXINFO {
  POINT ptReserved{};
  POINT ptMaxSize{};
  POINT ptMaxPosition{};
  // Limits for dragging the border, separate from the maximised size above.
  POINT ptMinTrackSize{};
  POINT ptMaxTrackSize{};
};

// What the lParam of HCBT_CREATEWND points to. A WH_CBT hook may change the insert-after handle,
// and the position and size in the creation data, before the window gets them.
struct CBT_CREATEWND {
  CREATESTRUCT* lpcs = nullptr;
  HWND hwndInsertAfter = nullptr;
};
// What the lParam of HCBT_ACTIVATE points to; the window about to become active comes in wParam.
struct CBTACTIVATESTRUCT {
  BOOL fMouse = FALSE;
  // The window that is active now, thus the one about to lose activation.
  HWND hWndActive = nullptr;
};

// One request to TrackMouseEvent. On the platform a request ends once its notice is delivered, so
// a handler that wants further notices must ask again.
struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  // Used only with TME_HOVER. The initial 0 differs from HOVER_DEFAULT, so a caller wanting the
  // standard delay must set that constant.
  DWORD dwHoverTime = 0;
};

// Filled by BeginPaint and handed back to EndPaint, so keep one instance unchanged through the
// whole paint.
struct PAINTSTRUCT {
  // Spelled as a pointer to the struct because this header does not bring the HDC alias into the
  // namespace; win.h does.
  gdi::HDC__* hdc = nullptr;
  // TRUE after BeginPaint means that the background has not been erased and the painter must do
  // it.
  BOOL fErase = FALSE;
  // The bounding rectangle of the area to paint, in client coordinates; drawing outside it is
  // wasted.
  RECT rcPaint{};
  BOOL fRestore = FALSE;
  BOOL fIncUpdate = FALSE;
};

struct NONCLIENTMETRICS {
  // A literal, where WINDOWPLACEMENT and TRACKMOUSEEVENT use sizeof, so it does not follow the
  // members if they change.
  UINT cbSize = 340;
  int iBorderWidth = 0, iScrollWidth = 0, iScrollHeight = 0, iCaptionWidth = 0, iCaptionHeight = 0;
  gdi::LOGFONT lfCaptionFont;
  int iSmCaptionWidth = 0, iSmCaptionHeight = 0;
  gdi::LOGFONT lfSmCaptionFont;
  int iMenuWidth = 0, iMenuHeight = 0;
  gdi::LOGFONT lfMenuFont, lfStatusFont, lfMessageFont;
};

// What WM_STYLECHANGING and WM_STYLECHANGED point to. wParam tells whether the ordinary or the
// extended style is meant, and a handler of the first message may edit styleNew.
struct STYLESTRUCT {
  DWORD styleOld = 0, styleNew = 0;
};

// ---- window messages ----
// clang-format off
inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
  WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
  WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
  WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
  WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_SETTINGCHANGE = 0x001A,
  WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F, WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021,
  WM_CHILDACTIVATE = 0x0022, WM_GETMINMAXINFO = 0x0024, WM_DRAWITEM = 0x002B, WM_MEASUREITEM = 0x002C,
  WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047, WM_NOTIFY = 0x004E, WM_HELP = 0x0053, WM_CONTEXTMENU = 0x007B,
  WM_STYLECHANGING = 0x007C, WM_STYLECHANGED = 0x007D, WM_GETICON = 0x007F, WM_SETICON = 0x0080,
  WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084,
  WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086, WM_GETDLGCODE = 0x0087,
  WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
  WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCRBUTTONDOWN = 0x00A4, WM_NCRBUTTONUP = 0x00A5,
  WM_NCRBUTTONDBLCLK = 0x00A6, WM_NCMBUTTONDOWN = 0x00A7, WM_NCMBUTTONUP = 0x00A8,
  WM_NCMBUTTONDBLCLK = 0x00A9,
  WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_DEADCHAR = 0x0103,
  WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106, WM_SYSDEADCHAR = 0x0107,
  WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
  WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_INITMENU = 0x0116, WM_INITMENUPOPUP = 0x0117,
  WM_MENUSELECT = 0x011F, WM_MENUCHAR = 0x0120, WM_ENTERIDLE = 0x0121, WM_UNINITMENUPOPUP = 0x0125,
  WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133, WM_CTLCOLORLISTBOX = 0x0134,
  WM_CTLCOLORBTN = 0x0135, WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
  WM_CTLCOLORSTATIC = 0x0138,
  WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205, WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A,
  WM_PARENTNOTIFY = 0x0210, WM_ENTERMENULOOP = 0x0211, WM_EXITMENULOOP = 0x0212, WM_SIZING = 0x0214,
  WM_CAPTURECHANGED = 0x0215, WM_MOVING = 0x0216, WM_DEVICECHANGE = 0x0219,
  WM_MDICREATE = 0x0220, WM_MDIDESTROY = 0x0221, WM_MDIACTIVATE = 0x0222, WM_MDIRESTORE = 0x0223,
  WM_MDINEXT = 0x0224, WM_MDIMAXIMIZE = 0x0225, WM_MDITILE = 0x0226, WM_MDICASCADE = 0x0227,
  WM_MDIICONARRANGE = 0x0228, WM_MDIGETACTIVE = 0x0229, WM_MDISETMENU = 0x0230, WM_MDIREFRESHMENU = 0x0234,
  WM_ENTERSIZEMOVE = 0x0231, WM_EXITSIZEMOVE = 0x0232,
  WM_NCMOUSEHOVER = 0x02A0, WM_MOUSEHOVER = 0x02A1, WM_NCMOUSELEAVE = 0x02A2, WM_MOUSELEAVE = 0x02A3,
  WM_PRINT = 0x0317, WM_PRINTCLIENT = 0x0318,
  WM_USER = 0x0400, WM_APP = 0x8000;
// clang-format on

// ---- window styles ----
inline constexpr DWORD WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                       WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                       WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                       WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                       WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                       WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                       WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                       WS_OVERLAPPEDWINDOW =
                           WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
                       WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU, DS_MODALFRAME = 0x80,
                       WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_NOPARENTNOTIFY = 0x00000004, WS_EX_TOPMOST = 0x00000008,
                       WS_EX_TRANSPARENT = 0x00000020, WS_EX_MDICHILD = 0x00000040, WS_EX_TOOLWINDOW = 0x00000080,
                       WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200, WS_EX_CONTEXTHELP = 0x00000400,
                       WS_EX_RIGHT = 0x00001000, WS_EX_RTLREADING = 0x00002000, WS_EX_LEFTSCROLLBAR = 0x00004000,
                       WS_EX_CONTROLPARENT = 0x00010000, WS_EX_STATICEDGE = 0x00020000, WS_EX_APPWINDOW = 0x00040000,
                       WS_EX_LAYERED = 0x00080000, WS_EX_NOACTIVATE = 0x08000000;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_OWNDC = 0x0020,
                      CS_CLASSDC = 0x0040, CS_PARENTDC = 0x0080, CS_NOCLOSE = 0x0200, CS_SAVEBITS = 0x0800,
                      CS_GLOBALCLASS = 0x4000, CS_DROPSHADOW = 0x00020000;

// Get/SetWindowLongPtr and GetClassLongPtr indexes.
inline constexpr int GWLP_WNDPROC = -4, GWLP_HINSTANCE = -6, GWLP_HWNDPARENT = -8, GWLP_ID = -12, GWL_STYLE = -16,
                     GWL_EXSTYLE = -20, GWLP_USERDATA = -21, GWL_WNDPROC = GWLP_WNDPROC, GWL_HINSTANCE = GWLP_HINSTANCE,
                     GWL_ID = GWLP_ID, GWL_USERDATA = GWLP_USERDATA, GCLP_HBRBACKGROUND = -10, GCLP_HCURSOR = -12,
                     GCLP_HICON = -14, GCLP_WNDPROC = -24, GCL_STYLE = -26, GCLP_HICONSM = -34;

// SetWindowPos flags.
inline constexpr UINT SWP_NOSIZE = 0x0001, SWP_NOMOVE = 0x0002, SWP_NOZORDER = 0x0004, SWP_NOREDRAW = 0x0008,
                      SWP_NOACTIVATE = 0x0010, SWP_FRAMECHANGED = 0x0020, SWP_SHOWWINDOW = 0x0040,
                      SWP_HIDEWINDOW = 0x0080, SWP_NOCOPYBITS = 0x0100, SWP_NOOWNERZORDER = 0x0200,
                      SWP_NOSENDCHANGING = 0x0400, SWP_NOCLIENTSIZE = 0x0800, SWP_NOCLIENTMOVE = 0x1000,
                      SWP_DEFERERASE = 0x2000, SWP_ASYNCWINDOWPOS = 0x4000, SWP_DRAWFRAME = SWP_FRAMECHANGED,
                      SWP_NOREPOSITION = SWP_NOOWNERZORDER;

// ShowWindow commands (also WINDOWPLACEMENT.showCmd).
inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_NORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWMINNOACTIVE = 7,
                     SW_SHOWNA = 8, SW_RESTORE = 9, SW_SHOWDEFAULT = 10, SW_FORCEMINIMIZE = 11;
// WM_SHOWWINDOW lParam.
inline constexpr int SW_PARENTCLOSING = 1, SW_OTHERZOOM = 2, SW_PARENTOPENING = 3, SW_OTHERUNZOOM = 4;
// WM_SIZE wParam.
inline constexpr int SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4;
// WM_ACTIVATE wParam.
inline constexpr int WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// WM_MOUSEACTIVATE answers.
inline constexpr int MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3, MA_NOACTIVATEANDEAT = 4;
// WM_NCCALCSIZE answers.
inline constexpr UINT WVR_ALIGNTOP = 0x10, WVR_ALIGNLEFT = 0x20, WVR_ALIGNBOTTOM = 0x40, WVR_ALIGNRIGHT = 0x80,
                      WVR_HREDRAW = 0x100, WVR_VREDRAW = 0x200, WVR_REDRAW = 0x300, WVR_VALIDRECTS = 0x400;
// WM_SIZING edges.
inline constexpr int WMSZ_LEFT = 1, WMSZ_RIGHT = 2, WMSZ_TOP = 3, WMSZ_TOPLEFT = 4, WMSZ_TOPRIGHT = 5, WMSZ_BOTTOM = 6,
                     WMSZ_BOTTOMLEFT = 7, WMSZ_BOTTOMRIGHT = 8;

// WM_NCHITTEST answers.
inline constexpr int HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3,
                     HTGROWBOX = 4, HTSIZE = 4, HTMENU = 5, HTHSCROLL = 6, HTVSCROLL = 7, HTMINBUTTON = 8, HTREDUCE = 8,
                     HTMAXBUTTON = 9, HTZOOM = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13,
                     HTTOPRIGHT = 14, HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18,
                     HTOBJECT = 19, HTCLOSE = 20, HTHELP = 21;

// WM_SYSCOMMAND codes (the low four bits are the platform's own).
inline constexpr UINT SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020, SC_MAXIMIZE = 0xF030,
                      SC_NEXTWINDOW = 0xF040, SC_PREVWINDOW = 0xF050, SC_CLOSE = 0xF060, SC_VSCROLL = 0xF070,
                      SC_HSCROLL = 0xF080, SC_MOUSEMENU = 0xF090, SC_KEYMENU = 0xF100, SC_RESTORE = 0xF120,
                      SC_TASKLIST = 0xF130, SC_DEFAULT = 0xF160, SC_CONTEXTHELP = 0xF180;

// GetWindow relations.
inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3, GW_OWNER = 4, GW_CHILD = 5,
                      GW_ENABLEDPOPUP = 6;
// GA_PARENT never answers an owner, unlike GetParent. GA_ROOT climbs parents to the top-level
// window; GA_ROOTOWNER goes on through owners, so from a button in an owned dialog it reaches the
// main window.
inline constexpr UINT GA_PARENT = 1, GA_ROOT = 2, GA_ROOTOWNER = 3;

// PeekMessage options; GetQueueStatus / MsgWaitForMultipleObjects wake masks.
inline constexpr UINT PM_NOREMOVE = 0x0, PM_REMOVE = 0x1, PM_NOYIELD = 0x2;
// One bit per kind of input, so masks combine with OR. QS_INPUT comes to 0x07, QS_ALLEVENTS to
// 0xBF and QS_ALLINPUT to 0xFF; the last two differ only in QS_SENDMESSAGE.
inline constexpr UINT QS_KEY = 0x1, QS_MOUSEMOVE = 0x2, QS_MOUSEBUTTON = 0x4, QS_POSTMESSAGE = 0x8, QS_TIMER = 0x10,
                      QS_PAINT = 0x20, QS_SENDMESSAGE = 0x40, QS_HOTKEY = 0x80,
                      QS_MOUSE = QS_MOUSEMOVE | QS_MOUSEBUTTON, QS_INPUT = QS_MOUSE | QS_KEY,
                      QS_ALLEVENTS = QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY,
                      QS_ALLINPUT = QS_ALLEVENTS | QS_SENDMESSAGE;
// WAIT_FAILED and INFINITE share one number but not one role: the first is a result, the second a
// time-out argument. Since WAIT_OBJECT_0 is 0, a wait on two events answers 0 or 1 for an event
// and 2 for queue input.
inline constexpr DWORD WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258, WAIT_FAILED = 0xFFFFFFFF, INFINITE = 0xFFFFFFFF;

// Hooks.
inline constexpr int WH_MSGFILTER = -1, WH_CBT = 5;
// The code argument of a WH_CBT hook, which decides what wParam and lParam hold. On the platform a
// nonzero answer to HCBT_CREATEWND, HCBT_ACTIVATE or HCBT_SETFOCUS stops the operation, so a hook
// that only watches must pass on the answer of CallNextHookEx.
inline constexpr int HCBT_MOVESIZE = 0, HCBT_MINMAX = 1, HCBT_QS = 2, HCBT_CREATEWND = 3, HCBT_DESTROYWND = 4,
                     HCBT_ACTIVATE = 5, HCBT_CLICKSKIPPED = 6, HCBT_KEYSKIPPED = 7, HCBT_SYSCOMMAND = 8,
                     HCBT_SETFOCUS = 9;
// Tells a WH_MSGFILTER hook which kind of modal loop is offering the message; these are the values
// for the filter argument of RunModalLoop. Codes of a program's own start at MSGF_USER.
inline constexpr int MSGF_DIALOGBOX = 0, MSGF_MESSAGEBOX = 1, MSGF_MENU = 2, MSGF_SCROLLBAR = 5, MSGF_NEXTWINDOW = 6,
                     MSGF_USER = 4096;

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001, RDW_INTERNALPAINT = 0x0002, RDW_ERASE = 0x0004, RDW_VALIDATE = 0x0008,
                      RDW_NOINTERNALPAINT = 0x0010, RDW_NOERASE = 0x0020, RDW_NOCHILDREN = 0x0040,
                      RDW_ALLCHILDREN = 0x0080, RDW_UPDATENOW = 0x0100, RDW_ERASENOW = 0x0200, RDW_FRAME = 0x0400,
                      RDW_NOFRAME = 0x0800;
// GetDCEx flags.
inline constexpr DWORD DCX_WINDOW = 0x1, DCX_CACHE = 0x2, DCX_NORESETATTRS = 0x4, DCX_CLIPCHILDREN = 0x8,
                       DCX_CLIPSIBLINGS = 0x10, DCX_PARENTCLIP = 0x20, DCX_EXCLUDERGN = 0x40, DCX_INTERSECTRGN = 0x80,
                       DCX_EXCLUDEUPDATE = 0x100, DCX_INTERSECTUPDATE = 0x200, DCX_LOCKWINDOWUPDATE = 0x400,
                       DCX_VALIDATE = 0x200000, DCX_USESTYLE = 0x10000;

// Mouse key state (MK_) and TrackMouseEvent flags.
inline constexpr UINT MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8, MK_MBUTTON = 0x10;
// Bits to combine: 0x3 asks for both hover and leave, and adding TME_NONCLIENT (0x13) moves the
// request to the frame. TME_CANCEL goes together with the kinds to be cancelled, while TME_QUERY
// reads the current request back into the structure.
inline constexpr DWORD TME_HOVER = 0x1, TME_LEAVE = 0x2, TME_NONCLIENT = 0x10, TME_QUERY = 0x40000000,
                       TME_CANCEL = 0x80000000;
// All bits set, so this value cannot be used as a real delay.
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;
// One notch of a standard wheel. Finer wheels send smaller steps, so add deltas up and act per
// 120: three steps of 40 make one notch, while dividing each step on its own would give 0 three
// times.
inline constexpr int WHEEL_DELTA = 120;

// Virtual keys.
inline constexpr UINT VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_CANCEL = 0x03, VK_MBUTTON = 0x04, VK_BACK = 0x08,
                      VK_TAB = 0x09, VK_CLEAR = 0x0C, VK_RETURN = 0x0D, VK_SHIFT = 0x10, VK_CONTROL = 0x11,
                      VK_MENU = 0x12, VK_PAUSE = 0x13, VK_CAPITAL = 0x14, VK_ESCAPE = 0x1B, VK_SPACE = 0x20,
                      VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26,
                      VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_SNAPSHOT = 0x2C, VK_INSERT = 0x2D, VK_DELETE = 0x2E,
                      VK_HELP = 0x2F, VK_LWIN = 0x5B, VK_RWIN = 0x5C, VK_APPS = 0x5D, VK_NUMPAD0 = 0x60,
                      VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SEPARATOR = 0x6C, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E,
                      VK_DIVIDE = 0x6F, VK_F1 = 0x70, VK_F2 = 0x71, VK_F3 = 0x72, VK_F4 = 0x73, VK_F5 = 0x74,
                      VK_F6 = 0x75, VK_F7 = 0x76, VK_F8 = 0x77, VK_F9 = 0x78, VK_F10 = 0x79, VK_F11 = 0x7A,
                      VK_F12 = 0x7B, VK_NUMLOCK = 0x90, VK_SCROLL = 0x91, VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1,
                      VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5;
// The punctuation keys of a US layout, and the key that carries characters of an input method.
inline constexpr UINT VK_OEM_1 = 0xBA, VK_OEM_PLUS = 0xBB, VK_OEM_COMMA = 0xBC, VK_OEM_MINUS = 0xBD,
                      VK_OEM_PERIOD = 0xBE, VK_OEM_2 = 0xBF, VK_OEM_3 = 0xC0, VK_OEM_4 = 0xDB, VK_OEM_5 = 0xDC,
                      VK_OEM_6 = 0xDD, VK_OEM_7 = 0xDE, VK_OEM_102 = 0xE2, VK_PACKET = 0xE7;

// System cursors (LoadCursor names).
inline constexpr int IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514, IDC_CROSS = 32515, IDC_UPARROW = 32516,
                     IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643, IDC_SIZEWE = 32644, IDC_SIZENS = 32645,
                     IDC_SIZEALL = 32646, IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650, IDC_HELP = 32651;

// WM_SETICON / WM_GETICON.
inline constexpr int ICON_SMALL = 0, ICON_BIG = 1, ICON_SMALL2 = 2;

// GetSystemMetrics indexes.
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                     SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9,
                     SM_CXHTHUMB = 10, SM_CXICON = 11, SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14,
                     SM_CYMENU = 15, SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_CYVSCROLL = 20, SM_CXHSCROLL = 21,
                     SM_CXMIN = 28, SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32, SM_CYFRAME = 33,
                     SM_CXMINTRACK = 34, SM_CYMINTRACK = 35, SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37,
                     SM_CXICONSPACING = 38, SM_CYICONSPACING = 39, SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49,
                     SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXSMSIZE = 52, SM_CYSMSIZE = 53, SM_CXMENUSIZE = 54,
                     SM_CYMENUSIZE = 55, SM_CXMINIMIZED = 57, SM_CYMINIMIZED = 58, SM_CXMAXTRACK = 59,
                     SM_CYMAXTRACK = 60, SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62, SM_CXDRAG = 68, SM_CYDRAG = 69,
                     SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72, SM_MOUSEWHEELPRESENT = 75, SM_CXVIRTUALSCREEN = 78,
                     SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80;
// Second names for the same numbers (SM_CXFIXEDFRAME is 7, SM_CXSIZEFRAME is 32), so a switch that
// lists both names of a pair as cases does not compile.
inline constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME, SM_CYFIXEDFRAME = SM_CYDLGFRAME, SM_CXSIZEFRAME = SM_CXFRAME,
                     SM_CYSIZEFRAME = SM_CYFRAME;

// SystemParametersInfo actions.
inline constexpr UINT SPI_GETWORKAREA = 0x0030, SPI_GETNONCLIENTMETRICS = 0x0029, SPI_GETMOUSEHOVERTIME = 0x0066,
                      SPI_GETWHEELSCROLLLINES = 0x0068;

// Device-change notices (posted by the device watcher of the operating-system layer).
inline constexpr UINT DBT_DEVICEARRIVAL = 0x8000, DBT_DEVICEREMOVECOMPLETE = 0x8004;

}  // namespace platform::win
