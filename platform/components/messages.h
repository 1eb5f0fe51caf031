// What the component layer adds to the window system's messages: the message record a control's
// window-procedure method sees, and the component notifications (CM_*) and reflected messages (CN_*).
#pragma once

#include <functional>

#include "platform/win/win_types.h"

namespace platform::components {

using platform::win::LPARAM;
using platform::win::LRESULT;
using platform::win::UINT;
using platform::win::WPARAM;

// A message as the window-procedure method sees it; handlers set Result.
struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};
using TWndMethod = std::function<void(TMessage&)>;

// Notification codes of the component layer (the numbers other code compares).
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ACTIVATE = CM_BASE + 0x00, CM_DEACTIVATE = CM_BASE + 0x01, CM_GOTFOCUS = CM_BASE + 0x02,
                      CM_LOSTFOCUS = CM_BASE + 0x03, CM_CANCELMODE = CM_BASE + 0x04, CM_DIALOGKEY = CM_BASE + 0x06,
                      CM_DIALOGCHAR = CM_BASE + 0x07, CM_FOCUSCHANGED = CM_BASE + 0x08,
                      CM_PARENTFONTCHANGED = CM_BASE + 0x09, CM_PARENTCOLORCHANGED = CM_BASE + 0x0A,
                      CM_VISIBLECHANGED = CM_BASE + 0x0B, CM_ENABLEDCHANGED = CM_BASE + 0x0C,
                      CM_COLORCHANGED = CM_BASE + 0x0D, CM_FONTCHANGED = CM_BASE + 0x0E,
                      CM_TEXTCHANGED = CM_BASE + 0x12, CM_MOUSEENTER = CM_BASE + 0x13, CM_MOUSELEAVE = CM_BASE + 0x14,
                      CM_MENUCHANGED = CM_BASE + 0x15, CM_ENTER = CM_BASE + 0x1A, CM_EXIT = CM_BASE + 0x1B,
                      CM_SHOWINGCHANGED = CM_BASE + 0x21, CM_RECREATEWND = CM_BASE + 0x33;
// Messages a parent reflects back to the control they concern: CN_BASE + the window message.
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_KEYDOWN = CN_BASE + 0x100, CN_SYSKEYDOWN = CN_BASE + 0x104, CN_DRAWITEM = CN_BASE + 0x2B,
                      CN_NOTIFY = CN_BASE + 0x4E, CN_COMMAND = CN_BASE + 0x111, CN_HSCROLL = CN_BASE + 0x114,
                      CN_VSCROLL = CN_BASE + 0x115, CN_CTLCOLOREDIT = CN_BASE + 0x133, CN_CTLCOLORBTN = CN_BASE + 0x135,
                      CN_CTLCOLORSTATIC = CN_BASE + 0x138;

}  // namespace platform::components
