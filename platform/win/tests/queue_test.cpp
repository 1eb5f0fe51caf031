// The queues: posting from worker threads, thread messages, sending across threads, timers on the
// virtual clock, the retrieval order, waiting together with events, and modal loops with filters.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/os/event.h"
#include "platform/win/tests/test_support.h"

namespace platform::win::test {
namespace {

// The test's own thread plays the GUI thread: it owns the windows and runs the loops, while worker
// threads post or send to it. What arrives is gathered in a Received record, in the trace or in
// local lists, and compared once the loop has ended. Loops fed by workers end through a last
// message that makes the window procedure post WM_QUIT, so that message must follow the others.
// Timers and timeouts run on the virtual clock, which tests advance by hand or let a wait move
// forward.
class Queue : public WinTest {};

// What collecting_proc saw, in the order of handling. The test must fill in the expected thread
// before the first message is handled; a message handled on another thread sets the flag, which is
// never cleared again.
struct Received {
  std::vector<std::pair<UINT, WPARAM>> messages;
  std::thread::id thread;
  bool wrong_thread = false;
};
// A plain window procedure cannot capture anything, so it finds the running test's record here.
// The record is a local of that test: the pointer must be set before a collected message is
// handled and is cleared at the test's end.
Received* g_received = nullptr;

// Collects WM_USER to WM_USER + 9 and leaves the rest to DefWindowProc, so creating and destroying
// a window does not touch the record.
LRESULT collecting_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m >= WM_USER && m < WM_USER + 10) {
    if (std::this_thread::get_id() != g_received->thread) g_received->wrong_thread = true;
    g_received->messages.emplace_back(m, w);
    // The agreed end marker: the message loop returns 7 once it meets the quit.
    if (m == WM_USER + 1) PostQuitMessage(7);
    // Doubling the wParam gives a sender an answer that can only come from here: 21 comes back as
    // 42.
    return static_cast<LRESULT>(w) * 2;
  }
  return DefWindowProc(h, m, w, l);
}

