/*
 * Checks how kernel device messages become notices and how those reach a callback. Parsing is
 * tested on hand-built byte strings, and delivery on a local socket pair, on netlink sockets and
 * on the fake source. The delivery tests share one pattern: set a callback, make messages pending
 * on the descriptor, call dispatch, then compare its return value with what the callback received.
 */
#include "platform/os/device_notices.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace platform::os {
namespace {

// Joins the fields as the kernel does, with a zero byte after each: {"a", "b"} becomes 61 00 62
// 00.
std::vector<std::uint8_t> datagram(const std::vector<std::string>& fields) {
  std::vector<std::uint8_t> out;
  for (const auto& f : fields) {
    out.insert(out.end(), f.begin(), f.end());
    out.push_back(0);
  }
  return out;
}

// Both paths run through a PCI device, unlike the /devices/virtual paths below, which must give no
// notice.
const std::string kUsbTty = "/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0/tty/ttyUSB0";
const std::string kCardPart =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0/block/sdb/sdb1";

// A zero timeout asks about this very moment, so false shows that nothing is left pending.
bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(Uevent, HardwareTerminalsAndDisksComeAndGo) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::optional<DeviceNotice> expected;
  };
  // An expected nullopt means that the message must be ignored, whether it is well formed but
  // irrelevant or malformed.
  const Case cases[] = {
      {"serial adapter plugged",
       datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "MAJOR=188", "MINOR=0",
                 "DEVNAME=ttyUSB0", "SEQNUM=4242"}),
       DeviceNotice{DeviceChange::Arrival, DeviceClass::Serial, "ttyUSB0", kUsbTty}},
      {"card partition removed",
       datagram({"remove@" + kCardPart, "ACTION=remove", "DEVPATH=" + kCardPart, "SUBSYSTEM=block", "DEVNAME=sdb1",
                 "DEVTYPE=partition"}),
       DeviceNotice{DeviceChange::Removal, DeviceClass::Storage, "sdb1", kCardPart}},
      {"last field without terminator",
       [] {
         // The last field is appended by hand because datagram() would terminate it. This case
         // also expects the /dev/ prefix to be removed from the name.
         auto d = datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty"});
         const std::string last = "DEVNAME=/dev/ttyUSB0";
         d.insert(d.end(), last.begin(), last.end());
         return d;
       }(),
       DeviceNotice{DeviceChange::Arrival, DeviceClass::Serial, "ttyUSB0", kUsbTty}},
      {"media change",
       datagram({"change@" + kCardPart, "ACTION=change", "DEVPATH=" + kCardPart, "SUBSYSTEM=block", "DEVNAME=sdb"}),
       std::nullopt},
      {"virtual console",
       datagram({"add@/devices/virtual/tty/tty63", "ACTION=add", "DEVPATH=/devices/virtual/tty/tty63", "SUBSYSTEM=tty",
                 "DEVNAME=tty63"}),
       std::nullopt},
      {"loop disk",
       datagram({"add@/devices/virtual/block/loop0", "ACTION=add", "DEVPATH=/devices/virtual/block/loop0",
                 "SUBSYSTEM=block", "DEVNAME=loop0"}),
       std::nullopt},
      {"usb interface",
       datagram(
           {"add@/devices/x/1-2", "ACTION=add", "DEVPATH=/devices/x/1-2", "SUBSYSTEM=usb", "DEVNAME=bus/usb/001/002"}),
       std::nullopt},
      {"no device node", datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty"}),
       std::nullopt},
      {"bare /dev/ as the name",
       datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=/dev/"}),
       std::nullopt},
      {"name climbing out of /dev",
       datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=../etc/x"}),
       std::nullopt},
      {"udev rebroadcast",
       datagram({"libudev", "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"}), std::nullopt},
      {"header without @", datagram({"add", "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"}),
       std::nullopt},
      {"no terminator at all", std::vector<std::uint8_t>{'a', 'd', 'd', '@', '/'}, std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, as all cases share one assertion.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_uevent(c.bytes), c.expected);
  }
}

