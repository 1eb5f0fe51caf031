// A multiple-document frame with two documents, drawn from a skin, on the display named by DISPLAY
// (headless without one). Prints "ready <x> <y> <width> <height> <client x> <client y>" (the frame)
// and "child <n> <x> <y> <width> <height>" (each document, screen coordinates) once it is up, then
// "active <caption>" whenever another document becomes the active one; ends when its frame closes
// or after the seconds given as the first argument.
//   thc_mdi_demo [seconds] [skin package]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/components/comctrls.h"
#include "platform/components/std_ctrls.h"
#include "platform/win/controls.h"
#include "platform/win/display.h"
#include "platform/win/mdi.h"
#include "skin/skin_data.h"

namespace pc = platform::components;
namespace win = platform::win;
namespace gdi = platform::gdi;

namespace {

std::vector<std::uint8_t> skin_stream(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> package((std::istreambuf_iterator<char>(in)), {});
  const auto n = static_cast<std::uint32_t>(package.size());
  std::vector<std::uint8_t> s = {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
  s.insert(s.end(), package.begin(), package.end());
  return s;
}

pc::TMenuItem* item(pc::TComponent* owner, const char* caption, pc::TNotifyEvent click = nullptr) {
  auto* i = new pc::TMenuItem(owner);
  i->Caption = caption;
  i->OnClick = std::move(click);
  return i;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
  const char* skin_path = argc > 2 ? argv[2] : THC_HOUSE_SKIN;
  win::init_display_from_environment();
  win::InitControls();
  const std::vector<std::uint8_t> stream = skin_stream(skin_path);
  if (stream.size() <= 4) {
    std::fprintf(stderr, "thc_mdi_demo: cannot read the skin %s\n", skin_path);
    return 1;
  }
  auto* sd = new skin::TSkinData(nullptr);
  sd->BeginLoading();
  sd->SetActive(true);
  sd->ReadSkinStream(stream);
  sd->Loaded();

  pc::TApplication& app = pc::Application();
  auto* frame = app.CreateForm<pc::TForm>();
  frame->FormStyle = pc::TFormStyle::fsMDIForm;
  frame->SetCaption("MDI");
  frame->SetBounds(40, 30, 520, 380);
  auto* menu = new pc::TMainMenu(frame);
  pc::TMenuItem* file = item(menu, "文件(&F)");
  file->Add(item(menu, "退出(&X)", [frame](pc::TObject*) { frame->Close(); }));
  pc::TMenuItem* window = item(menu, "窗口(&W)");
  window->Add(item(menu, "层叠(&C)", [frame](pc::TObject*) { frame->Cascade(); }));
  window->Add(item(menu, "平铺(&T)", [frame](pc::TObject*) { frame->Tile(); }));
  menu->Items().Add(file);
  menu->Items().Add(window);
  frame->SetMenu(menu);
  frame->WindowMenu = window;
  frame->Show();
  app.ProcessMessages();

  std::vector<pc::TForm*> docs;
  for (int i = 0; i < 2; ++i) {
    auto* doc = new pc::TForm(frame);
    doc->FormStyle = pc::TFormStyle::fsMDIChild;
    doc->SetCaption(i == 0 ? "文档 1" : "文档 2");
    doc->SetBounds(20 + 170 * i, 20 + 40 * i, 220, 160);
    auto* button = new pc::TButton(doc);
    button->SetParent(doc);
    button->SetCaption("确定");
    button->SetBounds(20, 20, 80, 26);
    doc->Show();
    docs.push_back(doc);
    app.ProcessMessages();
  }

  win::RECT fr{};
  win::GetWindowRect(frame->Handle(), &fr);
  win::POINT c{0, 0};
  win::ClientToScreen(frame->Handle(), &c);
  std::printf("ready %d %d %d %d %d %d\n", static_cast<int>(fr.left), static_cast<int>(fr.top),
              static_cast<int>(fr.right - fr.left), static_cast<int>(fr.bottom - fr.top), static_cast<int>(c.x),
              static_cast<int>(c.y));
  for (std::size_t i = 0; i < docs.size(); ++i) {
    win::RECT r{};
    win::GetWindowRect(docs[i]->Handle(), &r);
    std::printf("child %zu %d %d %d %d\n", i + 1, static_cast<int>(r.left), static_cast<int>(r.top),
                static_cast<int>(r.right - r.left), static_cast<int>(r.bottom - r.top));
  }
  std::fflush(stdout);

  // Which document is active, told when it changes; the end after the given time.
  pc::TCustomForm* last = frame->ActiveMDIChild();
  auto* watch = new pc::TTimer(frame);
  watch->SetInterval(50);
  watch->SetOnTimer([frame, &last](pc::TObject*) {
    pc::TCustomForm* now = frame->ActiveMDIChild();
    if (now == last) return;
    last = now;
    std::printf("active %s\n", now ? now->Caption().c_str() : "-");
    std::fflush(stdout);
  });
  auto* end = new pc::TTimer(frame);
  end->SetInterval(static_cast<unsigned>(seconds) * 1000u);
  end->SetOnTimer([&app](pc::TObject*) { app.Terminate(); });
  app.Run();
  return 0;
}