HWND make_collector() {
  WNDCLASSEX wc;
  wc.lpfnWndProc = collecting_proc;
  wc.lpszClassName = "Collector";
  RegisterClassEx(&wc);
  // The window stays hidden, so no paint messages of its own mix with the posted ones.
  return CreateWindowEx(0, "Collector", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Queue, WorkerPostsAreHandledOnTheGuiThreadInOrder) {
  Received rec;
  rec.thread = std::this_thread::get_id();
  g_received = &rec;
  HWND h = make_collector();
  ASSERT_TRUE(h);
  constexpr int kCount = 2000;
  std::thread worker([h] {
    for (int i = 0; i < kCount; ++i) ASSERT_TRUE(PostMessage(h, WM_USER, static_cast<WPARAM>(i), 0));
    // Posted last by the same thread, so the loop cannot end before the 2000 numbers are handled.
    // Together that makes 2001 messages.
    PostMessage(h, WM_USER + 1, 0, 0);
  });
  EXPECT_EQ(RunMessageLoop(), 7);  // blocks on the queue until the worker's messages arrive
  worker.join();
  ASSERT_EQ(rec.messages.size(), static_cast<std::size_t>(kCount + 1));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(rec.messages[static_cast<std::size_t>(i)].second, static_cast<WPARAM>(i));
  EXPECT_FALSE(rec.wrong_thread);
  g_received = nullptr;
}

// The serial component's pattern: a hidden message-only window that worker threads post notices to.
TEST_F(Queue, MessageOnlyWindowTakesNoticesFromWorkers) {
  Received rec;
  rec.thread = std::this_thread::get_id();
  g_received = &rec;
  WNDCLASSEX wc;
  wc.lpfnWndProc = collecting_proc;
  wc.lpszClassName = "Notices";
  RegisterClassEx(&wc);
  HWND h = CreateWindowEx(0, "Notices", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  EXPECT_EQ(GetTopWindow(nullptr), nullptr);  // never among the screen's windows
  EXPECT_EQ(GetBackingBitmap(h), nullptr);
  // The search has to name HWND_MESSAGE as the parent to reach such windows.
  EXPECT_EQ(FindWindowEx(HWND_MESSAGE, nullptr, "Notices", nullptr), h);
  std::thread reader([h] {
    for (int i = 0; i < 3; ++i) PostMessage(h, WM_USER, static_cast<WPARAM>(i), 0);
    PostMessage(h, WM_USER + 1, 0, 0);
  });
  RunMessageLoop();
  reader.join();
  // Three notices and the end marker.
  EXPECT_EQ(rec.messages.size(), 4u);
  EXPECT_FALSE(rec.wrong_thread);
  DestroyWindow(h);
  // Posting to a destroyed window reports failure, which is how a worker can notice that the
  // window has gone.
  EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
  g_received = nullptr;
}

TEST_F(Queue, SendingFromAWorkerWaitsForTheGuiThread) {
  Received rec;
  rec.thread = std::this_thread::get_id();
  g_received = &rec;
  HWND h = make_collector();
  std::atomic<LRESULT> answer{0};
  std::thread worker([&] {
    // Blocks until the GUI thread has handled the message, so the answer is stored before the end
    // marker is posted.
    answer = SendMessage(h, WM_USER + 2, 21, 0);
    PostMessage(h, WM_USER + 1, 0, 0);
  });
  // The loop has to run before the join: the worker's send is only answered while this thread
  // takes messages, so joining first would hang.
  RunMessageLoop();
  worker.join();
  EXPECT_EQ(answer.load(), 42);
  EXPECT_FALSE(rec.wrong_thread);
  g_received = nullptr;
}

// A worker's queue exists before the worker runs, so nothing posted early is lost; the worker waits
// for its close event or for the next message without polling.
TEST_F(Queue, ThreadMessagesReachAQueueAllocatedBeforeItsThread) {
  // The id is usable at once; messages 1 and 2 are queued while no thread is attached to it yet.
  DWORD id = AllocateThreadQueue();
  ASSERT_TRUE(PostThreadMessage(id, WM_USER, 1, 0));
  ASSERT_TRUE(PostThreadMessage(id, WM_USER, 2, 0));
  os::Event close;
  std::vector<WPARAM> got;
  std::atomic<bool> waiting{false};
  std::thread worker([&] {
    // From here on the worker runs under the allocated id and receives what was posted to it
    // earlier.
    AttachThreadQueue(id);
    EXPECT_EQ(GetCurrentThreadId(), id);
    MSG m;
    for (;;) {
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        // Thread messages belong to no window.
        EXPECT_EQ(m.hwnd, nullptr);
        got.push_back(m.wParam);
      }
      // Set after the first drain, so message 3 is posted to a worker that has already taken 1 and
      // 2.
      waiting = true;
      const os::Event* evs[] = {&close};
      // With one event passed, WAIT_OBJECT_0 means the close event and WAIT_OBJECT_0 + 1 means
      // that the queue has input.
      DWORD r = MsgWaitForMultipleObjects(1, evs, FALSE, INFINITE, QS_ALLINPUT);
      if (r == WAIT_OBJECT_0) break;
      EXPECT_EQ(r, WAIT_OBJECT_0 + 1);
    }
  });
  while (!waiting) std::this_thread::yield();
  PostThreadMessage(id, WM_USER, 3, 0);
  // The close event ends the wait even with nothing queued.
  while (true) {
    {
      // Give the worker the third message before closing: wait until it was taken.
      auto q = got.size();
      if (q >= 3) break;
    }
    std::this_thread::yield();
  }
  close.set();
  worker.join();
  EXPECT_EQ(got, (std::vector<WPARAM>{1, 2, 3}));
  // Released only after the worker has ended; the id is then unknown and posting to it fails.
  ReleaseThreadQueue(id);
  EXPECT_FALSE(PostThreadMessage(id, WM_USER, 4, 0));
}

TEST_F(Queue, MsgWaitTimesOutInVirtualTime) {
  os::Event never;
  const os::Event* evs[] = {&never};
  core::Millis before = clock_.monotonic();
  EXPECT_EQ(MsgWaitForMultipleObjects(1, evs, FALSE, 250, QS_ALLINPUT), WAIT_TIMEOUT);
  // The wait itself moves the virtual clock, by exactly its timeout.
  EXPECT_EQ((clock_.monotonic() - before).count(), 250);
  // Without a window the message goes to the calling thread's own queue, so the next wait ends at
  // once.
  PostMessage(nullptr, WM_USER, 0, 0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, evs, FALSE, 250, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
}

TEST_F(Queue, WaitingOnDescriptorsAndTheQueueTogether) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::pollfd fds[1] = {{p[0], POLLIN, 0}};
  // The result is -1 on a timeout, the index of a ready descriptor, or the number of descriptors,
  // here 1, when the queue has a message.
  EXPECT_EQ(MsgWaitForDescriptors(fds, 100), -1);
  std::thread writer([&] { ASSERT_EQ(::write(p[1], "x", 1), 1); });
  EXPECT_EQ(MsgWaitForDescriptors(fds, INFINITE), 0);
  EXPECT_TRUE(fds[0].revents & POLLIN);
  writer.join();
  std::thread poster([] { EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0)); });
  poster.join();  // a bad thread id fails
  DWORD me = GetCurrentThreadId();
  std::thread poster2([me] { PostThreadMessage(me, WM_USER, 0, 0); });
  char c;
  // The byte is taken out first; otherwise the descriptor would still be readable and could end
  // the next wait instead of the message.
  ASSERT_EQ(::read(p[0], &c, 1), 1);
  EXPECT_EQ(MsgWaitForDescriptors(fds, INFINITE), 1);
  poster2.join();
  ::close(p[0]);
  ::close(p[1]);
}

