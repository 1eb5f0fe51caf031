// A multiple-document frame with two documents, drawn from a skin, on the display named by DISPLAY
// (headless without one). File > New adds a document; Window > Cascade and Tile arrange them; a
// document's close button (or Ctrl+F4) closes it. Prints "ready <x> <y> <width> <height>" (the frame)
// followed by "<x> <y> <width> <height>" (the inside of its client, where the documents are) once it
// is up; then "doc <n> <state> <x> <y> <width> <height>" whenever a document is made or its state or
// place changes (state normal, maximised, minimised or closed; screen coordinates), and "active
// <caption>" whenever another document becomes the active one. Ends when its frame closes or after
// the seconds given as the first argument.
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
  // The application owns the skin data, so that both end with the program's forms.
  pc::TApplication& app = pc::Application();
  auto* sd = new skin::TSkinData(&app);
  sd->BeginLoading();
  sd->SetActive(true);
  sd->ReadSkinStream(stream);
  sd->Loaded();

  auto* frame = app.CreateForm<pc::TForm>();
  frame->FormStyle = pc::TFormStyle::fsMDIForm;
  frame->SetCaption("MDI");
  frame->SetBounds(40, 30, 520, 380);
  std::vector<pc::TForm*> docs;
  auto add_document = [frame, &docs] {
    const int i = static_cast<int>(docs.size());
    auto* doc = new pc::TForm(frame);
    doc->FormStyle = pc::TFormStyle::fsMDIChild;
    doc->SetCaption("文档 " + std::to_string(i + 1));
    doc->SetBounds(20 + 170 * (i % 2) + 20 * (i / 2), 20 + 40 * (i % 2) + 20 * (i / 2), 220, 160);
    doc->OnClose = [](pc::TObject*, pc::TCloseAction& action) { action = pc::TCloseAction::caFree; };
    auto* button = new pc::TButton(doc);
    button->SetParent(doc);
    button->SetCaption("确定");
    button->SetBounds(20, 20, 80, 26);
    doc->Show();
    docs.push_back(doc);
  };
  auto* menu = new pc::TMainMenu(frame);
  pc::TMenuItem* file = item(menu, "文件(&F)");
  file->Add(item(menu, "新建(&N)", [&add_document](pc::TObject*) { add_document(); }));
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

  for (int i = 0; i < 2; ++i) {
    add_document();
    app.ProcessMessages();
  }

  win::RECT fr{}, area{};
  win::GetWindowRect(frame->Handle(), &fr);
  win::GetClientRect(frame->ClientHandle(), &area);
  win::MapWindowPoints(frame->ClientHandle(), nullptr, reinterpret_cast<win::POINT*>(&area), 2);
  std::printf("ready %d %d %d %d %d %d %d %d\n", static_cast<int>(fr.left), static_cast<int>(fr.top),
              static_cast<int>(fr.right - fr.left), static_cast<int>(fr.bottom - fr.top), static_cast<int>(area.left),
              static_cast<int>(area.top), static_cast<int>(area.right - area.left),
              static_cast<int>(area.bottom - area.top));
  std::fflush(stdout);

  // The documents' states and places and the active one, told when they change; the end after the
  // given time.
  std::vector<std::string> told;
  pc::TCustomForm* last = nullptr;
  auto* watch = new pc::TTimer(frame);
  watch->SetInterval(50);
  watch->SetOnTimer([frame, &docs, &told, &last](pc::TObject*) {
    told.resize(docs.size());
    for (std::size_t i = 0; i < docs.size(); ++i) {
      const win::HWND h = docs[i]->HandleAllocated() ? docs[i]->Handle() : nullptr;
      std::string line = "doc " + std::to_string(i + 1) + " ";
      if (!h || !win::IsWindow(h)) {
        line += "closed";
      } else {
        win::RECT r{};
        win::GetWindowRect(h, &r);
        line += win::IsZoomed(h) ? "maximised" : win::IsIconic(h) ? "minimised" : "normal";
        for (long v : {r.left, r.top, r.right - r.left, r.bottom - r.top}) line += " " + std::to_string(v);
      }
      if (line != told[i]) std::printf("%s\n", line.c_str());
      told[i] = line;
    }
    pc::TCustomForm* now = frame->ActiveMDIChild();
    if (now != last) std::printf("active %s\n", now ? now->Caption().c_str() : "-");
    last = now;
    std::fflush(stdout);
  });
  auto* end = new pc::TTimer(frame);
  end->SetInterval(static_cast<unsigned>(seconds) * 1000u);
  end->SetOnTimer([&app](pc::TObject*) { app.Terminate(); });
  app.Run();
  return 0;
}