TEST(NetlinkDeviceNotices, DispatchDeliversEachNoticeOnceAndDoesNotBlock) {
  int sv[2];
  // Datagram sockets keep message boundaries as netlink does, so the test can play the sender
  // without real hardware.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, sv), 0);
  NetlinkDeviceNotices notices(sv[0]);
  std::vector<DeviceNotice> seen;
  notices.set_callback([&](const DeviceNotice& n) { seen.push_back(n); });
  // The socket was created in blocking mode, so a dispatch that waited for data would hang here
  // instead of returning 0.
  EXPECT_EQ(notices.dispatch(), 0);

  const auto arrive =
      datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"});
  // A well-formed message that yields no notice, placed between two that do, to show that dispatch
  // reads on past it.
  const auto other = datagram({"bind@/devices/x", "ACTION=bind", "DEVPATH=/devices/x", "SUBSYSTEM=usb"});
  const auto leave =
      datagram({"remove@" + kUsbTty, "ACTION=remove", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"});
  for (const auto* d : {&arrive, &other, &leave}) ASSERT_EQ(::send(sv[1], d->data(), d->size(), 0), ssize_t(d->size()));
  EXPECT_TRUE(readable(notices.fd()));
  // Three datagrams were sent, but the result counts delivered notices, so it is 2.
  EXPECT_EQ(notices.dispatch(), 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].change, DeviceChange::Arrival);
  EXPECT_EQ(seen[1].change, DeviceChange::Removal);
  EXPECT_FALSE(readable(notices.fd()));
  EXPECT_EQ(notices.dispatch(), 0);
  ::close(sv[1]);
}

// On a netlink socket only what the kernel sends counts. The kernel is made to send a datagram that
// reads as a notice: a request it refuses comes back whole inside its error answer, whose length
// field (320, 0x140) begins with '@' and so makes the answer's first string "action@devpath"-like.
// The same fields from another program's socket are dropped.
TEST(NetlinkDeviceNotices, OnANetlinkSocketOnlyTheKernelIsHeard) {
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  // Binding with a port id of zero lets the kernel choose one. getsockname then stores it in self,
  // which the second socket later uses as its destination.
  sockaddr_nl self{};
  self.nl_family = AF_NETLINK;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&self), sizeof self), 0);
  socklen_t len = sizeof self;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &len), 0);
  NetlinkDeviceNotices notices(fd);
  std::vector<DeviceNotice> seen;
  notices.set_callback([&](const DeviceNotice& n) { seen.push_back(n); });

  // The empty first field puts a zero byte ahead of ACTION, so the header bytes before it cannot
  // run into that string.
  std::vector<std::uint8_t> fields =
      datagram({"", "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"});
  // The answer: its own header (16 bytes) and error code (4), then the request's header and fields.
  constexpr std::size_t kAnswer = 0x140;
  // 320 - 36 leaves 284 bytes for the fields, and the resize pads them with zeros. The request is
  // then 16 + 284 = 300 bytes, and the answer adds 20 to reach 320.
  ASSERT_LT(fields.size(), kAnswer - 36);
  fields.resize(kAnswer - 36);
  nlmsghdr request{};
  request.nlmsg_len = static_cast<std::uint32_t>(sizeof request + fields.size());
  request.nlmsg_type = 0x3F0;  // no routing request has this type
  // Without this flag the kernel would not treat the message as a request and would send no error
  // answer.
  request.nlmsg_flags = NLM_F_REQUEST;
  std::vector<std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(&request),
                                  reinterpret_cast<const std::uint8_t*>(&request) + sizeof request);
  bytes.insert(bytes.end(), fields.begin(), fields.end());
  // A port id of zero addresses the kernel itself.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  ASSERT_EQ(::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel),
            static_cast<ssize_t>(bytes.size()));
  pollfd p{fd, POLLIN, 0};
  // Waits up to five seconds for the answer, so a missing one fails the test here rather than in
  // dispatch.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(notices.dispatch(), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].change, DeviceChange::Arrival);
  EXPECT_EQ(seen[0].name, "ttyUSB0");

  const int other = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  ASSERT_GE(other, 0);
  // These are the fields that the socket-pair test accepts as an arrival, so a refusal here can
  // only be due to the sender.
  const std::vector<std::uint8_t> forged =
      datagram({"add@" + kUsbTty, "ACTION=add", "DEVPATH=" + kUsbTty, "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"});
  ASSERT_EQ(::sendto(other, forged.data(), forged.size(), 0, reinterpret_cast<sockaddr*>(&self), sizeof self),
            static_cast<ssize_t>(forged.size()));
  // Proves that the datagram did arrive; otherwise the 0 below could simply mean an empty queue.
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(notices.dispatch(), 0);
  EXPECT_EQ(seen.size(), 1u);
  ::close(other);
}

TEST(NetlinkDeviceNotices, KernelSocketOpensOrSaysWhyNot) {
  NetlinkDeviceNotices notices;
  // Whether the socket opens depends on the system running the test, so both outcomes pass, but a
  // failure must come with a reason and no descriptor.
  if (!notices.available()) {
    EXPECT_FALSE(notices.error().empty());
    EXPECT_EQ(notices.fd(), -1);
  }
  int calls = 0;
  notices.set_callback([&](const DeviceNotice&) { ++calls; });
  // Whatever the kernel has queued is read without blocking; an unavailable source gives nothing.
  const int n = notices.dispatch();
  // Real events may happen to be queued, so the count is compared with the callbacks made rather
  // than with a fixed number.
  EXPECT_EQ(n, calls);
}

TEST(FakeDeviceNotices, PostsFromAnyThreadArriveInOrderThroughTheDescriptor) {
  FakeDeviceNotices notices;
  std::vector<std::string> names;
  notices.set_callback([&](const DeviceNotice& n) { names.push_back(n.name); });
  EXPECT_FALSE(readable(notices.fd()));
  std::thread poster([&] {
    for (const char* name : {"ttyUSB0", "sdb1", "ttyUSB1"}) {
      notices.post(DeviceNotice{DeviceChange::Arrival, DeviceClass::Serial, name, "/devices/x"});
    }
  });
  // Joining first guarantees that all three posts are in before dispatch, which makes the expected
  // count exact.
  poster.join();
  pollfd p{notices.fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(notices.dispatch(), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"ttyUSB0", "sdb1", "ttyUSB1"}));
  // Dispatch must also quiet the descriptor, or a poll loop would keep waking with nothing to
  // deliver.
  EXPECT_FALSE(readable(notices.fd()));
}

}  // namespace
}  // namespace platform::os
