/*
 * Carries serial notices through the window message queue to the component's receiver. The
 * constructor registers the window class if it is missing, creates the window and stores this
 * object in it. Post then queues a notice, and Proc looks the object up again and calls its
 * receiver, or discards the notice if there is none.
 */
#include "serial/window/comm_notify_window.h"

#include "platform/win/win.h"
#include "serial/serial_port.h"

namespace serial {

namespace win = platform::win;

namespace {

constexpr const char* kNotifyClass = "TCommNotifyWindow";

// Notice codes must stay within these two ends; DropQueued filters the queue by the same range.
bool IsNotice(win::UINT msg) { return msg >= CommMsgReceived && msg <= CommMsgSendEmpty; }

}  // namespace

TCommNotifyWindow::TCommNotifyWindow() {
  win::WNDCLASSEX existing;
  if (!win::GetClassInfoEx(nullptr, kNotifyClass, &existing)) {
    win::WNDCLASSEX wc;
    wc.lpfnWndProc = &TCommNotifyWindow::Proc;
    wc.lpszClassName = kNotifyClass;
    win::RegisterClassEx(&wc);
  }
  hwnd_ = win::CreateWindowEx(0, kNotifyClass, "", 0, 0, 0, 0, 0, win::HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!hwnd_) throw ECommsError("Unable to create the notification window");
  win::SetWindowLongPtr(hwnd_, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(this));
}

TCommNotifyWindow::~TCommNotifyWindow() {
  // Cleared first, so that Proc finds no object from here on and discards a notice instead of
  // calling into one being destroyed.
  win::SetWindowLongPtr(hwnd_, win::GWLP_USERDATA, 0);
  DropQueued();
  win::DestroyWindow(hwnd_);
}

bool TCommNotifyWindow::Post(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) {
  return win::PostMessage(hwnd_, Msg, WParam, LParam) != 0;
}

void TCommNotifyWindow::DropQueued() {
  win::MSG m;
  while (win::PeekMessage(&m, hwnd_, CommMsgReceived, CommMsgSendEmpty, win::PM_REMOVE))
    DiscardNotice(m.message, m.lParam);
}

win::LRESULT TCommNotifyWindow::Proc(win::HWND hwnd, win::UINT msg, win::WPARAM wparam, win::LPARAM lparam) {
  if (!IsNotice(msg)) return win::DefWindowProc(hwnd, msg, wparam, lparam);
  auto* self = reinterpret_cast<TCommNotifyWindow*>(win::GetWindowLongPtr(hwnd, win::GWLP_USERDATA));
  if (self && self->receiver_) {
    self->receiver_(msg, wparam, lparam);
  } else {
    DiscardNotice(msg, lparam);  // no component left to hand it to
  }
  return 0;
}

}  // namespace serial
