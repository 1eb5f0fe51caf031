// The serial component's notify window: a hidden message-only window of the thread that creates it.
// The serial workers post their notices to it from their own threads; its window procedure hands each
// to the component's receiver on the creating thread, in order, from that thread's message loop.
// It stands above both the serial library and the window system, so that neither includes the other.
#pragma once

#include "platform/win/win_types.h"
#include "serial/comm_notifier.h"

namespace serial {

class TCommNotifyWindow final : public TCommNotifier {
public:
  // Raises ECommsError "Unable to create the notification window" when the window system refuses
  // the window.
  TCommNotifyWindow();
  // Frees the blocks of notices still queued, then the window.
  ~TCommNotifyWindow() override;
  TCommNotifyWindow(const TCommNotifyWindow&) = delete;
  TCommNotifyWindow& operator=(const TCommNotifyWindow&) = delete;

  void SetReceiver(TReceiver Receiver) override { receiver_ = std::move(Receiver); }
  bool Post(std::uint32_t Msg, std::uintptr_t WParam, std::intptr_t LParam) override;
  void DropQueued() override;

  // The hidden window the notices are posted to; owned by this object.
  platform::win::HWND Handle() const { return hwnd_; }

private:
  static platform::win::LRESULT Proc(platform::win::HWND hwnd, platform::win::UINT msg, platform::win::WPARAM wparam,
                                     platform::win::LPARAM lparam);

  platform::win::HWND hwnd_ = nullptr;
  TReceiver receiver_;
};

}  // namespace serial