TEST_F(Queue, TimersFireOnTheVirtualClockWithoutCatchingUp) {
  HWND a = make("A", WS_POPUP, 0, 0, 10, 10);
  ASSERT_EQ(SetTimer(a, 5, 100, nullptr), 5u);
  MSG m;
  // The filter admits timer messages only, so nothing else in the queue can satisfy these peeks.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock_.advance(core::Millis(99));
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock_.advance(core::Millis(1));
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
  EXPECT_EQ(m.wParam, 5u);
  // Late by several intervals: one tick, then a full interval again.
  clock_.advance(core::Millis(450));
  // The last tick was at 100 ms and it is now 550: the intervals missed in between collapse into
  // one tick, and the next is due at 650.
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  clock_.advance(core::Millis(100));
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE));
  EXPECT_TRUE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));  // not reset by the peek
  // Setting it again restarts the countdown; killing it stops it.
  clock_.advance(core::Millis(60));
  SetTimer(a, 5, 100, nullptr);
  clock_.advance(core::Millis(60));
  // 120 ms have passed since the last tick, but only 60 since the timer was set again.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE(KillTimer(a, 5));
  EXPECT_FALSE(KillTimer(a, 5));
  clock_.advance(core::Millis(1000));
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  // A window's timers die with it.
  SetTimer(a, 6, 10, nullptr);
  DestroyWindow(a);
  clock_.advance(core::Millis(100));
  // The peek has no filter: neither a tick nor any other message is left after the window's end.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Queue, WaitingForATimerPassesVirtualTimeOnly) {
  static int calls;
  // The counter is static because the timer procedure captures nothing, so it is reset here in
  // case the test is repeated.
  calls = 0;
  // With no window and an id of 0 the system picks the id; the returned value is the one KillTimer
  // needs.
  std::uintptr_t id = SetTimer(nullptr, 0, 300, [](HWND, UINT msg, std::uintptr_t, DWORD) {
    EXPECT_EQ(msg, WM_TIMER);
    ++calls;
  });
  ASSERT_NE(id, 0u);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  // The blocked GetMessage slept 300 ms on the virtual clock until the timer was due.
  EXPECT_EQ(clock_.slept().count(), 300);
  DispatchMessage(&m);  // a timer procedure is called instead of a window procedure
  EXPECT_EQ(calls, 1);
  KillTimer(nullptr, id);
}

TEST_F(Queue, RetrievalOrderIsPostedThenInputThenQuitThenPaintThenTimers) {
  HWND a = make("A", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100);
  pump();
  SetTimer(a, 1, 10, nullptr);
  // At 20 ms the 10 ms timer is already due, so its place at the end comes from its rank, not from
  // lateness.
  clock_.advance(core::Millis(20));
  InvalidateRect(a, nullptr, TRUE);
  PostQuitMessage(3);
  inject_key(VK_SPACE, true, U' ');
  // Posted last yet expected first: the kind of message decides, not the time it was queued.
  PostMessage(a, WM_USER, 0, 0);
  std::vector<UINT> order;
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(m.message);
    // Dispatching matters for WM_PAINT: until the window is validated, the message would come back
    // on each peek and the timer would never get its turn. Keys are not translated here, so no
    // WM_CHAR joins the list.
    if (m.message != WM_QUIT) DispatchMessage(&m);
    if (m.message == WM_TIMER) break;
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_USER, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
}

