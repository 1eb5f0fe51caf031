// Multiple-document windows: a frame window holds a client window of class "MDIClient", and the
// client holds the document windows (children with WS_EX_MDICHILD). The client keeps which child is
// active, lays the children out (cascade, tile, minimised ones along its bottom), lists them at the
// end of the frame's "Window" menu (command ids from the client's first child id on), and while the
// active child is maximised puts that child's system menu and its minimise, restore and close
// buttons into the frame's menu bar.
//
// A child is made either through WM_MDICREATE to the client or by CreateWindowEx with
// WS_EX_MDICHILD and the client as parent; both go through the CBT hook like any window. A child
// created this way becomes the active one.
#pragma once

#include <string>

#include "platform/win/controls.h"

namespace platform::win {

inline constexpr const char* kMDIClientClass = "MDIClient";

// lpCreateParams of the client's CreateWindowEx.
struct CLIENTCREATESTRUCT {
  HMENU hWindowMenu = nullptr;  // the popup that lists the children (nullptr: none)
  UINT idFirstChild = 0;        // command id of the first child in that list
};

// lParam of WM_MDICREATE; the child's CREATESTRUCT carries it as lpCreateParams.
struct MDICREATESTRUCT {
  const char* szClass = nullptr;
  const char* szTitle = nullptr;
  HINSTANCE hOwner = nullptr;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, cx = CW_USEDEFAULT, cy = CW_USEDEFAULT;
  DWORD style = 0;
  LPARAM lParam = 0;
};

// WM_MDITILE's wParam.
inline constexpr UINT MDITILE_VERTICAL = 0x0, MDITILE_HORIZONTAL = 0x1, MDITILE_SKIPDISABLED = 0x2;

// The bitmaps of menu-bar items that stand for a maximised child's system menu and buttons.
inline HBITMAP const HBMMENU_SYSTEM = reinterpret_cast<HBITMAP>(1);
inline HBITMAP const HBMMENU_MBAR_RESTORE = reinterpret_cast<HBITMAP>(2);
inline HBITMAP const HBMMENU_MBAR_MINIMIZE = reinterpret_cast<HBITMAP>(3);
inline HBITMAP const HBMMENU_MBAR_CLOSE = reinterpret_cast<HBITMAP>(5);

// What a frame's procedure hands on instead of DefWindowProc: sizes the client with the frame,
// sends commands of the child list and of a maximised child's menu-bar items where they belong,
// and keeps the active child's caption in step with the frame's activation.
LRESULT DefFrameProc(HWND frame, HWND client, UINT msg, WPARAM wp, LPARAM lp);
// What a child's procedure hands on instead of DefWindowProc: closing destroys the child through
// its client; "Next" of the system menu switches children.
LRESULT DefMDIChildProc(HWND child, UINT msg, WPARAM wp, LPARAM lp);
// Ctrl+F6 / Ctrl+Shift+F6 (next / previous child) and Ctrl+F4 (close the active child) for the
// client's children; answers whether `msg` was one of them (then it must not be dispatched).
BOOL TranslateMDISysAccel(HWND client, const MSG* msg);
// Makes a child through WM_MDICREATE.
HWND CreateMDIWindow(const char* class_name, const char* title, DWORD style, int x, int y, int width, int height,
                     HWND client, HINSTANCE instance, LPARAM param);

}  // namespace platform::win