TEST_F(Queue, FiltersSelectByWindowAndRange) {
  HWND a = make("A", WS_POPUP, 0, 0, 10, 10);
  HWND b = make("B", WS_POPUP, 0, 0, 10, 10);
  PostMessage(a, WM_USER, 1, 0);
  PostMessage(b, WM_USER + 5, 2, 0);
  MSG m;
  // A's older message is passed over and stays queued, as the last peek shows.
  ASSERT_TRUE(PeekMessage(&m, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  // B's message is already gone, and A's WM_USER lies just below the range.
  EXPECT_FALSE(PeekMessage(&m, nullptr, WM_USER + 1, WM_USER + 9, PM_REMOVE));
  ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.hwnd, a);
}

TEST_F(Queue, ModalLoopOffersEveryMessageToTheFilterHook) {
  HWND a = make("A", WS_POPUP, 0, 0, 10, 10);
  std::vector<std::pair<int, UINT>> seen;
  HHOOK hook = SetWindowsHookEx(
      WH_MSGFILTER,
      [&](int code, WPARAM, LPARAM lp) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(lp);
        seen.emplace_back(code, m->message);
        return m->message == WM_USER + 3;  // eaten: never dispatched
      },
      nullptr, GetCurrentThreadId());
  bool done = false;
  PostMessage(a, WM_USER + 3, 0, 0);
  PostMessage(a, WM_USER + 4, 0, 0);
  trace().clear();
  WNDPROC old = reinterpret_cast<WNDPROC>(GetWindowLongPtr(a, GWLP_WNDPROC));
  WNDPROC ender = MakeProcInstance([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_USER + 4) done = true;
    return CallWindowProc(old, h, m, w, l);
  });
  // The messages were posted before the procedure was swapped; it still gets them because it is
  // looked up on dispatch.
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ender));
  RunModalLoop([&] { return done; }, MSGF_MENU);
  EXPECT_EQ(seen, (std::vector<std::pair<int, UINT>>{{MSGF_MENU, WM_USER + 3}, {MSGF_MENU, WM_USER + 4}}));
  // 0x0404 is WM_USER (0x0400) + 4. The message that the hook ate never reached the window.
  EXPECT_EQ(trace().of("A"), (std::vector<std::string>{"0x0404"}));
  UnhookWindowsHookEx(hook);
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
  FreeProcInstance(ender);
  // WM_QUIT ends a modal loop and stays for the outer loop.
  PostQuitMessage(9);
  // The condition never becomes true, so only the quit can end this loop; the outer loop still
  // finds it and returns 9.
  RunModalLoop([] { return false; }, MSGF_DIALOGBOX);
  EXPECT_EQ(RunMessageLoop(), 9);
}

TEST_F(Queue, HooksChainNewestFirstAndUnhookedOnesAreSkipped) {
  std::vector<int> calls;
  // Declared before the hooks are set, because each lambda captures its own handle by reference
  // and passes it to CallNextHookEx.
  HHOOK first = nullptr, second = nullptr;
  first = SetWindowsHookEx(
      WH_CBT,
      [&](int code, WPARAM w, LPARAM l) -> LRESULT {
        calls.push_back(1);
        return CallNextHookEx(first, code, w, l);
      },
      nullptr, 0);
  second = SetWindowsHookEx(
      WH_CBT,
      [&](int code, WPARAM w, LPARAM l) -> LRESULT {
        calls.push_back(2);
        return CallNextHookEx(second, code, w, l);
      },
      nullptr, 0);
  make("A", WS_POPUP, 0, 0, 10, 10);
  // Creating one window calls each hook once, and the newer one runs first and hands on to the
  // older.
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  UnhookWindowsHookEx(second);
  calls.clear();
  make("B", WS_POPUP, 0, 0, 10, 10);
  EXPECT_EQ(calls, (std::vector<int>{1}));
  // A hook that was already removed cannot be removed again.
  EXPECT_FALSE(UnhookWindowsHookEx(second));
}

}  // namespace
}  // namespace platform::win::test
